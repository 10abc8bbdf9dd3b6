// The page's run side from static files alone, in headless chromium: the
// site folder served by a plain static server and no playground behind it.
// onepass.run gives the playground's JSON for the same body, and Run and
// the run stepper work: every register and flag, memory, machine code,
// breakpoints, stepping back, and stretches past 10,000 steps; "Download
// .COM" saves the bytes asmrun --com writes. Exit status
// 77 tells CTest the test was skipped (no chromium, or npm ci not run).

import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

import {
  compiled as compiledBy, launchChromium, puppeteerAndChromium, setFieldText, setSource, startPlayground, waitForListing,
} from "./browser_session.mjs";
import { serveStatically } from "./static_site.mjs";

const TEST_LIMIT_MS = 150_000;
const { ASMRUN_BIN, SITE_DIR, EXAMPLES_DIR } = process.env;

const compiled = (source) => compiledBy("progcomp", source);

// Bodies of every kind: the examples whole, from a first step, cut by
// max_steps; a run past the reply's bound; refusals.
function requestBodies() {
  const bodies = [];
  for (const name of readdirSync(EXAMPLES_DIR).filter((file) => file.endsWith(".lst"))) {
    const listing = readFileSync(path.join(EXAMPLES_DIR, name), "latin1");
    bodies.push({ listing }, { listing, inputs: { A: 1071, B: 462, N: 9, X: -4 } },
      { listing, first_step: 15, max_steps: 400 }, { listing, max_steps: 2 });
  }
  const pushLoop = "L1:\r\n\tPUSH  AX\r\n\tJMP   L1\r\n";
  const countdown = compiled("BEGIN\n  WHILE n DO\n    n := n - 1;\nEND.\n");
  bodies.push({ listing: pushLoop }, { listing: countdown, inputs: { N: 30000 }, first_step: 45000 },
    { listing: "\tMOV   AX,[SI]\r\n\tMOV   [SI],AX\r\n" }, { listing: compiled("BEGIN\n  a := 1 / 0;\nEND.\n") },
    { listing: compiled("BEGIN IF a END.\n") }, { listing: "\tNOP\r\n" }, { listing: pushLoop, max_steps: 0 },
    { listing: pushLoop, inputs: { a: 1 } }, { inputs: {} });
  return bodies.map((body) => JSON.stringify(body)).concat(["[]", "{\"listing\":"]);
}

async function serverReplies(address, bodies) {
  const replies = [];
  for (const body of bodies) {
    const response = await fetch(new URL("api/run", address), { method: "POST", headers: { "Content-Type": "application/json" }, body });
    replies.push(await response.json());
  }
  return replies;
}

const texts = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((node) => node.textContent));
const rows = (page, selector) => page.$$eval(`${selector} tr`, (trs) => trs.map((tr) => [...tr.cells].map((cell) => cell.textContent)));
const textOf = (page, selector) => page.$eval(selector, (node) => node.textContent);
const register = async (page, name) => (await rows(page, "#registers")).find((row) => row[0] === name);

async function waitForText(page, selector, pattern, timeout = 20_000) {
  try {
    await page.waitForFunction((where, source) => new RegExp(source).test(document.querySelector(where)?.textContent ?? ""),
      { timeout }, selector, pattern.source);
  } catch (failure) {
    const shown = await textOf(page, selector).catch(() => "(nothing)");
    throw new Error(`${selector} never matched ${pattern}: it shows ${JSON.stringify(shown)}`, { cause: failure });
  }
  return textOf(page, selector);
}

async function compileAndRun(page, source, inputs) {
  await page.select("#compiler", "progcomp");
  await setSource(page, source);
  const expected = compiled(source);
  await waitForListing(page, expected, 20_000);
  await setFieldText(page, "#inputs", inputs);
  await page.click("#run-button");
  return waitForText(page, "#run-status", /^The (program|run|listing|assembler)/);
}

async function lineNumberOf(page, text) {
  const at = (await texts(page, "#listing .text")).indexOf(text);
  assert.ok(at >= 0, `no listing line ${JSON.stringify(text)}`);
  return at + 1;
}

async function checkReplies(page, address) {
  const bodies = requestBodies();
  const expected = await serverReplies(address, bodies);
  const got = await page.evaluate(async (all) => {
    const replies = [];
    for (const body of all) replies.push(await window.onepass.run(body));
    return replies;
  }, bodies);
  for (let at = 0; at < bodies.length; ++at) assert.deepEqual(got[at], expected[at], `body ${bodies[at].slice(0, 120)}`);
}

async function checkStepper(page) {
  const source = "BEGIN\n  total := 0;\n  WHILE n DO\n  BEGIN\n    total := total + n;\n    n := n - 1;\n  END;\nEND.\n";
  assert.equal(await compileAndRun(page, source, "N=3"), "The program finished after 59 instructions.");
  assert.deepEqual(await rows(page, "#final-values"), [["N", "0 0", "0000h"], ["TOTAL", "6 6", "0006h"]]);
  assert.deepEqual((await rows(page, "#registers")).map((row) => row[0]),
    ["AX", "BX", "CX", "DX", "SI", "DI", "BP", "SP", "CS", "DS", "SS", "ES", "IP"]);
  assert.deepEqual(await register(page, "SS"), ["SS", "8192", "2000h"]);
  for (let times = 0; times < 3; ++times) await page.click("#step-next");
  assert.deepEqual(await register(page, "AX"), ["AX", "3 3", "0003h"]);
  await page.click("#step-next");
  // OR AX,AX on 3: an even number of bits, ZF clear.
  assert.deepEqual(await texts(page, "#flags .flag.changed"), ["PF 1"]);
  await page.click("#step-back");
  assert.deepEqual(await texts(page, "#flags .flag"), ["ZF 0", "SF 0", "CF 0", "OF 0", "PF 0", "AF 0", "DF 0", "IF 0", "TF 0"]);
  assert.match(await textOf(page, "#step-label"), /^After 3 of 59 instructions/);
  const memory = await rows(page, "#memory");
  assert.deepEqual(memory.slice(1).map((row) => row.slice(1)), [["03 00", "N", "3 3", "0003h"], ["00 00", "TOTAL", "0 0", "0000h"]]);

  // The machine code column, from the page's own assembler.
  await page.click("#code-toggle");
  const lines = await texts(page, "#listing .text");
  const code = await texts(page, "#listing .code");
  assert.equal(code[lines.indexOf("\tMOV   AX,0")], "0100 B8 00 00");
  assert.equal(code[lines.indexOf("\tINT   21h")].slice(5), "CD 21");
  await page.click("#code-toggle");

  // A breakpoint on the store of N: run to it, twice.
  await page.click(`#listing .line[data-line="${await lineNumberOf(page, "\tMOV   [N],AX")}"] .number`);
  await page.click("#run-to-break");
  assert.deepEqual(await texts(page, "#listing .next.breakpoint .text"), ["\tMOV   [N],AX"]);
  assert.deepEqual(await register(page, "AX"), ["AX", "2 2", "0002h"]);
  await page.click("#run-to-break");
  assert.deepEqual(await register(page, "AX"), ["AX", "1 1", "0001h"]);
  await page.click(`#listing .line[data-line="${await lineNumberOf(page, "\tMOV   [N],AX")}"] .number`);
}

// Stretches past the first 10,000 steps are computed in the page too.
async function checkLongRun(page) {
  const sentence = await compileAndRun(page, "BEGIN\n  WHILE n DO\n    n := n - 1;\nEND.\n", "N=3000");
  const [, total] = /^The program finished after (\d+) instructions\. The stepper goes through all of them, 10000 steps at a time\.$/.exec(sentence);
  await page.$eval("#step-slider", (slider) => {
    slider.value = 25000;
    slider.dispatchEvent(new Event("change"));
  });
  await waitForText(page, "#step-label", /^After 25000 /);
  const n = Number((await rows(page, "#memory"))[1][3].split(" ")[0]);
  assert.ok(n > 0 && n < 3000, `N is ${n} after 25000 steps`);
  await page.click("#step-back");
  await waitForText(page, "#step-label", /^After 24999 /);
  await page.focus("#stepper");
  await page.keyboard.press("End");
  await waitForText(page, "#step-label", new RegExp(`^After ${total} of ${total} instructions; the program has ended\\.$`));
  assert.deepEqual((await rows(page, "#memory"))[1].slice(2), ["N", "0 0", "0000h"]);
}

function asmrunCom(listing, inputs, folder) {
  const file = path.join(folder, "asmrun.com");
  const run = spawnSync(ASMRUN_BIN, ["--com", file, ...Object.entries(inputs).map(([name, value]) => `${name}=${value}`)],
    { input: Buffer.from(listing, "latin1"), timeout: 10_000 });
  assert.equal(run.status, 0, run.stderr.toString());
  return readFileSync(file);
}

async function checkComProgram(page, folder) {
  for (const name of readdirSync(EXAMPLES_DIR).filter((file) => file.endsWith(".lst"))) {
    const listing = readFileSync(path.join(EXAMPLES_DIR, name), "latin1");
    const inputs = { A: 1071, B: 462, N: 9 };
    const bytes = await page.evaluate(async (body) => [...await window.onepass.com(body)], JSON.stringify({ listing, inputs }));
    assert.deepEqual(Buffer.from(bytes), asmrunCom(listing, Object.fromEntries(Object.entries(inputs)
      .filter(([variable]) => listing.includes(`[${variable}]`))), folder), name);
  }
  await assert.rejects(page.evaluate(() => window.onepass.com({ listing: "\tNOP\r\n" })), /listing line 1 is not a line the compilers write/);

  // The button saves the program of the page's listing and inputs.
  const downloads = path.join(folder, "downloads");
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  const source = "PROGRAM Sum;\nBEGIN\n  total := 0;\n  WHILE n DO\n  BEGIN\n    total := total + n;\n    n := n - 1;\n  END;\nEND.\n";
  await compileAndRun(page, source, "N=5");
  await page.click("#com-button");
  const saved = path.join(downloads, "SUM.COM");
  for (let waited = 0; !existsSync(saved) && waited < 100; ++waited) await new Promise((resolve) => setTimeout(resolve, 100));
  assert.deepEqual(readFileSync(saved), asmrunCom(compiled(source), { N: 5 }, folder));
}

async function main() {
  const { puppeteer, chromium } = await puppeteerAndChromium();

  const site = await serveStatically(SITE_DIR);
  const { server, address } = startPlayground();
  stopServers = () => {
    server.kill("SIGTERM");
    site.close();
  };
  const profile = mkdtempSync(path.join(tmpdir(), "page-run-chromium-"));
  let browser;
  try {
    browser = await launchChromium(puppeteer, chromium, profile);
    const page = await browser.newPage();
    page.setDefaultTimeout(20_000);
    const failures = [];
    page.on("pageerror", (error) => failures.push(error.message));
    await page.setViewport({ width: 1400, height: 900 });
    await page.goto(site.url, { waitUntil: "networkidle0" });
    await checkReplies(page, await address);
    await checkStepper(page);
    await checkLongRun(page);
    await checkComProgram(page, profile);
    assert.deepEqual(failures, []);
  } finally {
    await browser?.close();
    stopServers();
    rmSync(profile, { recursive: true, force: true });
  }
  console.log("passed");
}

let stopServers = () => {};
const limit = setTimeout(() => {
  console.error(`the page run test ran past ${TEST_LIMIT_MS} ms`);
  stopServers();
  process.exit(1);
}, TEST_LIMIT_MS);
main().then(() => clearTimeout(limit), (failure) => {
  console.error(failure);
  stopServers();
  process.exit(1);
});
