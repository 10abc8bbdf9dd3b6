// The page as a learner meets it, at desktop and phone sizes: no WCAG 2.1
// AA rule broken (by axe-core), one note for
// many assembler words, a breakpoint on a label, the inputs a pasted program
// has no variable for, compile steps of a source since edited, a server that
// stops and starts again, and the layout of the run and compile steppers.
// Exit status 77 tells CTest the test was skipped (no chromium, or npm ci
// not run).

import { mkdtempSync, readFileSync, rmSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

import {
  accessibilityViolations, compiled, launchChromium, press, puppeteerAndChromium, reveal, selectSource, setFieldText, setSource,
  startPlayground, waitForListing,
} from "./browser_session.mjs";

const TEST_LIMIT_MS = 150_000;
// The first compile after a load starts the page's worker and compiles its
// WebAssembly, which a loaded two-core machine can take seconds over.
const COMPILE_WAIT_MS = 30_000;
const { SCREENSHOT_DIR, EXAMPLES_DIR } = process.env;

const countdown = readFileSync(path.join(EXAMPLES_DIR, "countdown.pas"), "latin1");

// The one server of the test, which it stops and starts again on its port.
const playground = { server: null, ended: null, port: 0 };

async function startServer() {
  const { server, address } = startPlayground(playground.port);
  playground.server = server;
  playground.ended = new Promise((resolve) => server.on("exit", (code, signal) => resolve({ code, signal })));
  const url = await address;
  playground.port = Number(new URL(url).port);
  return url;
}

async function stopServer() {
  playground.server.kill("SIGTERM");
  // In the sanitizer build a leak or an error shows only here.
  assert.deepEqual(await playground.ended, { code: 0, signal: null }, "the playground did not stop cleanly");
}

const textOf = (page, selector) => page.$eval(selector, (node) => node.textContent);
const texts = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((node) => node.textContent));
const isHidden = (page, selector) => page.$eval(selector, (node) => node.hidden);
const isDisabled = (page, selector) => page.$eval(selector, (node) => node.disabled);

async function waitUntil(page, what, test, argument, timeout = 10_000) {
  try {
    await page.waitForFunction(test, { timeout, polling: 100 }, argument);
  } catch (failure) {
    throw new Error(`never: ${what}`, { cause: failure });
  }
}

async function compileThis(page, compiler, source) {
  await page.select("#compiler", compiler);
  await setSource(page, source);
  const expected = compiled(compiler, source);
  await waitForListing(page, expected, COMPILE_WAIT_MS);
}

async function runIt(page) {
  await press(page, "#run-button");
  await waitUntil(page, "the run's outcome", () => /^The (program|run|listing|assembler)/.test(document.getElementById("run-status").textContent));
  return textOf(page, "#run-status");
}

// The status says how many steps once they are in; closed, it says nothing.
async function startCompileSteps(page) {
  await press(page, "#compile-steps-button");
  await waitUntil(page, "the compile steps", () => /^\d+ steps, /.test(document.getElementById("compile-steps-status").textContent)
    && !document.getElementById("compile-stepper").hidden);
}

async function shoot(page, name, size) {
  await page.screenshot({ path: path.join(SCREENSHOT_DIR, `learner-${size}-${name}.png`) });
}

// A program full of names the assembler also knows: one note names them all.
async function checkOneNote(page, { size }) {
  const names = ["si", "ah", "cx", "word", "ptr", "times"];
  await compileThis(page, "progcomp", `BEGIN\n${names.map((name, at) => `  ${name} := ${at};`).join("\n")}\nEND.\n`);
  await setFieldText(page, "#inputs", "");
  const said = await runIt(page);
  assert.equal(said, "The program finished after 14 instructions. Note: variables AH, CX, PTR, SI, TIMES and WORD run as "
    + "variables, but an assembler given the listing as written would read them as registers or keywords.");
  await shoot(page, "one-note", size);
}

// A breakpoint asked for on a label stands on the label's next instruction,
// where the run stops.
async function checkBreakpointOnALabel(page, { size }) {
  await compileThis(page, "progcomp", countdown);
  await setFieldText(page, "#inputs", "N=2");
  assert.match(await runIt(page), /^The program finished/);
  const lines = await texts(page, "#listing .text");
  const label = lines.indexOf("L0:") + 1;
  assert.ok(label > 0, "no label L0");
  await press(page, `#listing .line[data-line="${label}"] .number`);
  assert.deepEqual(await texts(page, "#listing .breakpoint .text"), [lines[label]]);
  assert.equal(await textOf(page, "#breakpoint-note"),
    `Listing line ${label} makes no code: its breakpoint stands on line ${label + 1}, the next instruction.`);
  await press(page, "#run-to-break");
  assert.match(await textOf(page, "#step-label"), new RegExp(`; next: listing line ${label + 1}, source line \\d+\\.$`));
  assert.deepEqual(await texts(page, "#listing .next.breakpoint .text"), [lines[label]]);
  await shoot(page, "label-breakpoint", size);
  // Asked for again on the label, it goes.
  await press(page, `#listing .line[data-line="${label}"] .number`);
  assert.deepEqual(await texts(page, "#listing .breakpoint"), []);

  // A label with no instruction after it (the error report follows) takes none, and says why.
  await compileThis(page, "progcomp", "BEGIN\n WHILE x DO ;\n y := ;\nEND.\n");
  const last = (await texts(page, "#listing .text")).lastIndexOf("L1:") + 1;
  await press(page, `#listing .line[data-line="${last}"] .number`);
  assert.deepEqual(await texts(page, "#listing .breakpoint"), []);
  assert.equal(await textOf(page, "#breakpoint-note"),
    `Listing line ${last} has no instruction after it: a breakpoint there would never be met.`);
}

// The example's N stays in the inputs when another program is pasted: the
// run goes on without it, and says it is unused.
async function checkLeftOverInputs(page, { size }) {
  await page.select("#examples", "countdown.pas");
  await waitUntil(page, "the example's inputs", () => document.getElementById("inputs").value === "N=5");
  await compileThis(page, "progcomp", "BEGIN\n  x := 2;\n  y := x * 3;\nEND.\n");
  assert.match(await runIt(page), /^The program finished/);
  assert.deepEqual(await texts(page, "#final-values td:first-child"), ["X", "Y"]);
  assert.equal(await textOf(page, "#input-problem"), "Not used: N is not a variable of the listing.");
  await setFieldText(page, "#inputs", "N=5\nx=1\nM=2");
  assert.match(await runIt(page), /^The program finished/);
  assert.equal(await textOf(page, "#input-problem"), "Not used: N and M are not variables of the listing.");
  await shoot(page, "unused-inputs", size);
  // A value out of range is still refused.
  await setFieldText(page, "#inputs", "N=70000");
  await press(page, "#run-button");
  await waitUntil(page, "the refusal", () => document.getElementById("run-status").textContent === "Not run: see the inputs.");
  assert.equal(await textOf(page, "#input-problem"), "N: a value from -32768 to 65535");
}

// Compile steps answer the source they were taken from: an edit marks
// them out of date and turns their controls off; undone, they are back.
async function checkCompileStepsGoStale(page, { size }) {
  const source = "x := (a + 1) * b";
  await compileThis(page, "spacedcomp", source);
  await startCompileSteps(page);
  const controls = ["#compile-step-back", "#compile-step-next", "#compile-step-slider", "#compile-next-line"];
  const shown = async () => ({
    note: !(await isHidden(page, "#compile-stale")),
    dimmed: await page.$eval("#compile-stepper", (node) => node.classList.contains("stale")),
    off: await Promise.all(controls.map((control) => isDisabled(page, control))),
  });
  assert.deepEqual(await shown(), { note: false, dimmed: false, off: [false, false, false, false] });
  await setSource(page, "x := a");
  assert.deepEqual(await shown(), { note: true, dimmed: true, off: [true, true, true, true] });
  await reveal(page, "#compile-stepper");
  await shoot(page, "compile-stale", size);
  await setSource(page, source);
  assert.deepEqual(await shown(), { note: false, dimmed: false, off: [false, false, false, false] });
  await page.select("#compiler", "barecomp");
  assert.equal((await shown()).note, true);
  await page.select("#compiler", "spacedcomp");
  await press(page, "#compile-steps-close");
}

// The page compiles and runs by itself: a server that stops leaves it at
// work, with no banner and no refusal, and so does one started again.
async function checkServerGoneAndBack(page, { size }) {
  await compileThis(page, "progcomp", countdown);
  await setFieldText(page, "#inputs", "N=1");
  assert.match(await runIt(page), /^The program finished/);
  await stopServer();
  await compileThis(page, "progcomp", countdown.replace("steps := 0", "steps := 1"));
  assert.match(await runIt(page), /^The program finished/);
  await new Promise((resolve) => setTimeout(resolve, 4_000));
  assert.equal(await isHidden(page, "#server-down"), true);
  assert.doesNotMatch(await textOf(page, "#run-status"), /Cannot run/);
  await startServer();
  await shoot(page, "server-back", size);
  assert.match(await runIt(page), /^The program finished/);
}

// At 1280x800, and on a phone's Run tab, the flags and the memory of a
// program of eight variables are reached with the step buttons still in view.
async function checkRunPaneAtItsFold(page, { size }) {
  const eight = "BEGIN\n a := 1; b := 2; c := a + b * 3; d := c - a;\n e := d * 2; f := e / 3; g := f + 1; h := g * g;\nEND.\n";
  await compileThis(page, "progcomp", eight);
  await setFieldText(page, "#inputs", "");
  assert.match(await runIt(page), /^The program finished/);
  // Mid-expression, with words on the stack.
  for (let times = 0; times < 9; ++times) await press(page, "#step-next");
  assert.ok((await texts(page, "#stack > li")).length >= 2);
  await page.$eval("#memory", (node) => node.scrollIntoView({ block: "end" }));
  const seen = await page.evaluate(() => {
    // Seen: the element itself is what lies at its centre, inside the window.
    const seenAt = (id) => {
      const box = document.getElementById(id).getBoundingClientRect();
      const spot = document.elementFromPoint(box.left + box.width / 2, box.top + Math.min(box.height / 2, 8));
      return box.bottom <= window.innerHeight && !!spot && document.getElementById(id).contains(spot);
    };
    return Object.fromEntries(["step-back", "step-next", "flags", "memory"].map((id) => [id, seenAt(id)]));
  });
  assert.deepEqual(seen, { "step-back": true, "step-next": true, flags: true, memory: true });
  await shoot(page, "run-fold", size);
}

// On a phone with the machine code on, every instruction shows whole.
async function checkMachineCodeOnAPhone(page, { size }) {
  if (size !== "phone") return;
  await compileThis(page, "progcomp", countdown);
  await setFieldText(page, "#inputs", "N=1");
  assert.match(await runIt(page), /^The program finished/);
  await press(page, "#code-toggle");
  const cut = await page.$$eval("#listing .line", (lines) => {
    const right = document.getElementById("listing").getBoundingClientRect().right;
    return lines.map((line) => [line.querySelector(".text"), line.querySelector(".code")])
      .filter(([text]) => text.getBoundingClientRect().right > right)
      .map(([text, code]) => `${code.textContent} ${text.textContent}`);
  });
  assert.deepEqual(cut, []);
  await shoot(page, "machine-code", size);
  await press(page, "#code-toggle");
}

// In the compile stepper the routines of no grammar rule are lesser rows.
async function checkHelpersAreLesserRows(page, { size }) {
  await compileThis(page, "spacedcomp", "x := (a + 1) * b");
  await startCompileSteps(page);
  // Deep in the expression, the scanner at work under the grammar's routines.
  await press(page, "#compile-next-line");
  await page.keyboard.press("ArrowLeft");
  const rows = await page.$$eval("#compile-routines li", (items) => items.map((item) => ({
    routine: item.querySelector(".routine").textContent,
    helper: item.classList.contains("helper"),
    size: parseFloat(getComputedStyle(item).fontSize),
  })));
  const grammar = rows.filter((row) => row.routine.startsWith("compile_"));
  const helpers = rows.filter((row) => !row.routine.startsWith("compile_"));
  assert.ok(grammar.length > 0 && helpers.length > 0, JSON.stringify(rows));
  assert.ok(grammar.every((row) => !row.helper), JSON.stringify(grammar));
  assert.ok(helpers.every((row) => row.helper && row.size < grammar[0].size), JSON.stringify(helpers));
  await reveal(page, "#compile-routines");
  await shoot(page, "compile-helpers", size);
  await press(page, "#compile-steps-close");
}

// A source line longer than the pane is wide is never cut: the pane
// scrolls to its end, where the caret goes with End.
async function checkLongLinesScroll(page, { size }) {
  const long = `  total := ${Array.from({ length: 24 }, (_, at) => `t${"abcdefghijklmnopqrstuvwx"[at]}`).join(" + ")} + last;`;
  const source = `BEGIN\n${long}\nEND.\n`;
  await compileThis(page, "progcomp", source);
  await reveal(page, "#source");
  await page.focus("#source");
  await selectSource(page, source.indexOf(long));
  await page.keyboard.press("End");
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const seen = await page.$eval("#source", (content, text) => {
    const scroller = content.closest(".cm-scroller");
    const pane = scroller.getBoundingClientRect();
    const gutter = scroller.querySelector(".cm-gutters")?.getBoundingClientRect().right ?? pane.left;
    const line = [...content.querySelectorAll(".cm-line")].find((node) => node.textContent === text);
    const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
    let last = null;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) last = node;
    const range = document.createRange();
    range.setStart(last, last.length - 1);
    range.setEnd(last, last.length);
    const box = range.getBoundingClientRect();
    return {
      wider: scroller.scrollWidth > scroller.clientWidth,
      scrolled: scroller.scrollLeft > 0,
      endSeen: box.left >= gutter && box.right <= pane.right && box.width > 0,
      caretAtEnd: content.sourceEditor.selection().from === content.sourceEditor.text().indexOf(text) + text.length,
    };
  }, long);
  assert.deepEqual(seen, { wider: true, scrolled: true, endSeen: true, caretAtEnd: true }, `${size}: the long line's end is out of reach`);
  await shoot(page, "long-line", size);
}

// The README's picture, from one state: the countdown example run with its
// own inputs, its compile stepped to mid-expression, the listing line just
// written.
async function takeReadmePicture(page) {
  await page.select("#examples", "countdown.pas");
  await waitUntil(page, "the example", () => document.getElementById("inputs").value === "N=5");
  await compileThis(page, "progcomp", countdown);
  assert.match(await runIt(page), /^The program finished/);
  await startCompileSteps(page);
  for (let line = 0; line < 11; ++line) await press(page, "#compile-next-line");
  assert.match(await textOf(page, "#compile-listing .just-written"), /PUSH {2}AX$/);
  assert.equal(await textOf(page, "#compile-lookahead"), "-");
  await page.mouse.move(5, 5);
  await page.screenshot({ path: path.join(SCREENSHOT_DIR, "readme-picture.png") });
  await press(page, "#compile-steps-close");
}

// No rule of WCAG 2.1 A or AA broken, by axe-core: with a compile error
// and its hint shown, and with a run stepped and the compile steps open.
async function checkAccessible(page, { size }) {
  await compileThis(page, "progcomp", "PROGRAM Broken;\nBEGIN\n  x := 1 +;\nEND.\n");
  assert.deepEqual(await accessibilityViolations(page), [], `with a compile error at the ${size} size`);
  await compileThis(page, "progcomp", countdown);
  await setFieldText(page, "#inputs", "N=3");
  await runIt(page);
  await press(page, "#step-next");
  await startCompileSteps(page);
  assert.deepEqual(await accessibilityViolations(page), [], `with a run stepped and the compile steps open at the ${size} size`);
  await press(page, "#compile-steps-close");
}

const checks = [checkAccessible, checkOneNote, checkBreakpointOnALabel, checkLeftOverInputs, checkCompileStepsGoStale,
  checkServerGoneAndBack, checkRunPaneAtItsFold, checkMachineCodeOnAPhone, checkHelpersAreLesserRows, checkLongLinesScroll];

async function main() {
  const { puppeteer, chromium } = await puppeteerAndChromium();
  const profile = mkdtempSync(path.join(tmpdir(), "learner-chromium-"));
  let browser;
  try {
    const url = await startServer();
    browser = await launchChromium(puppeteer, chromium, profile);
    const page = await browser.newPage();
    page.setDefaultTimeout(10_000);
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(url, { waitUntil: "networkidle0" });
    await page.waitForSelector('#examples option[value="countdown.pas"]');
    await takeReadmePicture(page);
    for (const [size, viewport] of [["desktop", { width: 1280, height: 800 }],
      ["phone", { width: 390, height: 844, isMobile: true, hasTouch: true }]]) {
      await page.setViewport(viewport);
      await page.waitForSelector('#examples option[value="countdown.pas"]');
      for (const check of checks) {
        writeSync(2, `${size}: ${check.name}\n`);
        await check(page, { size });
      }
    }
    assert.deepEqual(errors, []);
  } finally {
    await browser?.close();
    rmSync(profile, { recursive: true, force: true });
  }
  await stopServer();
  console.log(`passed; screenshots in ${SCREENSHOT_DIR}`);
}

const limit = setTimeout(() => {
  console.error(`the browser test ran past ${TEST_LIMIT_MS} ms`);
  playground.server?.kill("SIGTERM");
  process.exit(1);
}, TEST_LIMIT_MS);
main().then(() => clearTimeout(limit), (failure) => {
  console.error(failure);
  playground.server?.kill("SIGTERM");
  process.exit(1);
});
