// The listing pane: a read-only CodeMirror view, as tall as its text, in
// the page's scrolling #listing. Each line drawn is a list item with its
// number (a breakpoint's place), its machine code, its text with each BEL
// byte a badge, its band, and the marks of the page: hot, picked, next,
// breakpoint, the line the keyboard reaches. Only the lines on screen are
// drawn and decorated; each drawn line's text is the page's own element.
import { EditorView, EditorState, Decoration } from "./codemirror.js";
import { adoptEditorStyles } from "./editor_styles.js";
import { DrawnWidget, eachVisibleLine, pageMarks } from "./editor_marks.js";

const BEL = "\u0007";

// What the lines show beyond their text; `count` (of lines), `sourceOf`
// (listing line, 1-based, to source line or 0) and `report` (lines that
// are the compiler's report) come with each new text.
const NO_MARKS = {
  count: 0, sourceOf: [], report: [], code: null, breakpoints: new Set(), picked: 0, focusLine: 1, next: 0, faults: false, hot: 0,
};
const listingMarks = pageMarks(NO_MARKS, [], visibleDecorations);

// A line's number and machine code, before its text.
function lineHead(number, code) {
  const head = document.createElement("span");
  head.className = "head";
  const numberText = document.createElement("span");
  numberText.className = "number";
  numberText.textContent = String(number);
  const codeText = document.createElement("span");
  codeText.className = "code";
  codeText.textContent = code;
  head.append(numberText, codeText);
  return head;
}

// A line's text, each BEL byte a small badge: no font the page may use
// draws the control picture for it.
function lineText(text) {
  const shown = document.createElement("span");
  shown.className = "text";
  shown.append(...withBelBadges(text));
  return shown;
}

export function withBelBadges(text) {
  const parts = text.split(BEL);
  const nodes = [parts[0]];
  for (const part of parts.slice(1)) {
    const bel = document.createElement("span");
    bel.className = "bel";
    bel.textContent = "BEL";
    bel.title = "the BEL byte (7) that the compiler writes before its error message, to ring the terminal's bell";
    nodes.push(bel, part);
  }
  return nodes;
}

function lineDecoration(marks, number) {
  const source = marks.sourceOf[number] || 0;
  const classes = ["line"];
  if (source) classes.push(`band${(source - 1) % 6}`);
  else if (marks.report[number]) classes.push("report");
  if (marks.breakpoints.has(number)) classes.push("breakpoint");
  if (marks.picked === number) classes.push("picked");
  if (marks.next === number) classes.push(marks.faults ? "next faults" : "next");
  if (source && source === marks.hot) classes.push("hot");
  return Decoration.line({
    class: classes.join(" "),
    attributes: {
      role: "listitem", "data-line": String(number), "data-source": String(source),
      tabindex: marks.focusLine === number ? "0" : "-1",
    },
  });
}

function visibleDecorations(view, marks) {
  if (marks.count === 0) return Decoration.none;
  const ranges = [];
  eachVisibleLine(view, (line) => {
    ranges.push(lineDecoration(marks, line.number).range(line.from));
    const code = marks.code?.[line.number - 1] ?? "";
    const head = new DrawnWidget(`${line.number} ${code}`, () => lineHead(line.number, code));
    ranges.push(Decoration.widget({ widget: head, side: -1 }).range(line.from));
    const text = new DrawnWidget(line.text, () => lineText(line.text));
    ranges.push(line.length ? Decoration.replace({ widget: text }).range(line.from, line.to)
      : Decoration.widget({ widget: text, side: 1 }).range(line.from));
  });
  return Decoration.set(ranges, true);
}

// The one change that turns `before` into `after`: what lies between their
// common start and their common end.
function changeBetween(before, after) {
  const most = Math.min(before.length, after.length);
  let start = 0;
  while (start < most && before.charCodeAt(start) === after.charCodeAt(start)) ++start;
  let end = 0;
  while (end < most - start && before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end)) ++end;
  return { from: start, to: before.length - end, insert: after.slice(start, after.length - end) };
}

// `scroller` is the element that scrolls the view (the page's #listing);
// the lines are a list labelled `label` and described by `describedBy`.
export function createListingView(scroller, { label, describedBy }) {
  const view = new EditorView({
    parent: scroller,
    state: EditorState.create({
      extensions: [
        listingMarks.extensions, EditorView.editable.of(false), EditorState.tabSize.of(8),
        // The lines are the list's items: the text that holds them is the list, no text box.
        EditorView.contentAttributes.of({ role: "list", "aria-label": label, "aria-describedby": describedBy }),
      ],
    }),
  });
  // CodeMirror calls its text multi-line, as a text box is; a list is not.
  // It sets its attributes again only when they change.
  view.contentDOM.removeAttribute("aria-multiline");
  adoptEditorStyles();

  const mark = (value) => listingMarks.mark(view, value);
  let shownText = "";
  const lineCount = () => view.state.field(listingMarks.field).count;
  const lineElement = (number) => scroller.querySelector(`.line[data-line="${number}"]`);
  // The offset of a line's top from the scroller's own top, scrolled or not.
  const lineTop = (number) => view.lineBlockAt(view.state.doc.line(number).from).top + view.documentTop -
    scroller.getBoundingClientRect().top - scroller.clientTop + scroller.scrollTop;

  return {
    view,
    // A new listing: its lines (without their line ends), each line's source line and whether it is the report.
    // Only the stretch that differs from the listing shown is replaced: a
    // key mostly changes a few lines of a long listing.
    show(lines, sourceOf, report) {
      const text = lines.join("\n");
      view.dispatch({
        changes: changeBetween(shownText, text),
        effects: listingMarks.setMarks.of({ count: lines.length, sourceOf, report }),
      });
      shownText = text;
    },
    lineCount,
    text: (number) => view.state.doc.line(number).text,
    setCode: (code) => mark({ code }),
    setBreakpoints(breakpoints) {
      const shown = view.state.field(listingMarks.field).breakpoints;
      if (shown.size !== breakpoints.size || [...breakpoints].some((line) => !shown.has(line))) mark({ breakpoints: new Set(breakpoints) });
    },
    setPicked: (picked) => mark({ picked }),
    setNext: (next, faults) => mark({ next, faults }),
    setHot: (hot) => mark({ hot }),
    setFocusLine: (focusLine) => mark({ focusLine }),
    lineElement,
    // Scrolls the pane so that lines `number` to `last` are in view: the
    // first in its middle, or by as little as it takes (the first line
    // first, when they do not all fit).
    scrollTo(number, middle, last = number) {
      if (number < 1 || last > lineCount()) return;
      const top = lineTop(number);
      const bottom = lineTop(last) + view.defaultLineHeight;
      const seen = scroller.clientHeight;
      if (middle) scroller.scrollTop = top - seen / 2;
      else if (top < scroller.scrollTop || bottom - top > seen) scroller.scrollTop = top;
      else if (bottom > scroller.scrollTop + seen) scroller.scrollTop = bottom - seen;
    },
    // The focus on a line, drawn first if it lay out of view.
    focusLine(number) {
      const now = lineElement(number);
      if (now) return now.focus();
      this.scrollTo(number, true);
      view.requestMeasure({ read: () => null, write: () => requestAnimationFrame(() => lineElement(number)?.focus()) });
    },
  };
}
