import { createSourceEditor } from "./source_editor.js";
import { createListingView } from "./listing_view.js";

// The page keeps all it knows in `state`: the last compile reply, the last
// run's trace, the view shown. Handlers change `state`, then the draw
// functions show it and change nothing. A reply that answers an older
// request than the newest one sent is dropped.

const $ = (id) => document.getElementById(id);
const page = {
  compiler: $("compiler"), examples: $("examples"), share: $("share-button"), shareLink: $("share-link"),
  languageButton: $("language-button"), language: $("language"), languageClose: $("language-close"),
  grammar: document.querySelector("#language .grammar"), serverDown: $("server-down"),
  tabs: $("tabs"), editor: $("source-editor"),
  errorBox: $("error-box"), errorMessage: $("error-message"), errorHint: $("error-hint"),
  listing: $("listing"), compileStatus: $("compile-status"),
  inputs: $("inputs"), inputProblem: $("input-problem"), runButton: $("run-button"), comButton: $("com-button"), runStatus: $("run-status"),
  runStale: $("run-stale"), results: $("results"),
  finalValues: document.querySelector("#final-values tbody"),
  stepper: $("stepper"), stepBack: $("step-back"), stepNext: $("step-next"), slider: $("step-slider"),
  toBreak: $("run-to-break"), toHere: $("run-to-here"), stepLabel: $("step-label"), breakpointNote: $("breakpoint-note"),
  registers: document.querySelector("#registers tbody"), flags: $("flags"), stack: $("stack"),
  memory: document.querySelector("#memory tbody"), codeToggle: $("code-toggle"), codeNote: $("code-note"),
};

const state = {
  compiled: null,        // the last compile reply
  compiledFor: null,     // the {compiler, source} it answers
  compileFailure: null,  // why the last compile request failed, if it did
  compiling: null,       // the compile request in flight, as a promise
  compileSequence: 0,    // numbers the compile requests, to know the newest
  compileDue: false,     // an edit waits for the compile in flight, or a busy server for its retry
  compileTimer: 0,       // the timer of that retry
  runSequence: 0,        // numbers the run requests, to know the newest
  sourceOf: [],          // listing line (1-based) -> source line, or 0
  run: null,             // {reply, listing, inputs, madeFor, views, faulted, window} of the last run
  view: 0,               // instructions executed in the view shown
  target: 0,             // the view asked for last: the view shown, or one whose steps are on their way
  stepAction: 0,         // numbers the stepper's moves, to know the newest
  windowProblem: "",     // why the steps of the view asked for could not be fetched
  code: null,            // {listing, lines}: each listing line's address and bytes, from its last run
  showCode: false,       // the listing shows the machine code column
  breakpoints: new Set(),
  picked: 0,             // the listing line picked for "run to here"
  tapped: 0,             // the source line last clicked or tapped
  focusLine: 1,          // the listing line that Tab reaches; the arrow keys move it
  listingTarget: 0,      // a listing line to scroll to once the listing is shown
  serverDown: false,     // the last request found no server
  serverProbe: 0,        // the timer of the next look for it
  examplesLoaded: false,
};

// Every edit tells its listeners (the compile stepper) after the page's own handlers.
export const sourceEdits = new EventTarget();
const listingView = createListingView(page.listing, { label: "Listing", describedBy: "listing-keys" });
export const sourceEditor = createSourceEditor(page.editor, {
  label: "Source program", describedBy: "editor-keys",
  onEdit() {
    forgetShareLink();
    scheduleCompile();
    sourceEdits.dispatchEvent(new Event("edit"));
  },
  onCaretLine: followCaret,
});
// The editors' APIs on their elements, for a script that drives the page.
$("source").sourceEditor = sourceEditor;
page.listing.listingView = listingView;

const BUSY_RETRY_MS = 1000;
const SERVER_PROBE_MS = 2000;
const STACK_TOP = 0xfffe;
const STACK_SHOWN = 512;  // the words from SP up that a step carries at most
const FLAGS = [["ZF", 6, "zero"], ["SF", 7, "sign"], ["CF", 0, "carry"], ["OF", 11, "overflow"], ["PF", 2, "parity"],
  ["AF", 4, "auxiliary carry"], ["DF", 10, "direction"], ["IF", 9, "interrupt enable"], ["TF", 8, "trap"]];
// Registers that hold data read as words; the others are addresses.
const REGISTERS = [["AX", "word"], ["BX", "word"], ["CX", "word"], ["DX", "word"], ["SI", "word"], ["DI", "word"],
  ["BP", "word"], ["SP", "address"], ["CS", "address"], ["DS", "address"], ["SS", "address"], ["ES", "address"],
  ["IP", "address"]];
const BEL = "\u0007";
const RUN_PATH = "api/run";
// The page compiles and runs by itself: a run fails so only when its worker does.
const NO_SERVER = "the page's worker could not run the listing: reload the page to start it again";

// Every way a request can fail ends in {ok: false, message}.
async function postJson(path, body) {
  let response;
  try {
    response = await onepass.request(path, {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body),
    });
  } catch {
    serverAnswered(false);
    return { ok: false, status: 0, message: NO_SERVER };
  }
  serverAnswered(true);
  let reply = null;
  try {
    reply = await response.json();
  } catch {
    reply = null;
  }
  if (reply === null || typeof reply !== "object") {
    const message = path === RUN_PATH ? NO_SERVER : `the server's reply (HTTP ${response.status}) is not JSON`;
    return { ok: false, status: response.status, message };
  }
  if (!response.ok)
    return { ok: false, status: response.status, message: reply.message || `the server answered HTTP ${response.status}` };
  return { ok: true, status: response.status, reply };
}

const hex = (word) => word.toString(16).toUpperCase().padStart(4, "0") + "h";
const signed = (word) => (word > 32767 ? word - 65536 : word);
// A word as asmrun prints it, unsigned then signed decimal.
const wordText = (word) => `${word} ${signed(word)}`;

function listingLines(listing) {
  const lines = listing.split("\r\n");
  if (lines[lines.length - 1] === "") lines.pop();
  return lines;
}

function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  if (className) node.className = className;
  return node;
}

// The index in `text` of the character holding UTF-8 byte `offset`.
function indexOfByte(text, offset) {
  let bytes = 0;
  let index = 0;
  for (const char of text) {
    const code = char.codePointAt(0);
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (bytes > offset) return index;
    index += char.length;
  }
  return text.length;
}

// Where the compiler stopped, in the characters of the editor.
function stopInEditor(compiled) {
  const stopped = compiled.stopped_at;
  const text = state.compiledFor.source;
  const index = stopped.at_end ? text.length : indexOfByte(text, Math.max(stopped.offset - 1, 0));
  const lineStart = text.lastIndexOf("\n", index - 1) + 1;
  return { index, line: text.slice(0, index).split("\n").length, column: index - lineStart + 1, atEnd: stopped.at_end };
}

// What a run answers: the compiler, the source and the inputs as typed.
const pageFields = () => ({ compiler: page.compiler.value, source: sourceEditor.text(), inputs: page.inputs.value });

function runIsCurrent() {
  const run = state.run;
  const fields = pageFields();
  return run !== null && compiledIsCurrent() && Object.keys(fields).every((key) => run.madeFor[key] === fields[key]);
}

function compiledIsCurrent() {
  return state.compiledFor !== null && state.compiledFor.source === sourceEditor.text() &&
    state.compiledFor.compiler === page.compiler.value;
}

// Source side: the bands and the error mark of a compile that answers the
// text, and the example chosen while the source and the compiler are still
// its own. The editor decorates only the lines on screen.
function drawSource() {
  const example = page.examples.selectedOptions[0]?.example;
  if (example && (example.source !== sourceEditor.text() || example.compiler !== page.compiler.value)) page.examples.value = "";
  const compiled = compiledIsCurrent() ? state.compiled : null;
  sourceEditor.setBands(compiled ? compiled.map : null);
  // The mark sits on the character the compiler stopped on, or after the
  // last one when the text ran out.
  const stop = compiled && compiled.stopped_at ? stopInEditor(compiled) : null;
  sourceEditor.setError(stop && { index: stop.index, atEnd: stop.atEnd });
}

// A new listing: its map read once, the breakpoints past its end dropped.
function acceptCompile(reply, request) {
  state.compiled = reply;
  state.compiledFor = request;
  state.compileFailure = null;
  state.sourceOf = [0];
  for (const entry of reply.map)
    for (let line = entry.first; line < entry.first + entry.count; ++line) state.sourceOf[line] = entry.source_line;
  const count = listingLines(reply.listing).length;
  state.breakpoints = new Set([...state.breakpoints].filter((line) => line <= count));
  page.breakpointNote.hidden = true;
  state.focusLine = Math.min(state.focusLine, count);
}

// The listing view draws only the lines on screen, each with its marks.
function drawListing() {
  const compiled = state.compiled;
  const lines = listingLines(compiled.listing);
  const report = lines.map((text, at) => !state.sourceOf[at + 1] && (text !== "" || compiled.error || compiled.stop !== null));
  listingView.show(lines, state.sourceOf, [false, ...report]);
  listingView.setBreakpoints(state.breakpoints);
  listingView.setPicked(state.picked);
  listingView.setFocusLine(state.focusLine);
  listingView.setNext(0, false);
  page.listing.classList.remove("stale");
  page.compileStatus.className = "status";
  page.compileStatus.textContent = `${lines.length} lines`;
  page.compileStatus.title = `${compiled.compiler_runs} compiler run: its trace gives the map and the stop`;
  drawCompileProblem();
  drawCode();
}

// The address and bytes of each listing line, as the assembler placed them
// on the last run of this listing.
function drawCode() {
  const lines = state.compiled && state.code && state.code.listing === state.compiled.listing ? state.code.lines : null;
  page.listing.classList.toggle("with-code", state.showCode);
  page.codeToggle.setAttribute("aria-pressed", String(state.showCode));
  page.codeNote.hidden = !state.showCode || lines !== null;
  listingView.setCode(lines && lines.map((line) => (line ? `${hex(line.address).slice(0, 4)} ${line.bytes}` : "")));
}

function toggleCode() {
  state.showCode = !state.showCode;
  drawCode();
}

// The code field of a run reply: one field a listing line, the bytes in
// hexadecimal, each line's following the line's before from code_start.
function codeLines(reply) {
  let address = reply.code_start;
  return reply.code.split(" ").map((field) => {
    const line = { address, bytes: field.match(/../g)?.join(" ") ?? "" };
    address += field.length / 2;
    return field ? line : null;
  });
}

function drawCompileProblem() {
  const compiled = state.compiled;
  page.errorHint.hidden = true;
  if (compiled.error) {
    const stop = stopInEditor(compiled);
    const where = stop.atEnd ? `At the end of the text (line ${stop.line}, column ${stop.column})`
      : `Line ${stop.line}, column ${stop.column}`;
    page.errorMessage.textContent = `${where}: ${compiled.error}.`;
    page.errorHint.textContent = compiled.hint || "";
    page.errorHint.hidden = !compiled.hint;
  } else if (compiled.stop !== null) {
    page.errorMessage.textContent = `The compiler stopped with run-time error ${compiled.stop}: the nesting is too deep for its stack.`;
  }
  page.errorBox.hidden = !(compiled.error || compiled.stop !== null);
}

// The error message's link: the caret on the character the compiler stopped
// on, that line in the middle of the editor, and the listing at its error
// line (at once, or when its tab is shown on a phone).
function goToError(event) {
  event.preventDefault();
  if (!compiledIsCurrent()) return;
  sourceEditor.showCharacter(stopInEditor(state.compiled).index);
  const lines = listingLines(state.compiled.listing);
  const errorLine = lines.findIndex((line) => line.includes(BEL)) + 1 || lines.length;
  state.listingTarget = errorLine;
  focusListingLine(errorLine, false);
  showListingTarget();
}

function showListingTarget() {
  if (!state.listingTarget || page.listing.offsetParent === null) return;
  listingView.scrollTo(state.listingTarget, true);
  state.listingTarget = 0;
}

// The listing no longer answers the source: shown dimmed, with the reason.
function markStale(reason, isFailure) {
  if (!state.compiled) return;
  page.listing.classList.add("stale");
  page.compileStatus.textContent = reason;
  page.compileStatus.className = isFailure ? "status failure" : "status";
}

function compileAfter(delay) {
  clearTimeout(state.compileTimer);
  state.compileDue = true;
  state.compileTimer = setTimeout(compile, delay);
}

// An edit is compiled at once while no compile is in flight; while one is,
// the newest text goes once it has answered (its reply, stale by then, is
// dropped). The compile runs in the page's worker: typing never waits.
function scheduleCompile() {
  markStale("out of date: compiling…", false);
  drawSource();
  drawRun();
  if (state.compiling) state.compileDue = true;
  else compile();
}

function compile() {
  clearTimeout(state.compileTimer);
  state.compileDue = false;
  const sending = sendCompile();
  state.compiling = sending;
  sending.finally(() => {
    if (state.compiling !== sending) return;
    state.compiling = null;
    if (state.compileDue) compile();
  });
  return sending;
}

async function sendCompile() {
  const sequence = ++state.compileSequence;
  const request = { compiler: page.compiler.value, source: sourceEditor.text() };
  if (state.compiled) markStale("compiling…", false);
  else page.compileStatus.textContent = "compiling…";
  const answer = await postJson("api/compile", request);
  if (sequence !== state.compileSequence || state.compileDue) return;  // a newer edit is on its way
  if (answer.ok && typeof answer.reply.listing !== "string")
    Object.assign(answer, { ok: false, message: "the server's reply holds no listing" });
  if (!answer.ok) {
    state.compileFailure = `the compile failed: ${answer.message}`;
    if (state.compiled) markStale(`out of date: ${state.compileFailure}`, true);
    else {
      page.compileStatus.textContent = state.compileFailure;
      page.compileStatus.className = "status failure";
    }
    if (answer.status === 503) compileAfter(BUSY_RETRY_MS);
    updateRunButton();
    return;
  }
  acceptCompile(answer.reply, request);
  drawListing();
  drawSource();
  drawRun();
  updateRunButton();
}

// The compile of the source as it stands, once it has answered; null when
// it failed.
async function currentCompile() {
  for (let tries = 0; tries < 5; ++tries) {
    if (state.compileDue) compile();
    await state.compiling;
    if (compiledIsCurrent()) return state.compiled;
    if (state.compileFailure && !state.compileDue) return null;
    if (!state.compileDue) compile();
  }
  return null;
}

function runRefusal(compiled) {
  if (compiled.error) return "The listing holds a compile error: mend the source to run it.";
  if (compiled.stop !== null) return "The compiler stopped before the end of the source: there is nothing to run.";
  return null;
}

function updateRunButton() {
  const reason = state.compileFailure ? `Cannot run: ${state.compileFailure}.`
    : state.compiled ? runRefusal(state.compiled) : "Waiting for the first compile.";
  page.runButton.disabled = reason !== null;
  page.runButton.title = reason || "Run the listing (Ctrl+Enter)";
  page.comButton.disabled = reason !== null;
  if (reason) setRunStatus(reason, !!state.compiled);
  else if (page.runStatus.classList.contains("refusal")) {
    // The refusal is over (the server is back, the source mended): the run's own sentence, if it still answers the page.
    setRunStatus("", false);
    if (state.run) drawRun();
  }
}

function setRunStatus(text, isError, className = "refusal") {
  page.runStatus.textContent = text;
  page.runStatus.className = `status ${isError ? "failure" : ""} ${className}`;
}

// Hovering or tapping one side lights up the same source line on both.
function highlight(sourceLine) {
  sourceEditor.setHot(sourceLine);
  listingView.setHot(sourceLine);
}

// The caret's line lights up, and the listing follows it to its band.
function followCaret(line) {
  highlight(state.tapped = line);
  const entry = state.compiled && compiledIsCurrent() ? state.compiled.map[line - 1] : null;
  if (entry && entry.count > 0 && page.listing.offsetParent !== null)
    listingView.scrollTo(entry.first, false, entry.first + entry.count - 1);
}

// Inputs: NAME=value lines, as asmrun takes them. A name that is no
// variable of the listing is left out of the run and listed as unused: the
// inputs of the last example stay behind when another program is pasted.
function readInputs(listing) {
  const inputs = {};
  const unused = [];
  const variables = new Set([...listing.matchAll(/\[([A-Z]+)\]/g)].map((match) => match[1]));
  const lines = page.inputs.value.split("\n");
  for (let at = 0; at < lines.length; ++at) {
    if (lines[at].trim() === "") continue;
    const match = /^\s*([A-Za-z]+)\s*=\s*(-?\d+)\s*$/.exec(lines[at]);
    if (!match) throw new Error(`Input line ${at + 1}: write NAME=value.`);
    const name = match[1].toUpperCase();
    const value = Number(match[2]);
    if (value < -32768 || value > 65535) throw new Error(`${name}: a value from -32768 to 65535`);
    if (variables.has(name)) inputs[name] = value;
    else if (!unused.includes(name)) unused.push(name);
  }
  return { inputs, unused };
}

function unusedNote(names) {
  if (names.length === 0) return "";
  const listed = names.length === 1 ? names[0] : `${names.slice(0, -1).join(", ")} and ${names.at(-1)}`;
  return `Not used: ${listed} ${names.length === 1 ? "is not a variable" : "are not variables"} of the listing.`;
}

function showInputProblem(text, isNote = false) {
  page.inputProblem.textContent = text;
  page.inputProblem.hidden = !text;
  page.inputProblem.classList.toggle("unused", isNote);
}

// The inputs that match the listing's variables, the others noted as
// unused; null, with the problem shown, when they cannot be read.
function inputsShown(listing) {
  try {
    const read = readInputs(listing);
    showInputProblem(unusedNote(read.unused), true);
    return read.inputs;
  } catch (problem) {
    showInputProblem(problem.message);
    return null;
  }
}

// The listing with the inputs as start values, as a DOS program: the bytes
// asmrun --com writes, saved as PROGRAM.COM (or NONAME.COM).
async function downloadCom() {
  const compiled = await currentCompile();
  if (!compiled || runRefusal(compiled)) return updateRunButton();
  const inputs = inputsShown(compiled.listing);
  if (!inputs) return setRunStatus("No .COM program: see the inputs.", true);
  let bytes;
  try {
    bytes = await onepass.com({ listing: compiled.listing, inputs });
  } catch (failure) {
    return setRunStatus(`No .COM program: ${failure.message}.`, true);
  }
  const name = /^\t; PROGRAM ([A-Z]+)\r?$/m.exec(compiled.listing)?.[1] ?? "NONAME";
  const link = element("a", "", "");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  link.download = `${name.slice(0, 8)}.COM`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

async function run() {
  const sequence = ++state.runSequence;
  setRunStatus("waiting for the compile…", false, "");
  const compiled = await currentCompile();
  if (sequence !== state.runSequence) return;
  if (!compiled) return updateRunButton();
  const refusal = runRefusal(compiled);
  if (refusal) return setRunStatus(refusal, true);
  const madeFor = pageFields();
  const inputs = inputsShown(compiled.listing);
  if (!inputs) return setRunStatus("Not run: see the inputs.", true);
  setRunStatus("running…", false, "");
  const answer = await postJson(RUN_PATH, { listing: compiled.listing, inputs });
  if (sequence !== state.runSequence || state.compiled !== compiled) return;  // a newer run or compile replaced it
  if (answer.ok && !Array.isArray(answer.reply.trace))
    Object.assign(answer, { ok: false, message: "the server's reply holds no trace" });
  if (!answer.ok) {
    state.run = null;
    drawRun();
    return setRunStatus(`The run failed: ${answer.message}.`, true, "");
  }
  state.run = prepareRun(answer.reply, compiled.listing, inputs, madeFor);
  state.code = { listing: compiled.listing, lines: codeLines(answer.reply) };
  state.view = state.target = state.run.startView;
  state.windowProblem = "";
  ++state.stepAction;
  drawRun();
  drawCode();
}

// Decodes a reply's stretch of the trace: the machine at its start, then
// each step as [line, [register index, value, ...] of the registers it
// changed, changed stack words from SP up, and the variable index and value
// when it wrote one].
function windowOf(reply) {
  const names = reply.registers;
  const start = {
    registers: Object.fromEntries(names.map((name, at) => [name, reply.start.registers[at]])),
    stack: reply.start.stack,
    values: Object.fromEntries(reply.variables.map((name, at) => [name, reply.start.values[at]])),
  };
  const steps = reply.trace.map(([line, changed, stack, variable, value]) => {
    const registers = {};
    for (let at = 0; at + 1 < changed.length; at += 2) registers[names[changed[at]]] = changed[at + 1];
    return { line, registers, stack, written: variable === undefined ? null : reply.variables[variable], value };
  });
  return { first: reply.first_step, start, steps, cut: reply.trace_cut };
}

function prepareRun(reply, listing, inputs, madeFor) {
  const faulted = reply.outcome === "division_fault" && reply.steps > 0;
  // The faulting division never completes: its view is the one before it.
  const views = faulted ? reply.steps - 1 : reply.steps;
  return { reply, listing, inputs, madeFor, views, faulted, window: windowOf(reply), startView: faulted ? views : 0 };
}

function outcomeSentence(reply) {
  const steps = reply.steps;
  const cut = steps > reply.trace_limit ? ` The stepper goes through all of them, ${reply.trace_limit} steps at a time.` : "";
  switch (reply.outcome) {
    case "finished": return [`The program finished after ${steps} instructions.${cut}`, false];
    case "division_fault": return [`The program stopped on a division fault: ${reply.message.replace(/^division fault /, "")}.`, true];
    case "step_limit": return [`The program ran ${reply.max_steps} instructions, the step limit, without finishing.${cut}`, true];
    case "compile_error": return ["The listing holds a compile error, so there is nothing to run.", true];
    case "assembler_failure": return [`The assembler refused the listing: ${reply.message}.`, true];
    default: return [`${reply.outcome}: ${reply.message}`, true];
  }
}

function valueRows(values) {
  return Object.keys(values).sort().map((name) => {
    const row = element("tr");
    row.dataset.name = name;
    row.append(element("td", name), element("td", wordText(values[name])), element("td", hex(values[name]), "hex"));
    return row;
  });
}

// Each variable's word where it lies, with its bytes low one first.
function memoryRows(values, written) {
  const { variables, addresses } = state.run.reply;
  return variables.map((name, at) => {
    const word = values[name];
    const row = element("tr");
    row.dataset.name = name;
    if (name === written) row.className = "written";
    const bytes = [word & 0xff, word >> 8].map((byte) => byte.toString(16).toUpperCase().padStart(2, "0")).join(" ");
    row.append(element("td", hex(addresses[at]), "address"), element("td", bytes, "hex"), element("td", name),
      element("td", wordText(word)), element("td", hex(word), "hex"));
    return row;
  });
}

// A run that no longer answers the page stays on view, dimmed and marked,
// with the stepper off, until the next run.
function drawRun() {
  const run = state.run;
  const current = runIsCurrent();
  page.finalValues.replaceChildren(...(run ? valueRows(run.reply.values) : []));
  page.runStale.hidden = !run || current;
  page.results.classList.toggle("stale", !!run && !current);
  if (run && !current && page.runStatus.classList.contains("outcome")) setRunStatus("", false);
  else if (run && current) {
    const [sentence, isError] = outcomeSentence(run.reply);
    const notes = run.reply.notes.map((note) => ` Note: ${note}.`).join("");
    setRunStatus(sentence + notes, isError, "outcome");
  }
  // A listing the assembler refused never ran: there is no machine to show.
  if (run && run.reply.outcome !== "assembler_failure") return drawView();
  drawStepControls(null);
  page.stepLabel.textContent = run ? "The listing did not assemble: there is nothing to step through."
    : "Run the program to step through it.";
  for (const pane of [page.registers, page.flags, page.stack, page.memory]) pane.replaceChildren();
  markNext(0);
}

// Whether the stretch of the trace at hand shows the machine after `view`
// instructions, the changes of the step that led there and the next step.
function windowCovers(window, view) {
  const offset = view - window.first;
  return (offset > 0 || view === 0) && offset <= window.steps.length && (offset < window.steps.length || !window.cut);
}

// The machine after `view` instructions, rebuilt from the start of the
// stretch that holds it: the stack from the words the steps carry.
function machineAfter(view) {
  const window = state.run.window;
  const registers = { ...window.start.registers };
  const values = { ...window.start.values };
  const memory = new Map();
  window.start.stack.forEach((word, at) => memory.set(registers.SP + 2 * at, word));
  let before = registers;
  const steps = window.steps.slice(0, view - window.first);
  for (const step of steps) {
    before = { ...registers };
    Object.assign(registers, step.registers);
    step.stack.forEach((word, at) => memory.set(registers.SP + 2 * at, word));
    if (step.written) values[step.written] = step.value;
  }
  const stack = [];
  for (let address = registers.SP; address < STACK_TOP && stack.length < STACK_SHOWN; address += 2)
    stack.push([address, memory.get(address) ?? 0]);
  const last = steps.at(-1);
  return { registers, before, changed: last ? last.registers : {}, stack, values, written: last?.written ?? null };
}

// The stepper's panes, each drawn from the machine after `state.view` steps.
function drawView() {
  const run = state.run;
  const machine = machineAfter(state.view);
  const next = run.window.steps[state.view - run.window.first];
  const nextSource = next ? state.sourceOf[next.line] || 0 : 0;
  const current = runIsCurrent();
  drawStepControls(current ? run : null);
  drawStepLabel(run, next, nextSource);
  drawRegisters(machine);
  drawFlags(machine);
  drawStack(machine.stack);
  page.memory.replaceChildren(...memoryRows(machine.values, machine.written));
  if (current) markNext(next ? next.line : 0, nextSource, run.faulted && state.view === run.views);
  else markNext(0);
}

// Without a current run every control of the stepper is off.
function drawStepControls(run) {
  page.slider.max = run ? run.views : 0;
  page.slider.value = run ? state.view : 0;
  for (const control of [page.slider, page.toBreak, page.toHere]) control.disabled = !run || run.views === 0;
  page.stepBack.disabled = !run || state.view === 0;
  page.stepNext.disabled = !run || state.view === run.views;
}

function drawStepLabel(run, next, nextSource) {
  const done = state.view === 0 ? "Before the first instruction" : `After ${state.view} of ${run.reply.steps} instructions`;
  let ahead = "";
  if (next && run.faulted && state.view === run.views)
    ahead = `; next, listing line ${next.line}${nextSource ? ` (source line ${nextSource})` : ""}, is the division that faults: ${run.reply.message}`;
  else if (next) ahead = `; next: listing line ${next.line}${nextSource ? `, source line ${nextSource}` : ""}`;
  else ahead = run.reply.outcome === "step_limit" ? "; the step limit ends the run here" : "; the program has ended";
  page.stepLabel.textContent = done + ahead + "." + (state.windowProblem ? ` ${state.windowProblem}` : "");
}

// A register the last step changed is marked.
function drawRegisters({ registers, changed }) {
  page.registers.replaceChildren(...REGISTERS.map(([name, kind]) => {
    const value = registers[name];
    const row = element("tr");
    if (name in changed) row.className = "changed";
    row.append(element("td", name), element("td", kind === "word" ? wordText(value) : String(value)),
      element("td", hex(value), "hex"));
    return row;
  }));
}

function drawFlags({ registers, before }) {
  page.flags.replaceChildren(...FLAGS.map(([name, bit, meaning]) => {
    const set = (registers.FLAGS >> bit) & 1;
    const chip = element("span", `${name} ${set}`, set ? "flag set" : "flag");
    if (set !== ((before.FLAGS >> bit) & 1)) chip.classList.add("changed");
    chip.title = `${meaning} flag`;
    chip.dataset.flag = name;
    return chip;
  }));
}

function drawStack(stack) {
  page.stack.replaceChildren(...(stack.length === 0 ? [element("li", "(empty)", "empty")] : stack.map(([address, word], at) => {
    const item = element("li", `${hex(address)}: ${wordText(word)} `);
    item.append(element("span", hex(word), "hex"));
    if (at === 0) {
      item.className = "top";
      item.append(element("span", " ← top (SP)", "top-mark"));
    }
    return item;
  })));
}

function markNext(listingLine, sourceLine, faults) {
  sourceEditor.setNext(listingLine ? sourceLine : 0);
  listingView.setNext(listingLine, !!faults);
  if (listingLine && page.listing.offsetParent !== null) listingView.scrollTo(listingLine, false);
}

// Fetches the stretch of the trace from `first` on: the server runs the
// program silently up to there. False when it failed or a newer move came.
async function fetchWindow(first, action) {
  const run = state.run;
  page.stepLabel.textContent = `Fetching the steps from ${first + 1} on…`;
  const answer = await postJson(RUN_PATH, { listing: run.listing, inputs: run.inputs, first_step: first });
  if (action !== state.stepAction || state.run !== run) return false;
  if (answer.ok && (answer.reply.steps !== run.reply.steps || answer.reply.first_step !== first || !Array.isArray(answer.reply.trace)))
    Object.assign(answer, { ok: false, message: "the server's reply does not answer this run" });
  if (!answer.ok) {
    state.target = state.view;
    state.windowProblem = `The steps from ${first + 1} on could not be fetched: ${answer.message}.`;
    drawView();
    return false;
  }
  state.windowProblem = "";
  run.window = windowOf(answer.reply);
  return true;
}

// Brings a stretch of the trace that shows `view`: one that ends there on
// a move back, one that starts there otherwise.
async function reach(view, action) {
  const run = state.run;
  const starts = view < run.window.first ? [view - Math.floor(run.reply.trace_limit / 2), view - 1] : [view - 1];
  for (const first of starts) {
    if (windowCovers(run.window, view)) return true;
    if (!await fetchWindow(Math.max(first, 0), action)) return false;
  }
  return windowCovers(run.window, view);
}

async function showView(view, action = ++state.stepAction) {
  if (!runIsCurrent()) return;
  view = Math.min(Math.max(view, 0), state.run.views);
  state.target = view;
  if (!await reach(view, action)) return;
  state.view = view;
  drawView();
}

// A move counts from the view asked for last, so that no press is lost
// while steps are fetched.
const moveView = (by) => showView(state.target + by);

// Steps on until the next instruction is one of `lines`, or to the end,
// through as many stretches of the trace as it takes.
async function runUntil(lines) {
  const run = state.run;
  if (!runIsCurrent() || lines.size === 0) return;
  const action = ++state.stepAction;
  let view = state.view + 1;
  for (;;) {
    const window = run.window;
    const end = Math.min(window.first + window.steps.length, run.views);
    while (view < end && !lines.has(window.steps[view - window.first].line)) ++view;
    if (view < end || view >= run.views) break;
    if (!await fetchWindow(view - 1, action) || run.window.steps.length < 2) return;
  }
  showView(view, action);
}

// An instruction line is indented and no comment; a label, a comment, a
// blank or the error report makes no code, and is never the next step.
const makesCode = (text) => text.startsWith("\t") && !text.startsWith("\t;");

// A breakpoint asked for on a line that makes no code stands on the next
// instruction, as a debugger places it; with none after it, there is none.
function toggleBreakpoint(line) {
  const lines = state.compiled ? listingLines(state.compiled.listing) : [];
  let target = line;
  while (target <= lines.length && !makesCode(lines[target - 1])) ++target;
  if (target > lines.length) {
    page.breakpointNote.textContent = `Listing line ${line} has no instruction after it: a breakpoint there would never be met.`;
    page.breakpointNote.hidden = false;
    return;
  }
  if (state.breakpoints.has(target)) state.breakpoints.delete(target);
  else state.breakpoints.add(target);
  listingView.setBreakpoints(state.breakpoints);
  page.breakpointNote.textContent = target === line ? ""
    : `Listing line ${line} makes no code: its breakpoint stands on line ${target}, the next instruction.`;
  page.breakpointNote.hidden = target === line;
}

function pickLine(line) {
  state.picked = line;
  listingView.setPicked(line);
}

function onListingClick(event) {
  const div = event.target.closest(".line");
  if (!div) return;
  const line = Number(div.dataset.line);
  focusListingLine(line, false);
  if (event.target.closest(".number")) toggleBreakpoint(line);
  else pickLine(line);
}

// One listing line at a time takes the keyboard's focus.
function focusListingLine(line, moveFocus) {
  const count = listingView.lineCount();
  if (count === 0) return;
  state.focusLine = Math.min(Math.max(line, 1), count);
  listingView.setFocusLine(state.focusLine);
  if (moveFocus) listingView.focusLine(state.focusLine);
}

function onListingKey(event) {
  const div = event.target.closest(".line");
  if (!div || event.ctrlKey || event.altKey || event.metaKey) return;
  const line = Number(div.dataset.line);
  const screen = Math.max(1, Math.floor(page.listing.clientHeight / div.offsetHeight) - 1);
  const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: screen, PageUp: -screen, Home: -Infinity, End: Infinity };
  if (event.key in moves) focusListingLine(line + moves[event.key], true);
  else if (event.key === "b" || event.key === "B" || event.key === " ") toggleBreakpoint(line);
  else if (event.key === "Enter") pickLine(line);
  else return;
  event.preventDefault();
}

function onStepperKey(event) {
  if (event.target === page.slider) return;  // the slider steps by itself
  const moves = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };
  if (event.key in moves) moveView(moves[event.key]);
  else if (event.key === "Home") moveView(-Infinity);
  else if (event.key === "End") moveView(Infinity);
  else return;
  event.preventDefault();
}

function showPane(id) {
  for (const button of page.tabs.querySelectorAll("button")) button.setAttribute("aria-pressed", String(button.dataset.pane === id));
  for (const pane of document.querySelectorAll(".pane")) pane.classList.toggle("shown", pane.id === id);
  showListingTarget();
}

// The grammar is written once, as text; shown, each token is kept whole and
// each rule wraps under its own first line. The text stays with it, for the
// compile stepper's rules.
function layOutGrammar() {
  page.grammar.dataset.text = page.grammar.textContent;
  const rules = page.grammar.textContent.split("\n").map((line) => {
    const rule = element("div", undefined, "rule");
    const [, name, body] = /^(\w*)\s*(?:=\s*)?(.*)$/.exec(line.trim());
    if (name) rule.append(element("span", `${name} =`, "rule-name"), " ");
    else rule.className = "rule alternative";
    const tokens = (name ? body : line.trim()).split(/\s+/);
    tokens.forEach((token, at) => rule.append(...(at ? [" "] : []), element("span", token, "token")));
    return rule;
  });
  page.grammar.replaceChildren(...rules);
}

// The server is probed until it answers again; then what failed is asked again.
function serverAnswered(answered) {
  if (answered === !state.serverDown) return;
  state.serverDown = !answered;
  page.serverDown.hidden = answered;
  clearTimeout(state.serverProbe);
  if (!answered) state.serverProbe = setTimeout(probeServer, SERVER_PROBE_MS);
  else {
    if (!state.examplesLoaded) loadExamples();
    if (state.compileFailure && !state.compileDue) compile();
  }
}

async function probeServer() {
  const response = await fetch("favicon.svg", { cache: "no-store" }).catch(() => null);
  if (response) serverAnswered(true);
  else state.serverProbe = setTimeout(probeServer, SERVER_PROBE_MS);
}

// The share link keeps the program in the fragment, which no request carries.
function shareLink() {
  const fields = new URLSearchParams({ compiler: page.compiler.value, source: sourceEditor.text(), inputs: page.inputs.value });
  history.replaceState(null, "", `#${fields}`);
  page.shareLink.value = location.href;
  page.shareLink.hidden = false;
  page.shareLink.select();
  navigator.clipboard?.writeText(location.href).catch(() => {});
}

// An edit makes a shown link stale: it goes, and so does the fragment.
function forgetShareLink() {
  if (page.shareLink.hidden) return;
  page.shareLink.hidden = true;
  history.replaceState(null, "", location.pathname);
}

function restoreFromLink() {
  const fields = new URLSearchParams(location.hash.slice(1));
  if (!fields.has("source")) return false;
  putProgram({ compiler: fields.get("compiler"), source: fields.get("source"), inputs: fields.get("inputs") || "" });
  return true;
}

function putProgram({ compiler, source, inputs }) {
  if ([...page.compiler.options].some((option) => option.value === compiler)) page.compiler.value = compiler;
  sourceEditor.setText(source);
  page.inputs.value = inputs;
}

async function loadExamples() {
  const response = await fetch("examples.json").catch(() => null);
  serverAnswered(response !== null);
  const examples = response && response.ok ? await response.json().catch(() => null) : null;
  if (state.examplesLoaded) return;
  page.examples.querySelector(".failed")?.remove();
  if (!Array.isArray(examples)) {
    const option = element("option", "(the examples could not be loaded)", "failed");
    option.disabled = true;
    page.examples.append(option);
    return;
  }
  state.examplesLoaded = true;
  for (const example of examples) {
    const option = element("option", `${example.name} (${example.compiler})`);
    option.value = example.name;
    option.example = example;
    page.examples.append(option);
  }
}

function chooseExample() {
  const example = page.examples.selectedOptions[0].example;
  if (!example) return;
  page.compiler.value = example.compiler;
  sourceEditor.setText(example.source);
  page.inputs.value = example.inputs;
  drawSource();
  drawRun();
  compile();
}

page.inputs.addEventListener("input", forgetShareLink);
for (const field of [page.compiler, page.examples]) field.addEventListener("change", forgetShareLink);
page.editor.addEventListener("mousemove", (event) => highlight(sourceEditor.lineAt(event.clientX, event.clientY)));
// A tap or click keeps its line lit once the pointer has gone, as a touch
// screen has no hover.
page.editor.addEventListener("mouseleave", () => highlight(state.tapped));
page.listing.addEventListener("mouseover", (event) => highlight(Number(event.target.closest(".line")?.dataset.source) || 0));
page.listing.addEventListener("click", onListingClick);
page.listing.addEventListener("keydown", onListingKey);
// A focused listing line lights up its source line, as hovering does.
page.listing.addEventListener("focusin", (event) => highlight(Number(event.target.closest(".line")?.dataset.source) || 0));
page.compiler.addEventListener("change", () => {
  drawSource();
  drawRun();
  compile();
});
page.errorMessage.addEventListener("click", goToError);
page.languageButton.addEventListener("click", () => page.language.showModal());
page.languageClose.addEventListener("click", () => page.language.close());
page.examples.addEventListener("change", chooseExample);
page.share.addEventListener("click", shareLink);
page.tabs.addEventListener("click", (event) => event.target.dataset.pane && showPane(event.target.dataset.pane));
page.runButton.addEventListener("click", run);
page.comButton.addEventListener("click", downloadCom);
page.inputs.addEventListener("input", () => {
  showInputProblem("");
  drawRun();
});
page.codeToggle.addEventListener("click", toggleCode);
page.stepBack.addEventListener("click", () => moveView(-1));
page.stepNext.addEventListener("click", () => moveView(1));
page.toBreak.addEventListener("click", () => runUntil(state.breakpoints));
page.toHere.addEventListener("click", () => runUntil(new Set(state.picked ? [state.picked] : [])));
page.stepper.addEventListener("keydown", onStepperKey);
// A drag fetches no steps on its way: those not at hand come once it is let go.
page.slider.addEventListener("input", () => {
  const view = Number(page.slider.value);
  if (windowCovers(state.run.window, view)) showView(view);
  else page.stepLabel.textContent = `Step ${view}: let go of the slider to fetch it.`;
});
page.slider.addEventListener("change", () => showView(Number(page.slider.value)));
document.addEventListener("keydown", (event) => {
  if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    run();
  }
});
window.addEventListener("hashchange", () => restoreFromLink() && (drawSource(), drawRun(), compile()));
// onepass.load: a program put in as a share link puts it.
window.addEventListener("onepass-load", (event) => {
  putProgram(event.detail);
  drawSource();
  drawRun();
  compile();
});

if (!restoreFromLink()) {
  sourceEditor.setText("PROGRAM Countdown;\nBEGIN\n  steps := 0;\n  WHILE n DO\n  BEGIN\n    n := n - 1;\n    steps := steps + 1;\n  END;\nEND.\n");
  page.inputs.value = "N=3";
}
layOutGrammar();
drawSource();
drawRun();
compile();
loadExamples();
