"use strict";

// The page keeps the last compile reply and the last run's trace; every
// view is drawn again from them.

const page = {
  compiler: document.getElementById("compiler"),
  examples: document.getElementById("examples"),
  source: document.getElementById("source"),
  gutter: document.getElementById("gutter"),
  bands: document.getElementById("source-bands"),
  errorMessage: document.getElementById("error-message"),
  listing: document.getElementById("listing"),
  compileStatus: document.getElementById("compile-status"),
  inputs: document.getElementById("inputs"),
  runButton: document.getElementById("run-button"),
  runStatus: document.getElementById("run-status"),
  finalValues: document.querySelector("#final-values tbody"),
  stepBack: document.getElementById("step-back"),
  stepNext: document.getElementById("step-next"),
  slider: document.getElementById("step-slider"),
  stepLabel: document.getElementById("step-label"),
  registers: document.querySelector("#registers tbody"),
  stack: document.getElementById("stack"),
  stepValues: document.querySelector("#step-values tbody"),
};

const state = {
  compiled: null,        // the last compile reply
  sourceOf: [],          // listing line (1-based) -> source line, or 0
  run: null,             // the last run reply
  inputs: {},
  step: 0,
};

const COMPILE_DELAY_MS = 300;
const BUSY_RETRY_MS = 1000;
const RUN_STEPS = 100000;
let compileTimer = 0;
let compileSequence = 0;

async function postJson(path, body) {
  const response = await fetch(path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  const reply = await response.json().catch(() => ({ message: response.statusText }));
  return { ok: response.ok, status: response.status, reply };
}

function hex(word) {
  return word.toString(16).toUpperCase().padStart(4, "0") + "h";
}

function signed(word) {
  return word > 32767 ? word - 65536 : word;
}

function wordText(word) {
  return `${hex(word)} ${signed(word)}`;
}

function listingLines(listing) {
  const lines = listing.split("\r\n");
  if (lines[lines.length - 1] === "") lines.pop();
  return lines;
}

// Source side: line numbers, and the band layer under the textarea.
function drawSource() {
  const lines = page.source.value.split("\n");
  const compiled = state.compiled;
  page.gutter.replaceChildren(...lines.map((_, at) => lineDiv(String(at + 1))));
  page.bands.replaceChildren(...lines.map((text, at) => {
    const div = lineDiv(text + " ");
    div.dataset.source = at + 1;
    const entry = compiled && compiled.map[at];
    if (entry && entry.count > 0) div.classList.add(`band${at % 6}`);
    return div;
  }));
  const stopped = compiled && compiled.stopped_at;
  if (stopped && page.bands.children[stopped.line - 1]) markError(page.bands.children[stopped.line - 1], stopped);
  syncScroll();
}

function lineDiv(text) {
  const div = document.createElement("div");
  div.textContent = text;
  return div;
}

// The mark sits on the last character the compiler read before it stopped.
function markError(div, stopped) {
  const text = div.textContent;
  const at = Math.max(stopped.column - 1, 0);
  const mark = document.createElement("span");
  mark.className = "error-mark";
  mark.textContent = text.slice(at, at + 1) || " ";
  div.replaceChildren(text.slice(0, at), mark, text.slice(at + 1));
  div.classList.add("error-line");
}

function drawListing() {
  const compiled = state.compiled;
  state.sourceOf = [0];
  for (const entry of compiled.map)
    for (let line = entry.first; line < entry.first + entry.count; ++line) state.sourceOf[line] = entry.source_line;
  page.listing.replaceChildren(...listingLines(compiled.listing).map((text, at) => {
    const div = lineDiv(text);
    div.setAttribute("role", "listitem");
    const source = state.sourceOf[at + 1] || 0;
    div.dataset.source = source;
    if (source) div.classList.add(`band${(source - 1) % 6}`);
    else if (text !== "" || compiled.error || compiled.stop) div.classList.add("report");
    return div;
  }));
  page.compileStatus.textContent = `${listingLines(compiled.listing).length} lines, ${compiled.compiler_runs} compiler runs`;

  if (compiled.error) {
    const at = compiled.stopped_at;
    page.errorMessage.textContent = `Line ${at.line}, column ${at.column}: ${compiled.error}.`;
  } else if (compiled.stop !== null) {
    page.errorMessage.textContent = `The compiler stopped with run-time error ${compiled.stop} (nesting too deep).`;
  }
  page.errorMessage.hidden = !(compiled.error || compiled.stop !== null);
}

function scheduleCompile() {
  clearTimeout(compileTimer);
  compileTimer = setTimeout(compile, COMPILE_DELAY_MS);
  drawSource();
}

async function compile() {
  const sequence = ++compileSequence;
  page.compileStatus.textContent = "compiling…";
  const { ok, status, reply } = await postJson("/api/compile", { compiler: page.compiler.value, source: page.source.value });
  if (sequence !== compileSequence) return;  // a newer edit is on its way
  if (!ok) {
    page.compileStatus.textContent = reply.message;
    if (status === 503) compileTimer = setTimeout(compile, BUSY_RETRY_MS);
    return;
  }
  state.compiled = reply;
  state.run = null;
  drawListing();
  drawSource();
  drawRun();
}

// Hovering one side lights up the same source line on both.
function highlight(sourceLine) {
  for (const div of document.querySelectorAll(".hot")) div.classList.remove("hot");
  if (!sourceLine) return;
  page.bands.children[sourceLine - 1]?.classList.add("hot");
  for (const div of page.listing.querySelectorAll(`[data-source="${sourceLine}"]`)) div.classList.add("hot");
}

function sourceLineAt(event) {
  const box = page.source.getBoundingClientRect();
  const style = getComputedStyle(page.source);
  const y = event.clientY - box.top - parseFloat(style.paddingTop) + page.source.scrollTop;
  const line = Math.floor(y / parseFloat(style.lineHeight)) + 1;
  return line >= 1 && line <= page.source.value.split("\n").length ? line : 0;
}

function syncScroll() {
  page.bands.scrollTop = page.source.scrollTop;
  page.bands.scrollLeft = page.source.scrollLeft;
  page.gutter.scrollTop = page.source.scrollTop;
}

function readInputs() {
  const inputs = {};
  const lines = page.inputs.value.split("\n");
  for (let at = 0; at < lines.length; ++at) {
    if (lines[at].trim() === "") continue;
    const match = /^\s*([A-Za-z]+)\s*=\s*(-?\d+)\s*$/.exec(lines[at]);
    if (!match) throw new Error(`input line ${at + 1}: write NAME=value`);
    inputs[match[1].toUpperCase()] = Number(match[2]);
  }
  return inputs;
}

async function run() {
  if (!state.compiled) return;
  let inputs;
  try {
    inputs = readInputs();
  } catch (problem) {
    page.runStatus.textContent = problem.message;
    return;
  }
  page.runStatus.textContent = "running…";
  const { ok, reply } = await postJson("/api/run", { listing: state.compiled.listing, inputs, max_steps: RUN_STEPS });
  if (!ok) {
    page.runStatus.textContent = reply.message;
    return;
  }
  state.run = reply;
  state.inputs = inputs;
  state.step = 0;
  drawRun();
}

function valueRows(values, written) {
  return Object.keys(values).sort().map((name) => {
    const row = document.createElement("tr");
    row.dataset.name = name;
    if (name === written) row.className = "written";
    row.append(cell(name), cell(wordText(values[name])));
    return row;
  });
}

function cell(text) {
  const td = document.createElement("td");
  td.textContent = text;
  return td;
}

function drawRun() {
  const result = state.run;
  page.finalValues.replaceChildren(...(result ? valueRows(result.values) : []));
  const steps = result ? result.trace.length : 0;
  page.slider.max = Math.max(steps - 1, 0);
  page.slider.disabled = steps === 0;
  if (!result) {
    page.runStatus.textContent = "";
    page.stepLabel.textContent = "Run the program to step through it.";
    page.registers.replaceChildren();
    page.stack.replaceChildren();
    page.stepValues.replaceChildren();
    markCurrent(0);
    return;
  }
  const cut = result.trace_cut ? ` (the trace keeps the first ${result.trace_limit} steps)` : "";
  page.runStatus.textContent = `${result.outcome}${result.message ? ": " + result.message : ""}${cut}`;
  drawStep();
}

// A step shows the machine as its instruction left it; the variables are
// the inputs with every write up to and including this step.
function valuesAfter(step) {
  const values = { ...state.inputs };
  for (const done of state.run.trace.slice(0, step + 1))
    if (done.written) values[done.written] = done.value;
  return values;
}

function drawStep() {
  const trace = state.run.trace;
  if (trace.length === 0) {
    page.stepLabel.textContent = "No steps were traced.";
    return;
  }
  state.step = Math.min(Math.max(state.step, 0), trace.length - 1);
  const step = trace[state.step];
  page.slider.value = state.step;
  page.stepBack.disabled = state.step === 0;
  page.stepNext.disabled = state.step === trace.length - 1;
  const source = state.sourceOf[step.line] || 0;
  page.stepLabel.textContent =
    `Step ${state.step + 1} of ${trace.length}: after listing line ${step.line}` + (source ? `, source line ${source}` : "");
  page.registers.replaceChildren(...["ax", "bx", "dx", "sp"].map((name) => {
    const row = document.createElement("tr");
    row.append(cell(name.toUpperCase()), cell(wordText(step[name])));
    return row;
  }));
  page.stack.replaceChildren(...step.stack.map((word, at) => {
    const item = document.createElement("li");
    item.textContent = `${hex(step.sp + 2 * at)}: ${wordText(word)}`;
    return item;
  }));
  page.stepValues.replaceChildren(...valueRows(valuesAfter(state.step), step.written));
  markCurrent(step.line, source);
}

function markCurrent(listingLine, sourceLine) {
  for (const div of document.querySelectorAll(".current")) div.classList.remove("current");
  const line = page.listing.children[listingLine - 1];
  if (!line) return;
  line.classList.add("current");
  line.scrollIntoView({ block: "nearest" });
  page.bands.children[sourceLine - 1]?.classList.add("current");
}

function moveStep(by) {
  if (!state.run) return;
  state.step += by;
  drawStep();
}

async function loadExamples() {
  const response = await fetch("/api/examples");
  const examples = await response.json();
  for (const example of examples) {
    const option = document.createElement("option");
    option.value = example.name;
    option.textContent = `${example.name} (${example.compiler})`;
    option.example = example;
    page.examples.append(option);
  }
}

function chooseExample() {
  const example = page.examples.selectedOptions[0].example;
  if (!example) return;
  page.compiler.value = example.compiler;
  page.source.value = example.source;
  page.inputs.value = example.inputs;
  clearTimeout(compileTimer);
  drawSource();
  compile();
}

page.source.addEventListener("input", scheduleCompile);
page.source.addEventListener("scroll", syncScroll);
page.source.addEventListener("mousemove", (event) => highlight(sourceLineAt(event)));
page.source.addEventListener("mouseleave", () => highlight(0));
page.listing.addEventListener("mouseover", (event) => highlight(Number(event.target.dataset?.source) || 0));
page.listing.addEventListener("mouseleave", () => highlight(0));
page.compiler.addEventListener("change", compile);
page.examples.addEventListener("change", chooseExample);
page.runButton.addEventListener("click", run);
page.stepBack.addEventListener("click", () => moveStep(-1));
page.stepNext.addEventListener("click", () => moveStep(1));
page.slider.addEventListener("input", () => {
  state.step = Number(page.slider.value);
  if (state.run) drawStep();
});

page.source.value = "PROGRAM Countdown;\nBEGIN\n  steps := 0;\n  WHILE n DO\n  BEGIN\n    n := n - 1;\n    steps := steps + 1;\n  END;\nEND.\n";
page.inputs.value = "N=3";
drawSource();
compile();
loadExamples();
