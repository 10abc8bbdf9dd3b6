// The source pane: a CodeMirror editor with line numbers, the compile's
// colour bands, the error mark, and the lines the steppers and the hover
// light up. Only the lines on screen are drawn and decorated: a key costs
// the same at 10 lines as at 10,000.
import {
  Annotation, EditorView, EditorState, EditorSelection, RangeSetBuilder, Decoration, keymap, lineNumbers, history,
  historyKeymap, defaultKeymap, insertNewline,
} from "./codemirror.js";
import { adoptEditorStyles } from "./editor_styles.js";
import { DrawnWidget, eachVisibleLine, pageMarks } from "./editor_marks.js";

// What the page marks: the compile's map (bands), where it stopped, and the
// hot and next source lines. An edit clears the bands and the error mark:
// they answered the text before it. The lit lines are the page's to change.
const NO_MARKS = { map: null, error: null, hot: 0, next: 0 };
const sameMark = (a, b) => a === b || (a && b && typeof a === "object" && a.index === b.index && a.atEnd === b.atEnd);
const sourceMarks = pageMarks(NO_MARKS, ["map", "error"], visibleDecorations);
// Marks the page's own changes of the text, which are no edits.
const pageOwn = Annotation.define();

// The end of the text, or a line end, as the place the compiler stopped.
function errorEnd(atEnd) {
  const mark = document.createElement("span");
  mark.className = atEnd ? "error-end" : "error-mark";
  mark.textContent = " ";
  if (atEnd) mark.title = "the end of the text";
  return mark;
}

function lineClasses(marks, number, errorLine) {
  const classes = [];
  const entry = marks.map?.[number - 1];
  if (entry && entry.count > 0) classes.push(`band${(number - 1) % 6}`);
  if (number === marks.hot) classes.push("hot");
  if (number === marks.next) classes.push("next");
  if (number === errorLine) classes.push("error-line");
  return classes.join(" ");
}

// The decorations of the lines in view, nothing more.
function visibleDecorations(view, marks) {
  const doc = view.state.doc;
  const builder = new RangeSetBuilder();
  const error = marks.error;
  const errorLine = error ? doc.lineAt(Math.min(error.index, doc.length)).number : 0;
  eachVisibleLine(view, (line) => {
    const classes = lineClasses(marks, line.number, errorLine);
    if (classes) builder.add(line.from, line.from, Decoration.line({ class: classes }));
    if (line.number === errorLine) addErrorMark(builder, doc, error);
  });
  return builder.finish();
}

// On the character the compiler stopped on; a line end or the end of the
// text gets a mark of its own after the line's last character.
function addErrorMark(builder, doc, error) {
  const index = Math.min(error.index, doc.length);
  const char = doc.sliceString(index, index + 2);
  if (error.atEnd || index === doc.length || char[0] === "\n") {
    builder.add(index, index, Decoration.widget({ widget: new DrawnWidget(error.atEnd, () => errorEnd(error.atEnd)), side: 1 }));
    return;
  }
  const width = char.codePointAt(0) > 0xffff ? 2 : 1;
  builder.add(index, index + width, Decoration.mark({ class: "error-mark" }));
}

// Two blanks at the caret, or before each line the selection touches.
function indentSelection(view) {
  const { state } = view;
  view.dispatch(state.changeByRange((range) => {
    if (range.empty) return { changes: { from: range.from, insert: "  " }, range: EditorSelection.cursor(range.from + 2) };
    const first = state.doc.lineAt(range.from).number;
    const last = state.doc.lineAt(range.to).number;
    const changes = [];
    for (let number = first; number <= last; ++number) changes.push({ from: state.doc.line(number).from, insert: "  " });
    const start = state.doc.line(first).from;
    return { changes, range: EditorSelection.range(start, range.to + 2 * changes.length) };
  }), { userEvent: "input.indent" });
}

// Tab indents; after Esc it moves on, so the editor is no trap.
function tabKeys() {
  let tabReleased = false;
  return EditorView.domEventHandlers({
    keydown(event, view) {
      if (event.key === "Escape") {
        tabReleased = true;
        return false;
      }
      const indents = event.key === "Tab" && !tabReleased && !event.shiftKey && !event.ctrlKey && !event.altKey;
      tabReleased = false;
      if (!indents) return false;
      event.preventDefault();
      indentSelection(view);
      return true;
    },
  });
}

// `onEdit` is called after every change the user makes (not the page's own
// setText); `onCaretLine` when the caret moves to another line, or is placed.
export function createSourceEditor(parent, { label, describedBy, onEdit, onCaretLine }) {
  let caretLine = 1;
  const view = new EditorView({
    parent,
    state: EditorState.create({
      extensions: [
        lineNumbers(),
        history(),
        sourceMarks.extensions,
        tabKeys(),
        // Ctrl+Enter runs, which the page's own key handler does; Enter
        // starts a line as it is, with no indent the learner did not type.
        keymap.of([{ key: "Mod-Enter", run: () => true }, { key: "Enter", run: insertNewline }, ...historyKeymap, ...defaultKeymap]),
        EditorState.tabSize.of(8),
        EditorView.contentAttributes.of({
          id: "source", "aria-label": label, "aria-describedby": describedBy,
          spellcheck: "false", autocapitalize: "off", autocorrect: "off",
        }),
        EditorView.updateListener.of((update) => {
          if (update.docChanged && update.transactions.some((transaction) => transaction.annotation(pageOwn) !== true))
            onEdit();
          if (update.selectionSet) {
            const line = update.state.doc.lineAt(update.state.selection.main.head).number;
            if (line !== caretLine || update.docChanged) onCaretLine(caretLine = line);
          }
        }),
      ],
    }),
  });
  adoptEditorStyles();

  const doc = () => view.state.doc;
  const mark = (value) => sourceMarks.mark(view, value, sameMark);
  // The text is asked for many times a key: made once for each state of it.
  let textOf = null;
  let text = "";
  return {
    view,
    text() {
      if (textOf !== doc()) {
        textOf = doc();
        text = textOf.toString();
      }
      return text;
    },
    // The page's own change of the whole text (an example, a share link).
    setText(text) {
      view.dispatch({ changes: { from: 0, to: doc().length, insert: text }, annotations: pageOwn.of(true) });
    },
    // The whole text replaced as a paste replaces it: an edit.
    edit(text) {
      view.dispatch({ changes: { from: 0, to: doc().length, insert: text }, userEvent: "input.paste" });
    },
    select(from, to = from) {
      view.dispatch({ selection: EditorSelection.range(from, to) });
    },
    selection: () => ({ from: view.state.selection.main.from, to: view.state.selection.main.to }),
    caretLine: () => doc().lineAt(view.state.selection.main.head).number,
    lineCount: () => doc().lines,
    // The source line under a point of the window, or 0.
    lineAt(x, y) {
      const at = view.posAtCoords({ x, y }, false);
      const box = view.contentDOM.getBoundingClientRect();
      if (y < box.top || y > box.bottom) return 0;
      return doc().lineAt(at).number;
    },
    setBands: (map) => mark({ map }),
    // error: {index, atEnd} in the editor's characters, or null.
    setError: (error) => mark({ error }),
    setHot: (hot) => mark({ hot }),
    setNext: (next) => mark({ next }),
    // The caret at `index`, its line in the middle of the pane, the focus in the editor.
    showCharacter(index) {
      view.focus();
      view.dispatch({ selection: EditorSelection.cursor(index), effects: EditorView.scrollIntoView(index, { y: "center" }) });
    },
    focus: () => view.focus(),
  };
}
