// Drives the playground page in headless chromium as a user would: type a
// program, hover, run it with inputs and step through it, meet compile
// errors and a failing server, at desktop and phone sizes. Exit status 77
// tells CTest the test was skipped (no chromium, or npm ci not run).

import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import {
  compiled, holdRequests, launchChromium, press, puppeteerAndChromium, reveal, selectSource, setFieldText, setSource, shownListing,
  sourceLineSpot, sourceLinesWith, sourceText, startPlayground, waitForListing as waitForShownListing,
} from "./browser_session.mjs";

const TEST_LIMIT_MS = 120_000;
// A stretch of a long run is run from its start: under a loaded sanitizer build it can take seconds.
const LONG_WAIT_MS = 30_000;
const { ASMRUN_BIN, SCREENSHOT_DIR, EXAMPLES_DIR } = process.env;

// asmrun's lines for a listing, NAME=unsigned signed.
function asmrunPrints(listing, inputs) {
  const run = spawnSync(ASMRUN_BIN, inputs, { input: Buffer.from(listing, "latin1"), timeout: 10_000 });
  assert.equal(run.status, 0, run.stderr.toString());
  return run.stdout.toString().trimEnd().split("\n");
}

const program = [
  "PROGRAM Loop;",
  "BEGIN",
  "  total := 0;",
  "  WHILE n DO",
  "  BEGIN",
  "    total := total + n;",
  "    n := n - 1;",
  "  END;",
  "END.",
  "",
].join("\n");

async function listingText(page) {
  return page.evaluate(shownListing);
}

// The source emptied, then typed key by key.
async function typeSource(page, text) {
  await setSource(page, "");
  await page.type("#source", text);
}

// The first compile after a load starts the page's worker and compiles its
// WebAssembly, which a loaded two-core machine can take seconds over.
async function waitForListing(page, expected) {
  await waitForShownListing(page, expected, LONG_WAIT_MS);
}

async function waitForText(page, selector, pattern, timeout = 10_000) {
  try {
    await page.waitForFunction((where, source) => new RegExp(source).test(document.querySelector(where)?.textContent ?? ""),
      { timeout }, selector, pattern.source);
  } catch (failure) {
    const shown = await page.$eval(selector, (node) => node.textContent).catch(() => "(nothing)");
    throw new Error(`${selector} never matched ${pattern}: it shows ${JSON.stringify(shown)}`, { cause: failure });
  }
  return page.$eval(selector, (node) => node.textContent);
}

async function hoverSourceLine(page, line) {
  const spot = await sourceLineSpot(page, line);
  await page.mouse.move(spot.x, spot.y);
}

async function focusOn(page, selector) {
  await reveal(page, selector);
  await page.focus(selector);
}

const texts = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((node) => node.textContent));
// A table's rows, each as the texts of its cells.
const rows = (page, selector) => page.$$eval(`${selector} tr`, (trs) => trs.map((tr) => [...tr.cells].map((cell) => cell.textContent)));
const textOf = (page, selector) => page.$eval(selector, (node) => node.textContent);
const register = async (page, name) => (await rows(page, "#registers")).find((row) => row[0] === name);
const sliderAt = async (page) => Number(await page.$eval("#step-slider", (slider) => slider.value));

async function lineNumberOf(page, text) {
  const number = await page.$$eval("#listing .line", (lines, wanted) =>
    Number(lines.find((line) => line.querySelector(".text").textContent === wanted)?.dataset.line ?? 0), text);
  assert.ok(number > 0, `no listing line ${JSON.stringify(text)}`);
  return number;
}

// Clicks a listing line's number (a breakpoint) or its text (picked).
async function clickListingLine(page, text, part) {
  await press(page, `#listing .line[data-line="${await lineNumberOf(page, text)}"] .${part}`);
}

async function compileWith(page, compiler, source, expected) {
  await page.select("#compiler", compiler);
  await setSource(page, source);
  await waitForListing(page, expected ?? compiled(compiler, source));
}

async function runAndWait(page) {
  await press(page, "#run-button");
  return waitForText(page, "#run-status", /^The (program|run|listing|assembler)/);
}

// Requests the test answers itself, to see the page meet a failing server.
let answerRequest = null;
// The addresses of the requests the test has failed, each once for each time.
const aborted = [];
function abort(request) {
  aborted.push(request.url());
  request.abort();
  return true;
}

async function checkTypingAndHover(page) {
  await page.waitForSelector('#examples option[value="gcd.pas"]');
  await page.select("#examples", "gcd.pas");
  await waitForListing(page, compiled("progcomp", readFileSync(path.join(EXAMPLES_DIR, "gcd.pas"), "latin1")));
  assert.equal(await page.$eval("#inputs", (area) => area.value), "A=12\nB=18");

  await typeSource(page, program);
  // The example's name goes with the first edit of its source.
  assert.equal(await page.$eval("#examples", (select) => select.value), "");
  const expected = compiled("progcomp", program);
  assert.match(expected, /\tMOV   AX,4C00h\r\n/);
  await waitForListing(page, expected);
  assert.equal(await listingText(page), expected);
  // The one compiler run is a tooltip, not text.
  assert.doesNotMatch(await textOf(page, "#compile-status"), /runs/);
  assert.match(await page.$eval("#compile-status", (node) => node.title), /^1 compiler run: /);

  await hoverSourceLine(page, 6);
  assert.deepEqual(await texts(page, "#listing .hot .text"),
    ["\tMOV   AX,[TOTAL]", "\tPUSH  AX", "\tMOV   AX,[N]", "\tPOP   BX", "\tADD   AX,BX", "\tMOV   [TOTAL],AX"]);
  assert.deepEqual(await sourceLinesWith(page, "hot"), ["    total := total + n;"]);
  await (await page.$$("#listing .line"))[(await lineNumberOf(page, "\tMOV   [N],AX")) - 1].hover();
  assert.deepEqual(await sourceLinesWith(page, "hot"), ["    n := n - 1;"]);

  // Tab indents inside the source.
  await focusOn(page, "#source");
  await selectSource(page, 0, 0);
  await page.keyboard.press("Tab");
  assert.ok((await sourceText(page)).startsWith("  PROGRAM Loop;"));
  // With lines selected, each of them moves in and none is lost.
  await selectSource(page, 20, 30);
  await page.keyboard.press("Tab");
  assert.ok((await sourceText(page)).startsWith("  PROGRAM Loop;\n  BEGIN\n    total := 0;\n  WHILE"));
  await setSource(page, program);
  await waitForListing(page, expected);
}

async function checkStepper(page) {
  await compileWith(page, "progcomp", program);
  await setFieldText(page, "#inputs", "n=4");
  assert.equal(await runAndWait(page), "The program finished after 76 instructions.");
  assert.deepEqual(await rows(page, "#final-values"), [["N", "0 0", "0000h"], ["TOTAL", "10 10", "000Ah"]]);

  // Before the first instruction: an empty stack, the first instruction
  // marked as the next.
  assert.match(await textOf(page, "#step-label"), /^Before the first instruction; next: listing line 2, source line 3\.$/);
  assert.deepEqual(await texts(page, "#stack > li"), ["(empty)"]);
  assert.deepEqual(await texts(page, "#listing .next .text"), ["\tMOV   AX,0"]);
  assert.deepEqual(await sourceLinesWith(page, "next"), ["  total := 0;"]);

  // Three steps on, the loop's test is next; one more and the flags show
  // why the JNZ is taken: ZF is clear.
  for (let times = 0; times < 4; ++times) await press(page, "#step-next");
  assert.equal(await page.$eval("#step-slider", (slider) => slider.value), "4");
  assert.deepEqual(await texts(page, "#flags .flag"), ["ZF 0", "SF 0", "CF 0", "OF 0", "PF 0", "AF 0", "DF 0", "IF 0", "TF 0"]);
  assert.deepEqual(await texts(page, "#listing .next .text"), ["\tJNZ   L2"]);
  await press(page, "#step-next");
  assert.deepEqual(await texts(page, "#listing .next .text"), ["\tMOV   AX,[TOTAL]"]);
  assert.deepEqual((await rows(page, "#registers"))[0], ["AX", "4 4", "0004h"]);

  // Arrow keys step while the stepper has focus.
  await focusOn(page, "#stepper");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.$eval("#step-slider", (slider) => slider.value), "7");
  assert.deepEqual(await texts(page, "#stack > li"), ["FFFCh: 0 0 0000h ← top (SP)"]);
  assert.deepEqual(await register(page, "SP"), ["SP", "65532", "FFFCh"]);
  await page.keyboard.press("ArrowLeft");
  assert.deepEqual(await texts(page, "#stack > li"), ["(empty)"]);

  // A breakpoint on the store of n: stepping on stops before it.
  await page.keyboard.press("Home");
  await clickListingLine(page, "\tMOV   [N],AX", "number");
  await press(page, "#run-to-break");
  assert.deepEqual(await texts(page, "#listing .next.breakpoint .text"), ["\tMOV   [N],AX"]);
  assert.match(await textOf(page, "#step-label"), /next: listing line \d+, source line 7\.$/);
  const atBreak = Number(await page.$eval("#step-slider", (slider) => slider.value));
  await press(page, "#run-to-break");
  assert.ok(Number(await page.$eval("#step-slider", (slider) => slider.value)) > atBreak);
  assert.deepEqual(await texts(page, "#listing .next .text"), ["\tMOV   [N],AX"]);
  // Run to here: the picked line is next.
  await page.keyboard.press("Home");
  await clickListingLine(page, "\tADD   AX,BX", "text");
  await press(page, "#run-to-here");
  assert.deepEqual(await texts(page, "#listing .next .text"), ["\tADD   AX,BX"]);
  // The POP before it has taken total back off the stack into BX.
  assert.deepEqual(await texts(page, "#stack > li"), ["(empty)"]);
  assert.deepEqual((await rows(page, "#registers")).slice(0, 2), [["AX", "4 4", "0004h"], ["BX", "0 0", "0000h"]]);
}

async function checkRunUsesTheSourceAsItStands(page) {
  // Ctrl+Enter right after an edit runs the new listing, not the old one.
  await setFieldText(page, "#inputs", "");
  await focusOn(page, "#source");
  await setSource(page, "BEGIN\n  total := 7;\nEND.\n");
  await page.keyboard.down("Control");
  await page.keyboard.press("Enter");
  await page.keyboard.up("Control");
  await waitForText(page, "#run-status", /^The program finished/);
  assert.deepEqual(await rows(page, "#final-values"), [["TOTAL", "7 7", "0007h"]]);
}

async function checkErrors(page) {
  // The mark is on the blank barecomp stopped on, with a hint under the message.
  await compileWith(page, "barecomp", "y := x * x - 1");
  assert.equal(await textOf(page, "#error-message"), "Line 1, column 2: ':' Expected.");
  assert.equal(await textOf(page, "#source .error-mark"), " ");
  assert.match(await textOf(page, "#error-hint"), /no blanks/);
  // The BEL byte shows as a marker that says what it is.
  assert.match(await page.$eval("#listing .bel", (node) => node.title), /BEL byte \(7\)/);
  // Run is refused while the listing holds an error, with the reason.
  assert.equal(await page.$eval("#run-button", (button) => button.disabled), true);
  assert.equal(await textOf(page, "#run-status"), "The listing holds a compile error: mend the source to run it.");
  // The last run's values stay, marked out of date.
  assert.deepEqual(await rows(page, "#final-values"), [["TOTAL", "7 7", "0007h"]]);
  assert.equal(await page.$eval("#run-stale", (note) => note.hidden), false);

  await compileWith(page, "spacedcomp", "a = 1");
  assert.equal(await textOf(page, "#source .error-mark"), "=");

  // A period as the last character: the end of the text is marked.
  await compileWith(page, "progcomp", "BEGIN\nEND.");
  assert.equal(await textOf(page, "#error-message"), "At the end of the text (line 2, column 5): Unexpected end of file.");
  assert.equal(await page.$$eval("#source .error-end", (marks) => marks.length), 1);
  assert.match(await textOf(page, "#error-hint"), /reads one character after the final period/);

  // An input that names no variable of the listing is left out, marked unused beside the inputs.
  await compileWith(page, "progcomp", program);
  assert.equal(await page.$eval("#run-button", (button) => button.disabled), false);
  await setFieldText(page, "#inputs", "M=4");
  assert.match(await runAndWait(page), /^The program finished/);
  assert.equal(await textOf(page, "#input-problem"), "Not used: M is not a variable of the listing.");

  // A division fault: a sentence styled as an error, and the stepper on the
  // faulting division.
  await compileWith(page, "spacedcomp", "a := b / c");
  await setFieldText(page, "#inputs", "B=5\nC=0");
  assert.equal(await runAndWait(page), "The program stopped on a division fault: at listing line 7: division by zero.");
  assert.match(await page.$eval("#run-status", (node) => node.className), /failure/);
  assert.deepEqual(await texts(page, "#listing .next.faults .text"), ["\tDIV   BX"]);
  assert.match(await textOf(page, "#step-label"), /is the division that faults/);

  // The step limit is the server's, as the README gives it.
  await compileWith(page, "progcomp", "BEGIN WHILE 1 DO ; END.\n");
  await setFieldText(page, "#inputs", "");
  assert.equal(await runAndWait(page), "The program ran 1000000 instructions, the step limit, without finishing. The stepper goes through all of them, 10000 steps at a time.");
}

// The stepper as a debugger shows it: every register and flag with the
// ones the last step changed marked, the variables' words where they lie,
// and the listing's machine code column beside it.
async function checkDebuggerViews(page, { screenshotDir, size }) {
  const source = "BEGIN\n  total := 0;\n  WHILE n DO\n    n := n - 1;\nEND.\n";
  const listing = compiled("progcomp", source);
  await compileWith(page, "progcomp", source);
  // Before a run of this listing the column has nothing to show, and says why.
  await focusOn(page, "#code-toggle");
  await page.keyboard.press("Enter");
  assert.equal(await page.$eval("#code-toggle", (button) => button.getAttribute("aria-pressed")), "true");
  assert.equal(await page.$eval("#code-note", (note) => note.hidden), false);
  assert.deepEqual([...new Set(await texts(page, "#listing .code"))], [""]);

  await setFieldText(page, "#inputs", "N=3");
  assert.match(await runAndWait(page), /^The program finished/);
  const registerNames = ["AX", "BX", "CX", "DX", "SI", "DI", "BP", "SP", "CS", "DS", "SS", "ES", "IP"];
  assert.deepEqual((await rows(page, "#registers")).map((row) => row[0]), registerNames);
  for (const [name, text, hexText] of [["CS", "4096", "1000h"], ["DS", "4096", "1000h"], ["SS", "8192", "2000h"],
    ["ES", "4096", "1000h"], ["SP", "65534", "FFFEh"], ["IP", "256", "0100h"], ["CX", "0 0", "0000h"]])
    assert.deepEqual(await register(page, name), [name, text, hexText]);
  const changed = async () => ({
    registers: await texts(page, "#registers tr.changed td:first-child"),
    flags: await texts(page, "#flags .flag.changed"),
    written: await texts(page, "#memory tr.written td:nth-child(3)"),
  });
  assert.deepEqual(await changed(), { registers: [], flags: [], written: [] });

  // MOV AX,0 leaves AX as it was: only IP moves. MOV [TOTAL],AX writes the
  // word; MOV AX,[N] loads 3; OR AX,AX finds an even number of bits set.
  const after = [
    { registers: ["IP"], flags: [], written: [] },
    { registers: ["IP"], flags: [], written: ["TOTAL"] },
    { registers: ["AX", "IP"], flags: [], written: [] },
    { registers: ["IP"], flags: ["PF 1"], written: [] },
  ];
  for (const expected of after) {
    await press(page, "#step-next");
    assert.deepEqual(await changed(), expected);
  }
  assert.deepEqual(await register(page, "AX"), ["AX", "3 3", "0003h"]);

  // The memory view: each variable's word at its address, low byte first,
  // the words one after the other behind the code.
  const memory = await rows(page, "#memory");
  assert.deepEqual(memory[0], ["Address", "Bytes", "Variable", "Value"]);
  assert.deepEqual(memory.slice(1).map((row) => row.slice(1)), [["03 00", "N", "3 3", "0003h"], ["00 00", "TOTAL", "0 0", "0000h"]]);
  const [n, total] = memory.slice(1).map((row) => parseInt(row[0], 16));
  assert.equal(total, n + 2);

  // The code column: the address and bytes of each instruction, the
  // variable's address inside the instruction that reads it; labels none.
  assert.equal(await page.$eval("#code-note", (note) => note.hidden), true);
  const lines = await texts(page, "#listing .text");
  const code = await texts(page, "#listing .code");
  const codeOf = (text) => code[lines.indexOf(text)];
  const lowHigh = (word) => [word & 0xff, word >> 8].map((byte) => byte.toString(16).toUpperCase().padStart(2, "0")).join(" ");
  assert.equal(codeOf("\tMOV   AX,0"), "0100 B8 00 00");
  assert.equal(codeOf("\tMOV   [TOTAL],AX"), `0103 A3 ${lowHigh(total)}`);
  assert.equal(codeOf("\tMOV   AX,[N]"), `0106 A1 ${lowHigh(n)}`);
  assert.equal(codeOf("\tINT   21h"), `${(n - 2).toString(16).toUpperCase().padStart(4, "0")} CD 21`);
  assert.equal(codeOf("L1:"), "");
  assert.equal(code.length, listing.split("\r\n").length - 1);
  const column = () => page.$eval("#listing .line .code", (cell) => getComputedStyle(cell).display !== "none");
  assert.equal(await column(), true);
  await reveal(page, "#listing");
  await page.screenshot({ path: path.join(screenshotDir, `playground-${size}-machine-code.png`) });
  await focusOn(page, "#code-toggle");
  await page.keyboard.press(" ");
  assert.equal(await column(), false);
  assert.equal(await page.$eval("#code-toggle", (button) => button.getAttribute("aria-pressed")), "false");
  await reveal(page, "#step-next");
  await page.screenshot({ path: path.join(screenshotDir, `playground-${size}-debugger.png`), fullPage: size === "phone" });

  // A listing the assembler refuses never ran: no machine is shown.
  await compileWith(page, "barecomp", `a:=${"b-".repeat(7500)}b`);
  await setFieldText(page, "#inputs", "");
  assert.equal(await runAndWait(page), "The assembler refused the listing: the program does not fit in one 64K segment.");
  assert.equal(await textOf(page, "#step-label"), "The listing did not assemble: there is nothing to step through.");
  assert.deepEqual(await rows(page, "#registers"), []);
  assert.equal(await isDisabled(page, "#step-next"), true);
}

// A run longer than one stretch of the trace steps on to its end: each
// stretch is computed in the page as the stepper reaches it.
async function checkLongRun(page, { screenshotDir, size }) {
  const source = "BEGIN\n  WHILE n DO\n    n := n - 1;\nEND.\n";
  await compileWith(page, "progcomp", source);
  await setFieldText(page, "#inputs", "N=2000");
  const sentence = await runAndWait(page);
  const [, total] = /^The program finished after (\d+) instructions\. The stepper goes through all of them, 10000 steps at a time\.$/.exec(sentence);
  assert.ok(Number(total) > 20000, sentence);
  assert.equal(Number(await page.$eval("#step-slider", (slider) => slider.max)), Number(total));

  // Past the first stretch by the step button, and by the keyboard to the end.
  await page.$eval("#step-slider", (slider) => {
    slider.value = 9999;
    slider.dispatchEvent(new Event("change"));
  });
  await waitForText(page, "#step-label", /^After 9999 /);
  await press(page, "#step-next");
  await press(page, "#step-next");
  await waitForText(page, "#step-label", /^After 10001 /);
  await focusOn(page, "#stepper");
  await page.keyboard.press("End");
  await waitForText(page, "#step-label", new RegExp(`^After ${total} of ${total} instructions; the program has ended\\.$`), LONG_WAIT_MS);
  assert.deepEqual((await rows(page, "#memory"))[1].slice(2), ["N", "0 0", "0000h"]);

  // A breakpoint found in a stretch of its own, from the start again.
  await page.keyboard.press("Home");
  await waitForText(page, "#step-label", /^Before the first instruction/);
  await page.$eval("#step-slider", (slider) => {
    slider.value = 15000;
    slider.dispatchEvent(new Event("change"));
  });
  await waitForText(page, "#step-label", /^After 15000 /);
  const n = Number((await rows(page, "#memory"))[1][3].split(" ")[0]);
  await clickListingLine(page, "\tMOV   [N],AX", "number");
  await press(page, "#run-to-break");
  await waitForText(page, "#step-label", /next: listing line \d+, source line 3\.$/, LONG_WAIT_MS);
  assert.deepEqual(await texts(page, "#listing .next.breakpoint .text"), ["\tMOV   [N],AX"]);
  assert.deepEqual(await register(page, "AX"), ["AX", `${n - 1} ${n - 1}`, (n - 1).toString(16).toUpperCase().padStart(4, "0") + "h"]);
  await clickListingLine(page, "\tMOV   [N],AX", "number");
  await reveal(page, "#step-next");
  await page.screenshot({ path: path.join(screenshotDir, `playground-${size}-long-run.png`), fullPage: size === "phone" });

  // To the step limit of a run that never ends.
  await compileWith(page, "progcomp", "BEGIN WHILE 1 DO ; END.\n");
  await setFieldText(page, "#inputs", "");
  await runAndWait(page);
  await focusOn(page, "#stepper");
  await page.keyboard.press("End");
  await waitForText(page, "#step-label", /^After 1000000 of 1000000 instructions; the step limit ends the run here\.$/, LONG_WAIT_MS);
}

// Compiles and runs are computed in the page: a server that fails every
// request changes neither.
async function checkFailingServer(page) {
  await compileWith(page, "progcomp", program);
  const origin = new URL(page.url()).origin;
  for (const answer of [
    (request) => abort(request),
    (request) => request.respond({ status: 500, contentType: "application/json", body: '{"message":"engine down"}' }),
  ]) {
    answerRequest = (request) => request.url().startsWith(`${origin}/api/`) && (answer(request), true);
    await setFieldText(page, "#inputs", "N=2");
    assert.equal(await runAndWait(page), "The program finished after 42 instructions.");
    answerRequest = null;
  }
  assert.deepEqual(await rows(page, "#final-values"), [["N", "0 0", "0000h"], ["TOTAL", "3 3", "0003h"]]);
}

const shownOnScreen = (page, selector) => page.$eval(selector, (node) => {
  const box = node.getBoundingClientRect();
  return node.offsetParent !== null && box.top >= 0 && box.bottom <= window.innerHeight && box.height > 0;
});

const isDisabled = (page, selector) => page.$eval(selector, (control) => control.disabled);

// The Language panel opens over the page, inside the window; the grammar is
// whole, with no token split across lines, and it reads as the README's.
async function checkLanguagePanel(page, { screenshotDir, size }) {
  await reveal(page, "#source");
  const editorHeight = () => page.$eval(".editor", (editor) => editor.getBoundingClientRect().height);
  const before = await editorHeight();
  await page.click("#language-button");
  await page.waitForSelector("#language[open]");
  const layout = await page.$eval("#language", (dialog) => {
    const box = dialog.getBoundingClientRect();
    const grammar = dialog.querySelector(".grammar");
    return {
      inside: box.left >= 0 && box.top >= 0 && box.right <= window.innerWidth && box.bottom <= window.innerHeight,
      clipped: grammar.scrollWidth - grammar.clientWidth,
      tokens: grammar.querySelectorAll(".token").length,
      broken: [...dialog.querySelectorAll(".grammar .token, code")].filter((node) => node.getClientRects().length !== 1)
        .map((node) => node.textContent),
      rules: [...grammar.children].map((rule) => rule.textContent.replace(/\s+/g, " ").trim()),
    };
  });
  assert.ok(layout.inside, `${size}: the Language panel leaves the window`);
  assert.ok(layout.clipped <= 0, `${size}: the grammar is clipped by ${layout.clipped} px`);
  assert.ok(layout.tokens > 50);
  assert.deepEqual(layout.broken, [], `${size}: tokens broken across lines`);
  const readme = readFileSync(path.join(EXAMPLES_DIR, "..", "README.md"), "utf8");
  const grammar = /\n {4}program {4}=[^]*?\n {4}factor[^\n]*/.exec(readme)[0];
  assert.deepEqual(layout.rules, grammar.trim().split("\n").map((line) => line.replace(/\s+/g, " ").trim()));
  assert.equal(await editorHeight(), before, "opening the Language panel changes the editor");
  await page.screenshot({ path: path.join(screenshotDir, `playground-${size}-language.png`) });
  await page.keyboard.press("Escape");
  assert.equal(await page.$eval("#language", (dialog) => dialog.open), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), "language-button");
}

// A result that no longer answers the inputs, the source or the compiler
// stays on view marked out of date, the stepper off, until the next run.
async function checkStaleResults(page, { screenshotDir, size }) {
  const stepControls = ["#step-back", "#step-next", "#step-slider", "#run-to-break", "#run-to-here"];
  const staleShown = async () => ({
    note: !(await page.$eval("#run-stale", (note) => note.hidden)),
    dimmed: await page.$eval("#results", (results) => results.classList.contains("stale")),
    stepper: await Promise.all(stepControls.map((control) => isDisabled(page, control))),
    next: (await texts(page, "#listing .next")).length,
  });
  const fresh = { note: false, dimmed: false, stepper: [true, false, false, false, false], next: 1 };
  const outOfDate = { note: true, dimmed: true, stepper: [true, true, true, true, true], next: 0 };

  await compileWith(page, "progcomp", program);
  await setFieldText(page, "#inputs", "N=10");
  await runAndWait(page);
  assert.deepEqual((await rows(page, "#final-values"))[1], ["TOTAL", "55 55", "0037h"]);
  assert.deepEqual(await staleShown(), fresh);
  await setFieldText(page, "#inputs", "N=7");
  assert.deepEqual(await staleShown(), outOfDate);
  assert.deepEqual((await rows(page, "#final-values"))[1], ["TOTAL", "55 55", "0037h"]);
  await focusOn(page, "#stepper");
  await page.keyboard.press("ArrowRight");
  assert.match(await textOf(page, "#step-label"), /^Before the first instruction/);
  await page.screenshot({ path: path.join(screenshotDir, `playground-${size}-stale.png`), fullPage: size === "phone" });
  await runAndWait(page);
  assert.deepEqual((await rows(page, "#final-values"))[1], ["TOTAL", "28 28", "001Ch"]);
  assert.deepEqual(await staleShown(), fresh);

  // With the server gone a new source still compiles: the run answers the
  // old one, so it is out of date; back to that source, it is not.
  answerRequest = (request) => request.url().endsWith("/api/run") && abort(request);
  const edited = program.replace("total := 0", "total := 5");
  await setSource(page, edited);
  await waitForListing(page, compiled("progcomp", edited));
  assert.deepEqual(await staleShown(), outOfDate);
  answerRequest = null;
  await setSource(page, program);
  await waitForListing(page, compiled("progcomp", program));
  assert.deepEqual(await staleShown(), fresh);
  await page.select("#compiler", "spacedcomp");
  assert.deepEqual(await staleShown(), outOfDate);
  await page.select("#compiler", "progcomp");
  await waitForListing(page, compiled("progcomp", program));
}

// A stopped server changes nothing the page does: it compiles and runs by
// itself, and says nothing of the server.
async function checkServerDown(page) {
  await compileWith(page, "progcomp", program);
  const origin = new URL(page.url()).origin;
  answerRequest = (request) => request.url().startsWith(origin) && abort(request);
  const edited = program.replace("total := 0", "total := 2");
  await setSource(page, edited);
  await waitForListing(page, compiled("progcomp", edited));
  await setFieldText(page, "#inputs", "N=2");
  assert.equal(await runAndWait(page), "The program finished after 42 instructions.");
  assert.deepEqual((await rows(page, "#final-values"))[1], ["TOTAL", "5 5", "0005h"]);
  assert.equal(await page.$eval("#server-down", (banner) => banner.hidden), true);
  answerRequest = null;
}

// Values as asmrun prints them, unsigned then signed, with hexadecimal beside.
async function checkValuesAsAsmrun(page) {
  const source = "BEGIN\n  f := a * 2;\n  g := a;\n  h := 0 - 1;\nEND.\n";
  await compileWith(page, "progcomp", source);
  await setFieldText(page, "#inputs", "A=20160");
  assert.match(await runAndWait(page), /^The program finished/);
  const printed = asmrunPrints(compiled("progcomp", source), ["A=20160"]);
  assert.deepEqual(printed, ["A=20160 20160", "F=40320 -25216", "G=20160 20160", "H=65535 -1"]);
  assert.deepEqual((await rows(page, "#final-values")).map(([name, value]) => `${name}=${value}`), printed);
  assert.deepEqual((await rows(page, "#final-values")).map((row) => row[2]), ["4EC0h", "9D80h", "4EC0h", "FFFFh"]);
  // MOV AX,[A]; PUSH AX; MOV AX,2; POP BX; MUL BX
  for (let times = 0; times < 5; ++times) await press(page, "#step-next");
  assert.deepEqual((await rows(page, "#registers"))[0], ["AX", "40320 -25216", "9D80h"]);
}

// Where the keyboard is, every control shows it; Tab reaches every kind of control.
async function tabWalk(page, steps) {
  const seen = [];
  // A click on the heading starts the walk at the top of the page.
  await page.click("header h1");
  for (let step = 0; step < steps; ++step) {
    await page.keyboard.press("Tab");
    const focus = await page.evaluate(() => {
      const node = document.activeElement;
      const outlined = (element) => {
        const style = getComputedStyle(element);
        return style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2;
      };
      const frame = node.closest(".editor");
      return {
        name: node.id || (node.classList.contains("line") ? "listing line" : node.dataset.pane ? `tab ${node.dataset.pane}` : node.tagName),
        visible: outlined(node) || (frame !== null && outlined(frame)),
      };
    });
    if (focus.name === "BODY") break;
    assert.ok(focus.visible, `${focus.name} takes the focus without showing it`);
    seen.push(focus.name);
    if (focus.name === "source") await page.keyboard.press("Escape");
  }
  return seen;
}

async function checkKeyboard(page, { size }) {
  await compileWith(page, "progcomp", program);
  await setFieldText(page, "#inputs", "N=2");
  const tabs = await page.$eval("#tabs", (nav) => getComputedStyle(nav).display !== "none");
  const seen = new Set();
  for (const pane of tabs ? ["source-pane", "listing-pane", "run-pane"] : [null]) {
    if (pane) {
      await page.focus(`#tabs [data-pane="${pane}"]`);
      await page.keyboard.press("Enter");
    }
    for (const name of await tabWalk(page, 30)) seen.add(name);
  }
  for (const control of ["compiler", "examples", "language-button", "share-button", "source", "code-toggle", "listing line", "inputs",
    "run-button", "stepper"])
    assert.ok(seen.has(control), `${size}: Tab never reaches ${control} (it reaches ${[...seen]})`);
  if (tabs) for (const pane of ["source-pane", "listing-pane", "run-pane"]) assert.ok(seen.has(`tab ${pane}`));

  // A breakpoint and "run to here" by keyboard alone.
  await reveal(page, "#listing");
  await page.focus("#listing .line[tabindex='0']");
  await page.keyboard.press("Home");
  const store = await lineNumberOf(page, "\tMOV   [N],AX");
  for (let line = 1; line < store; ++line) await page.keyboard.press("ArrowDown");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.line), String(store));
  assert.deepEqual(await sourceLinesWith(page, "hot"), ["    n := n - 1;"]);
  await page.keyboard.press("b");
  assert.deepEqual(await texts(page, "#listing .breakpoint .text"), ["\tMOV   [N],AX"]);
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("Enter");
  assert.deepEqual(await texts(page, "#listing .picked .text"), ["\tMOV   AX,BX"]);
  await focusOn(page, "#run-button");
  await page.keyboard.press("Enter");
  await waitForText(page, "#run-status", /^The program finished/);
  await focusOn(page, "#run-to-here");
  await page.keyboard.press("Enter");
  assert.deepEqual(await texts(page, "#listing .next .text"), ["\tMOV   AX,BX"]);
  await focusOn(page, "#run-to-break");
  await page.keyboard.press(" ");
  assert.deepEqual(await texts(page, "#listing .next.breakpoint .text"), ["\tMOV   [N],AX"]);
  await reveal(page, "#listing");
  await page.focus(`#listing .line[data-line="${store}"]`);
  await page.keyboard.press("b");
  assert.deepEqual(await texts(page, "#listing .breakpoint"), []);

  // A phone has no keyboard to name: no view of it shows a shortcut.
  const shortcuts = /Ctrl|Esc|Tab indents|arrow keys|press B|Enter/;
  for (const pane of tabs ? ["source-pane", "listing-pane", "run-pane"] : [null]) {
    if (pane) await page.click(`#tabs [data-pane="${pane}"]`);
    const shown = await page.evaluate(() => document.body.innerText);
    if (size === "phone") assert.doesNotMatch(shown, shortcuts, `the phone view of ${pane} shows a shortcut`);
    else assert.match(shown, /Ctrl\+Enter runs/);
  }
}

// In a long program the error message is a link that brings the editor and
// the listing to the error.
async function checkErrorLink(page, { screenshotDir, size }) {
  const lines = ["BEGIN", ...Array.from({ length: 296 }, () => "  x := x + 1;"), "  y := 2 * -3;", "END.", ""];
  const source = lines.join("\n");
  await compileWith(page, "progcomp", source);
  assert.equal(await textOf(page, "#error-message"), "Line 298, column 12: Integer Expected.");
  await reveal(page, "#source");
  const scroller = () => page.$eval("#source", (content) => content.closest(".cm-scroller").scrollTop);
  assert.equal(await scroller(), 0);
  await page.click("#error-message");
  // Let the editor scroll and draw the lines now in view.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const editor = await page.$eval("#source", (content) => {
    const { from, to } = content.sourceEditor.selection();
    const pane = content.closest(".cm-scroller").getBoundingClientRect();
    const line = [...content.querySelectorAll(".cm-line")].find((node) => node.textContent === "  y := 2 * -3;");
    const box = line?.getBoundingClientRect();
    return {
      focused: document.activeElement === content,
      caret: [content.sourceEditor.caretLine(), from === to],
      inView: !!box && box.top >= pane.top && box.bottom <= pane.bottom,
      // The line in view carries its own band and mark: nothing lies over it to drift.
      marked: !!line?.classList.contains("error-line") && line.querySelector(".error-mark")?.textContent === "-",
    };
  });
  assert.deepEqual(editor, { focused: true, caret: [298, true], inView: true, marked: true });
  assert.ok(await scroller() > 0);
  const { from } = await page.$eval("#source", (content) => content.sourceEditor.selection());
  assert.equal((await sourceText(page))[from], "-");
  if (size === "phone") await page.click('#tabs [data-pane="listing-pane"]');
  const listing = await page.$eval("#listing", (list) => {
    const line = list.querySelector(".bel").closest(".line");
    const box = list.getBoundingClientRect();
    const at = line.getBoundingClientRect();
    return { inView: at.top >= box.top && at.bottom <= box.bottom, scrolled: list.scrollTop > 0 };
  });
  assert.deepEqual(listing, { inView: true, scrolled: true });
  await page.screenshot({ path: path.join(screenshotDir, `playground-${size}-error-link.png`) });

  // Where both panes are in view, the listing follows the caret's line to its band.
  if (size === "phone") return;
  await selectSource(page, source.indexOf("  x := x + 1;") + 100 * "  x := x + 1;\n".length);
  const band = await page.$eval("#listing", (list) => {
    const box = list.getBoundingClientRect();
    return [...list.querySelectorAll(".line.hot")].filter((line) => {
      const at = line.getBoundingClientRect();
      return at.top >= box.top && at.bottom <= box.bottom;
    }).map((line) => [Number(line.dataset.source), line.querySelector(".text").textContent]);
  });
  assert.deepEqual(band.slice(0, 2), [[102, "\tMOV   AX,[X]"], [102, "\tPUSH  AX"]]);
}

async function checkShareLanguageAndIcon(page, { browser }) {
  await compileWith(page, "spacedcomp", "a := b * 2");
  await setFieldText(page, "#inputs", "B=21");
  await press(page, "#share-button");
  const link = await page.$eval("#share-link", (input) => input.value);
  assert.match(link, /#compiler=spacedcomp&source=a\+%3A%3D\+b\+\*\+2&inputs=B%3D21$/);
  const other = await browser.newPage();
  // This page also meets a server whose examples fail.
  await other.setBypassServiceWorker(true);
  await holdRequests(other, (request) => request.url().endsWith("/examples.json")
    && (request.respond({ status: 500, contentType: "text/plain", body: "down" }), true));
  await other.goto(link, { waitUntil: "networkidle0" });
  assert.equal(await sourceText(other), "a := b * 2");
  assert.equal(await other.$eval("#compiler", (select) => select.value), "spacedcomp");
  assert.equal(await other.$eval("#inputs", (area) => area.value), "B=21");
  assert.deepEqual(await texts(other, "#examples option"), ["choose…", "(the examples could not be loaded)"]);
  await other.close();
  await setFieldText(page, "#inputs", "B=22");
  assert.equal(await page.$eval("#share-link", (input) => input.hidden), true, "a stale share link stays shown");
  assert.equal(await page.evaluate(() => location.hash), "");

  const language = await textOf(page, "#language");
  for (const words of ["true when its value is not zero", "no comparison operators", "16-bit and wraps",
    "There are no comments", "reads one character after END."])
    assert.ok(language.includes(words), `the Language panel does not say ${words}`);

  const icon = await page.evaluate(async () => {
    const response = await fetch("/favicon.svg");
    return [response.status, response.headers.get("content-type")];
  });
  assert.deepEqual(icon, [200, "image/svg+xml"]);
}

// The compile stepper, driven by keys and buttons: step on and back, Home
// and End, the next line written, a click on a source character, the
// error, and the frame that runs out in a stop 202.
async function startCompileSteps(page, compiler, source, expected) {
  await compileWith(page, compiler, source, expected);
  await press(page, "#compile-steps-button");
  await waitForText(page, "#compile-step-label", /^Step 1 of \d+/);
}

const stepLabel = (page) => textOf(page, "#compile-step-label");

async function clickSourceCharacter(page, offset) {
  const spot = await page.evaluate((wanted) => {
    const pre = document.getElementById("compile-source");
    const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
    let left = wanted;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const length = node.parentElement.id === "compile-lookahead" ? 1 : node.length;
      if (left < length) {
        const range = document.createRange();
        range.setStart(node, left);
        range.setEnd(node, left + 1);
        range.startContainer.parentElement.scrollIntoView({ block: "nearest" });
        const box = range.getBoundingClientRect();
        return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
      }
      left -= length;
    }
    return null;
  }, offset);
  assert.ok(spot, `no character at offset ${offset}`);
  await page.mouse.click(spot.x, spot.y);
}

async function checkCompileStepper(page, { screenshotDir, size }) {
  const source = "x := (a + 1) * b";
  await startCompileSteps(page, "spacedcomp", source);
  await focusOn(page, "#compile-stepper");
  await page.keyboard.press("ArrowRight");
  assert.match(await stepLabel(page), /^Step 2 of/);
  await page.keyboard.press("ArrowLeft");
  assert.match(await stepLabel(page), /^Step 1 of/);
  await page.keyboard.press("End");
  assert.match(await stepLabel(page), /the compiler ended$/);
  await page.keyboard.press("Home");
  assert.match(await stepLabel(page), /^Step 1 of/);

  // The first line written is the load of a, deep in the expression.
  await press(page, "#compile-next-line");
  assert.match(await stepLabel(page), /wrote listing line 1, in the band of source line 1$/);
  assert.deepEqual(await texts(page, "#compile-listing .just-written"), ["   1  \tMOV   AX,[A]"]);
  const routines = await texts(page, "#compile-routines .routine");
  assert.deepEqual(routines.slice(-7), ["compile_factor", "compile_term", "compile_expression", "compile_factor",
    "compile_term", "compile_expression", "compile_assignment"]);
  const factorRule = await page.$$eval("#compile-routines li", (items) =>
    items.find((item) => item.querySelector(".routine").textContent === "compile_factor").querySelector(".rule").textContent);
  assert.equal(factorRule, 'factor     = name | number | "(" expression ")"');
  assert.equal(await textOf(page, "#compile-lookahead"), "+");
  // The picture: the compile mid-expression, the load of a just written.
  await page.screenshot({ path: path.join(screenshotDir, `playground-${size}-compile.png`), fullPage: true });

  // A click on the b: the compile runs to where it was read.
  await clickSourceCharacter(page, source.indexOf("b"));
  assert.match(await stepLabel(page), /read "b", offset 15/);
  assert.equal(await textOf(page, "#compile-lookahead"), "b");
  assert.equal(await textOf(page, "#compile-read"), "x := (a + 1) * ");

  // An error: the stepper goes to the error line, the lookahead on the c.
  await startCompileSteps(page, "spacedcomp", "a := (b\n  c)");
  await press(page, "#compile-to-error");
  assert.match((await texts(page, "#compile-listing .line")).at(-1), /Error: '\)' Expected\.$/);
  assert.equal(await textOf(page, "#compile-lookahead"), "c");

  // A stop 202: the frame that ran out stands on top of the stack.
  const deep = "a := " + "(".repeat(240) + "1" + ")".repeat(240);
  await startCompileSteps(page, "spacedcomp", deep);
  await press(page, "#compile-to-error");
  assert.match(await stepLabel(page), /stop 202$/);
  assert.deepEqual(await texts(page, "#compile-routines li.ran-out:first-child .routine"), ["require_token"]);
  assert.match(await textOf(page, "#compile-routines li.ran-out .depth"), /^\d+ of 65520 bytes: ran out$/);
  assert.deepEqual((await texts(page, "#compile-routines .routine")).slice(1, 3), ["compile_factor", "compile_term"]);
  await focusOn(page, "#compile-stepper");
  await page.keyboard.press("End");
  assert.match((await texts(page, "#compile-listing .line")).at(-1), /Runtime error 202 at [0-9A-F]{4}:[0-9A-F]{4}\.$/);
  await press(page, "#compile-steps-close");
  assert.equal(await page.$eval("#compile-stepper", (node) => node.hidden), true);
}

async function checkDesktopLayout(page, screenshotDir) {
  const fill = await page.evaluate(() => [document.querySelector("main").getBoundingClientRect().bottom, window.innerHeight]);
  assert.ok(Math.abs(fill[0] - fill[1]) <= 1, `the panes end at ${fill[0]}, the window at ${fill[1]}`);
  assert.ok(await page.$eval("#listing", (node) => node.getBoundingClientRect().height) > 500);

  // The README's picture: the countdown example as shipped (progcomp, N=5),
  // the stepper on a breakpoint at the loop's jump, the last time round,
  // with ZF set by the test of n = 0.
  const countdown = readFileSync(path.join(EXAMPLES_DIR, "countdown.pas"), "latin1");
  await page.select("#examples", "countdown.pas");
  await waitForListing(page, compiled("progcomp", countdown));
  await runAndWait(page);
  await clickListingLine(page, "\tJNZ   L2", "number");
  for (let times = 0; times < 6; ++times) await press(page, "#run-to-break");
  assert.deepEqual(await texts(page, "#flags .flag.set"), ["ZF 1", "PF 1"]);
  assert.deepEqual(await texts(page, "#listing .next.breakpoint .text"), ["\tJNZ   L2"]);
  assert.deepEqual(await rows(page, "#final-values"), [["N", "0 0", "0000h"], ["STEPS", "5 5", "0005h"]]);
  const shown = await page.evaluate(() => ({
    example: document.getElementById("examples").value, compiler: document.getElementById("compiler").value,
    source: document.getElementById("source").sourceEditor.text(), inputs: document.getElementById("inputs").value,
    shareLink: !document.getElementById("share-link").hidden,
  }));
  assert.deepEqual(shown, { example: "countdown.pas", compiler: "progcomp", source: countdown, inputs: "N=5", shareLink: false });
  await page.mouse.move(5, 5);
  await page.screenshot({ path: path.join(screenshotDir, "playground-desktop.png") });
}

async function checkPhone(page, screenshotDir) {
  // A touch screen reloads the page, which then opens the share link's program.
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
  await page.waitForSelector('#examples option[value="gcd.pas"]');
  await compileWith(page, "progcomp", program);
  await setFieldText(page, "#inputs", "N=2");
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} pixels too wide at 390`);
  const shown = () => page.$$eval(".pane", (panes) => panes.filter((pane) => pane.offsetParent !== null).map((pane) => pane.id));
  assert.deepEqual(await shown(), ["source-pane"]);
  await page.screenshot({ path: path.join(screenshotDir, "playground-phone-source.png") });

  // A tap on a source line lights its listing lines, seen on the listing tab.
  const spot = await sourceLineSpot(page, 7);
  await page.touchscreen.tap(spot.x, spot.y);
  await page.click('#tabs [data-pane="listing-pane"]');
  assert.deepEqual(await shown(), ["listing-pane"]);
  assert.deepEqual(await texts(page, "#listing .hot .text"),
    ["\tMOV   AX,[N]", "\tPUSH  AX", "\tMOV   AX,1", "\tPOP   BX", "\tSUB   BX,AX", "\tMOV   AX,BX", "\tMOV   [N],AX"]);
  await page.screenshot({ path: path.join(screenshotDir, "playground-phone-listing.png") });

  await page.click('#tabs [data-pane="run-pane"]');
  assert.deepEqual(await shown(), ["run-pane"]);
  assert.match(await runAndWait(page), /^The program finished/);
  for (let times = 0; times < 5; ++times) await press(page, "#step-next");
  assert.ok((await texts(page, "#flags .flag")).length === 9);
  const wide = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(wide <= 0, `the run tab is ${wide} pixels too wide at 390`);
  await page.screenshot({ path: path.join(screenshotDir, "playground-phone-run.png"), fullPage: true });
}

// What the page does is the same at both sizes; on a phone the test
// reaches it through the tabs.
async function checkAtEitherSize(page, browser, size) {
  for (const part of [checkStepper, checkDebuggerViews, checkLongRun, checkRunUsesTheSourceAsItStands, checkErrors,
    checkFailingServer, checkShareLanguageAndIcon,
    checkLanguagePanel, checkStaleResults, checkServerDown, checkValuesAsAsmrun, checkKeyboard, checkErrorLink,
    checkCompileStepper]) {
    writeSync(2, `${size}: ${part.name}\n`);
    await part(page, { browser, screenshotDir: SCREENSHOT_DIR, size });
  }
}

async function check(page, browser, screenshotDir) {
  await page.setViewport({ width: 1400, height: 900 });
  await checkTypingAndHover(page);
  await checkAtEitherSize(page, browser, "desktop");
  await checkDesktopLayout(page, screenshotDir);
  await checkPhone(page, screenshotDir);
  await checkAtEitherSize(page, browser, "phone");
}

async function main() {
  const { puppeteer, chromium } = await puppeteerAndChromium();

  const profile = mkdtempSync(path.join(tmpdir(), "playground-chromium-"));
  const { server, address } = startPlayground();
  const ended = new Promise((resolve) => server.on("exit", (code, signal) => resolve({ code, signal })));
  stopServer = () => server.kill("SIGTERM");
  let browser;
  try {
    const url = await address;
    browser = await launchChromium(puppeteer, chromium, profile);
    const page = await browser.newPage();
    page.setDefaultTimeout(10_000);
    const failures = [];
    page.on("pageerror", (error) => failures.push(error.message));
    page.on("requestfailed", (request) => {
      const at = aborted.indexOf(request.url());
      if (at >= 0) aborted.splice(at, 1);
      else failures.push(`request failed: ${request.url()}`);
    });
    // Every request is seen here, none answered from the service worker's
    // cache (the page's offline use has a test of its own).
    await page.setBypassServiceWorker(true);
    await holdRequests(page, (request) => answerRequest?.(request) ?? false);
    await page.goto(url, { waitUntil: "networkidle0" });
    await check(page, browser, SCREENSHOT_DIR);
    assert.deepEqual(failures, []);
  } finally {
    await browser?.close();
    stopServer();
    rmSync(profile, { recursive: true, force: true });
  }
  // In the sanitizer build a leak or an error shows only here.
  assert.deepEqual(await ended, { code: 0, signal: null }, "the playground did not stop cleanly");
  console.log(`passed; screenshots in ${SCREENSHOT_DIR}`);
}

let stopServer = () => {};
const limit = setTimeout(() => {
  console.error(`the browser test ran past ${TEST_LIMIT_MS} ms`);
  stopServer();
  process.exit(1);
}, TEST_LIMIT_MS);
main().then(() => clearTimeout(limit), (failure) => {
  console.error(failure);
  process.exit(1);
});
