// What the page takes from CodeMirror, bundled into site/codemirror.js.
export { Annotation, EditorSelection, EditorState, RangeSetBuilder, StateEffect, StateField } from "@codemirror/state";
export { Decoration, EditorView, ViewPlugin, WidgetType, keymap, lineNumbers } from "@codemirror/view";
export { defaultKeymap, history, historyKeymap, insertNewline } from "@codemirror/commands";
