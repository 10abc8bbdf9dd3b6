import { sourceEditor, sourceEdits } from "./app.js";
import { withBelBadges } from "./listing_view.js";

// The compile stepper: one traced compile of the source, stepped event by
// event: the bytes read and the lookahead, the parse routines active with
// their grammar rule and the stack they hold, the listing so far.
(() => {
  const STACK_SIZE = 65520;
  const CHECKPOINT_EVERY = 512;

  const $ = (id) => document.getElementById(id);
  const ui = {
    pane: $("compile-pane"),
    start: $("compile-steps-button"),
    close: $("compile-steps-close"),
    status: $("compile-steps-status"),
    stepper: $("compile-stepper"),
    back: $("compile-step-back"),
    next: $("compile-step-next"),
    slider: $("compile-step-slider"),
    nextLine: $("compile-next-line"),
    toError: $("compile-to-error"),
    label: $("compile-step-label"),
    read: $("compile-read"),
    lookahead: $("compile-lookahead"),
    unread: $("compile-unread"),
    source: $("compile-source"),
    routines: $("compile-routines"),
    listing: $("compile-listing"),
    jumpLine: $("compile-jump-line"),
    jumpColumn: $("compile-jump-column"),
    jump: $("compile-jump"),
    stale: $("compile-stale"),
    compiler: $("compiler"),
  };
  if (!ui.pane) return;

  // The routines that stand for a rule of the grammar, and the word that
  // picks their alternative of it.
  const RULES = {
    compile_program: ["program"],
    compile_block: ["statement", '"BEGIN"'],
    compile_statement: ["statement"],
    compile_if: ["statement", '"IF"'],
    compile_while: ["statement", '"WHILE"'],
    compile_repeat: ["statement", '"REPEAT"'],
    compile_assign: ["statement", '":="'],
    compile_assignment: ["statement", '":="'],
    compile_expression: ["expression"],
    compile_add: ["expression"],
    compile_subtract: ["expression"],
    compile_term: ["term"],
    compile_multiply: ["term"],
    compile_divide: ["term"],
    compile_factor: ["factor"],
  };

  // The rules as the Language panel writes them: "name = ..." and the
  // lines that go on with "|".
  function grammarRules() {
    const rules = new Map();
    let current = null;
    const grammar = document.querySelector("#language .grammar");
    for (const line of (grammar?.dataset.text ?? grammar?.textContent ?? "").split("\n")) {
      const head = /^(\w+)\s*=/.exec(line);
      if (head) rules.set(current = head[1], [line.trim()]);
      else if (current && line.trim()) rules.get(current).push(line.trim());
    }
    return rules;
  }

  function ruleOf(routine, rules) {
    const [name, word] = RULES[routine] || [];
    const lines = name && rules.get(name);
    if (!lines) return "";
    if (!word) return lines[0].startsWith(name) && lines.length === 1 ? lines[0] : `${name} = ${lines.map((l) => l.replace(/^\w+\s*=\s*|^\|\s*/, "")).join(" | ")}`;
    const alternative = lines.find((line) => line.includes(word)) || lines[0];
    return `${name} = … ${alternative.replace(/^\w+\s*=\s*|^\|\s*/, "")} …`;
  }

  // The trace taken apart into steps; every step keeps how much was read,
  // how many listing lines were written and how deep the frames stood,
  // and every CHECKPOINT_EVERY steps the routines then active.
  function readSteps(text) {
    const names = new Map();
    const steps = [];
    const checkpoints = [];
    let read = 0, lines = 0, atEnd = false;
    const active = [];
    for (const line of text.split("\n")) {
      const fields = line.split(" ");
      const kind = fields[0];
      if (kind === "n") {
        names.set(fields[1], fields[2]);
        continue;
      }
      if (!["r", "e", "s", ">", "<", "!", "l", "stop", "exit"].includes(kind)) continue;
      if (steps.length % CHECKPOINT_EVERY === 0) checkpoints.push(active.slice());
      const step = { kind, read, lines, atEnd };
      if (kind === "r") step.read = ++read;
      else if (kind === "e" || kind === "s") step.atEnd = atEnd = true;
      else if (kind === ">") active.push(step.frame = { name: names.get(fields[1]), depth: Number(fields[2]) });
      else if (kind === "<") step.left = active.pop();
      else if (kind === "!") step.refused = { name: names.get(fields[1]), depth: Number(fields[2]) };
      else if (kind === "l") step.lines = lines = Number(fields[1]);
      else if (kind === "stop") step.stop = `${fields[1]} at ${fields[2]}`;
      steps.push(step);
    }
    return { steps, checkpoints };
  }

  function activeAt(at) {
    const { steps, checkpoints } = state.trace;
    const from = Math.floor(at / CHECKPOINT_EVERY) * CHECKPOINT_EVERY;
    const active = checkpoints[from / CHECKPOINT_EVERY].slice();
    for (let k = from; k <= at; ++k) {
      const step = steps[k];
      if (step.kind === ">") active.push(step.frame);
      else if (step.kind === "<") active.pop();
    }
    return active;
  }

  const state = { reply: null, source: "", compiler: "", trace: null, at: 0, listing: [], bandOf: [], starts: [0] };

  // Each listing line's source line, from the reply's map.
  function bandsOf(map) {
    const bandOf = [];
    for (const entry of map) for (let k = 0; k < entry.count; ++k) bandOf[entry.first + k] = entry.source_line;
    return bandOf;
  }

  function lineStarts(text) {
    const starts = [0];
    for (let at = 0; at < text.length; ++at) if (text[at] === "\n") starts.push(at + 1);
    return starts;
  }

  function describe(step) {
    const byte = state.source[step.read - 1];
    switch (step.kind) {
      case "r": return `read ${JSON.stringify(byte)}, offset ${step.read - 1}: now the lookahead`;
      case "e": return "read past the end of the text: the lookahead is the end mark (26)";
      case "s": return "found the end of the text";
      case ">": return `entered ${step.frame.name}, its frame taken: ${step.frame.depth} of ${STACK_SIZE} bytes in use`;
      case "<": return `left ${step.left ? step.left.name : "a routine"}`;
      case "!": return `${step.refused.name} needs ${step.refused.depth} bytes of stack, past the 65520 there are: stop 202`;
      case "l": return `wrote listing line ${step.lines}` + (state.bandOf[step.lines] ? `, in the band of source line ${state.bandOf[step.lines]}` : "");
      case "stop": return `run-time stop ${step.stop}`;
      default: return "the compiler ended";
    }
  }

  function draw() {
    const { steps } = state.trace;
    const step = steps[state.at];
    ui.slider.value = String(state.at);
    ui.label.textContent = `Step ${state.at + 1} of ${steps.length}: ${describe(step)}`;

    const read = Math.min(step.read, state.source.length);
    const lookaheadInText = !step.atEnd && read > 0;
    ui.read.textContent = state.source.slice(0, lookaheadInText ? read - 1 : read);
    ui.lookahead.textContent = lookaheadInText ? state.source[read - 1].replace("\n", "↵\n") : (step.atEnd ? "⟂" : "");
    ui.lookahead.hidden = ui.lookahead.textContent === "";
    ui.unread.textContent = state.source.slice(read);

    const rules = grammarRules();
    const active = activeAt(state.at);
    // A routine of no grammar rule (the scanner's, a code template) is a helper of the rule above it: a lesser row.
    const kindOf = (name) => (name in RULES ? "" : "helper");
    const rows = active.map((frame) => [frame.name, ruleOf(frame.name, rules), `${frame.depth} of ${STACK_SIZE} bytes`, kindOf(frame.name)]);
    if (step.refused) rows.push([step.refused.name, ruleOf(step.refused.name, rules), `${step.refused.depth} of ${STACK_SIZE} bytes: ran out`, `ran-out ${kindOf(step.refused.name)}`.trim()]);
    ui.routines.replaceChildren(...rows.reverse().map(([name, rule, depth, className]) => {
      const item = document.createElement("li");
      if (className) item.className = className;
      for (const [text, part] of [[name, "routine"], [rule, "rule"], [depth, "depth"]]) {
        const span = document.createElement("span");
        span.className = part;
        span.textContent = text;
        item.append(span);
      }
      return item;
    }));
    if (rows.length === 0) ui.routines.replaceChildren(Object.assign(document.createElement("li"), { textContent: "(no routine active)" }));

    // The stop's message has no line event: it stands from the stop on.
    const stopped = step.kind === "stop" || step.kind === "exit" && state.reply.stop;
    const written = state.listing.slice(0, stopped ? state.listing.length : step.lines);
    ui.listing.replaceChildren(...written.map((text, index) => {
      const number = index + 1;
      const div = document.createElement("div");
      div.className = "line";
      const band = state.bandOf[number];
      if (band) div.classList.add(band % 2 ? "band-odd" : "band-even");
      if (step.kind === "l" && number === step.lines) {
        div.classList.add("just-written");
        div.setAttribute("aria-current", "true");
      }
      div.append(`${String(number).padStart(4)}  `, ...withBelBadges(text));
      if (band) div.title = `source line ${band}`;
      return div;
    }));
    ui.listing.querySelector(".just-written")?.scrollIntoView({ block: "nearest" });
    ui.lookahead.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }

  // The steps answer the source and compiler they were taken from; after
  // an edit they stay on view, dimmed and marked, with the controls off,
  // until the compile is stepped through again (or the edit is undone).
  const isCurrent = () => state.source === sourceEditor.text() && state.compiler === ui.compiler.value;

  function markCurrency() {
    if (!state.trace) return;
    const current = isCurrent();
    ui.stale.hidden = current;
    ui.stepper.classList.toggle("stale", !current);
    for (const control of [ui.back, ui.next, ui.slider, ui.nextLine, ui.jump]) control.disabled = !current;
    ui.toError.disabled = !current || !(state.reply.error || state.reply.stop);
  }

  function moveTo(at) {
    if (!state.trace || !isCurrent()) return;
    state.at = Math.max(0, Math.min(at, state.trace.steps.length - 1));
    draw();
  }

  function findFrom(from, test) {
    const { steps } = state.trace;
    for (let k = from; k < steps.length; ++k) if (test(steps[k])) return k;
    return -1;
  }

  // The first step at which the character at offset was read.
  function stepReading(offset) {
    return findFrom(0, (step) => step.read > offset || step.atEnd);
  }

  async function start() {
    const source = sourceEditor.text();
    const compiler = $("compiler").value;
    ui.status.textContent = "Compiling…";
    let reply;
    try {
      const response = await onepass.request("api/compile", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ compiler, source, steps: true }),
      });
      reply = await response.json();
      if (!response.ok) throw new Error(reply.message || `the server answered ${response.status}`);
    } catch (error) {
      ui.status.textContent = `No steps: ${error.message}`;
      return;
    }
    if (reply.steps === null) {
      ui.status.textContent = "The trace of this compile is too long to step through; shorten the source.";
      return;
    }
    state.reply = reply;
    state.source = source;
    state.compiler = compiler;
    state.trace = readSteps(reply.steps);
    state.listing = reply.listing.split("\r\n").slice(0, -1);
    state.bandOf = bandsOf(reply.map);
    state.starts = lineStarts(source);
    ui.slider.max = String(state.trace.steps.length - 1);
    const ending = reply.error ? `stopped: ${reply.error}` : reply.stop ? `run-time stop ${reply.stop}` : "compiled";
    ui.status.textContent = `${state.trace.steps.length} steps, ${ending}.`;
    ui.stepper.hidden = ui.close.hidden = false;
    markCurrency();
    moveTo(0);
    ui.stepper.focus();
  }

  function toError() {
    const { steps } = state.trace;
    let at = findFrom(0, (step) => step.kind === "!");
    if (at < 0) at = state.reply.error ? steps.findLastIndex((step) => step.kind === "l") : steps.length - 1;
    moveTo(at);
  }

  function jumpToCharacter(offset) {
    const at = stepReading(offset);
    moveTo(at < 0 ? state.trace.steps.length - 1 : at);
  }

  // A click in the source: the offset of the character under it.
  function clickedOffset(event) {
    const spot = document.caretPositionFromPoint?.(event.clientX, event.clientY);
    const range = spot ? null : document.caretRangeFromPoint?.(event.clientX, event.clientY);
    const node = spot ? spot.offsetNode : range?.startContainer;
    const offset = spot ? spot.offset : range?.startOffset;
    const part = node?.nodeType === Node.TEXT_NODE ? node.parentElement : node;
    const before = { "compile-read": 0, "compile-lookahead": ui.read.textContent.length,
      "compile-unread": ui.read.textContent.length + (ui.lookahead.hidden ? 0 : 1) }[part?.id];
    return before === undefined ? -1 : before + (part.id === "compile-lookahead" ? 0 : offset);
  }

  function onKey(event) {
    if (!state.trace || event.target.tagName === "INPUT" && event.target.type === "number") return;
    const moves = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };
    if (event.key in moves) moveTo(state.at + moves[event.key]);
    else if (event.key === "Home") moveTo(0);
    else if (event.key === "End") moveTo(state.trace.steps.length - 1);
    else return;
    event.preventDefault();
  }

  ui.start.addEventListener("click", start);
  // The page's own handlers have taken the edit by then.
  sourceEdits.addEventListener("edit", markCurrency);
  for (const select of [ui.compiler, $("examples")]) select.addEventListener("change", markCurrency);
  window.addEventListener("hashchange", markCurrency);
  ui.close.addEventListener("click", () => {
    ui.stepper.hidden = ui.close.hidden = ui.stale.hidden = true;
    state.trace = null;
    ui.status.textContent = "";
    ui.start.focus();
  });
  ui.back.addEventListener("click", () => moveTo(state.at - 1));
  ui.next.addEventListener("click", () => moveTo(state.at + 1));
  ui.slider.addEventListener("input", () => moveTo(Number(ui.slider.value)));
  ui.nextLine.addEventListener("click", () => {
    const at = findFrom(state.at + 1, (step) => step.kind === "l");
    if (at >= 0) moveTo(at);
  });
  ui.toError.addEventListener("click", toError);
  ui.stepper.addEventListener("keydown", onKey);
  ui.source.addEventListener("click", (event) => {
    const offset = clickedOffset(event);
    if (offset >= 0 && state.trace) jumpToCharacter(offset);
  });
  ui.jump.addEventListener("click", () => {
    if (!state.trace) return;
    const line = Math.max(1, Math.min(Number(ui.jumpLine.value) || 1, state.starts.length));
    const offset = state.starts[line - 1] + Math.max(0, (Number(ui.jumpColumn.value) || 1) - 1);
    jumpToCharacter(offset);
  });
})();
