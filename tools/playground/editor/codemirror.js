// What the page takes from CodeMirror, bundled into site/codemirror.js.
export { EditorState, EditorSelection, StateEffect, StateField, RangeSetBuilder, Annotation } from "@codemirror/state";
export {
  EditorView, Decoration, ViewPlugin, WidgetType, keymap, lineNumbers, gutter, GutterMarker, drawSelection,
} from "@codemirror/view";
export { history, historyKeymap, defaultKeymap, insertNewline } from "@codemirror/commands";
