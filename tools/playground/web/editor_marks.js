// What the source editor and the listing view share: the page's marks on
// an editor's lines, held in one state field and changed by one effect,
// and the decorations drawn from them for the lines in view alone.
import { StateEffect, StateField, ViewPlugin, WidgetType } from "./codemirror.js";

// `noMarks` is the field's start; an edit of the text resets the marks
// `clearedByEdits` names (to their start), as they answered the text before
// it. `decorate` makes a view's decorations of the lines in view from its marks.
export function pageMarks(noMarks, clearedByEdits, decorate) {
  const cleared = Object.fromEntries(clearedByEdits.map((key) => [key, noMarks[key]]));
  const setMarks = StateEffect.define();
  const field = StateField.define({
    create: () => noMarks,
    update(marks, transaction) {
      for (const effect of transaction.effects) if (effect.is(setMarks)) marks = { ...marks, ...effect.value };
      return transaction.docChanged && clearedByEdits.some((key) => marks[key] !== cleared[key]) ? { ...marks, ...cleared } : marks;
    },
  });
  const plugin = ViewPlugin.fromClass(class {
    constructor(view) {
      this.decorations = decorate(view, view.state.field(field));
    }
    update(update) {
      const marks = update.state.field(field);
      if (update.docChanged || update.viewportChanged || marks !== update.startState.field(field))
        this.decorations = decorate(update.view, marks);
    }
  }, { decorations: (drawn) => drawn.decorations });
  // A mark is changed only when it differs (by `same`): a hover or a key
  // redraws nothing it need not.
  const mark = (view, value, same = (a, b) => a === b) => {
    const marks = view.state.field(field);
    if (Object.keys(value).some((key) => !same(marks[key], value[key]))) view.dispatch({ effects: setMarks.of(value) });
  };
  return { extensions: [field, plugin], field, setMarks, mark };
}

// `visit(line)` for each line of the document in view, in order.
export function eachVisibleLine(view, visit) {
  const doc = view.state.doc;
  for (const { from, to } of view.visibleRanges) {
    for (let line = doc.lineAt(from); ; line = doc.line(line.number + 1)) {
      visit(line);
      if (line.to >= to || line.number === doc.lines) break;
    }
  }
}

// A widget drawn by `draw`, the same as another of the same `key`.
export class DrawnWidget extends WidgetType {
  constructor(key, draw) {
    super();
    this.key = key;
    this.draw = draw;
  }
  eq(other) {
    return other.key === this.key;
  }
  toDOM() {
    return this.draw();
  }
}
