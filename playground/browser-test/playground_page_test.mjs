// Drives the playground page in headless chromium as a user would: type a
// program, hover, run it with inputs and step through it. Exit status 77
// tells CTest the test was skipped (no chromium, or npm ci not run).

import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

const SKIP = 77;
const TEST_LIMIT_MS = 90_000;
const { PLAYGROUND_BIN, PROGCOMP_BIN, SCREENSHOT_DIR, EXAMPLES_DIR } = process.env;

function skip(reason) {
  console.log(`SKIPPED: ${reason}`);
  process.exit(SKIP);
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(folder, "chromium");
    if (spawnSync(candidate, ["--version"], { timeout: 10_000 }).status === 0) return candidate;
  }
  return null;
}

// Starts the server on an ephemeral port and reads the address it prints.
function startPlayground() {
  const server = spawn(PLAYGROUND_BIN, ["--port", "0", "--host", "127.0.0.1"], { stdio: ["ignore", "pipe", "inherit"] });
  const address = new Promise((resolve, reject) => {
    let printed = "";
    const timer = setTimeout(() => reject(new Error("the playground did not start")), 10_000);
    server.stdout.on("data", (chunk) => {
      printed += chunk;
      const match = /(http:\/\/[\d.]+:\d+\/)/.exec(printed);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    server.on("exit", () => reject(new Error("the playground ended at start")));
  });
  return { server, address };
}

function compiledByProgcomp(source) {
  const run = spawnSync(PROGCOMP_BIN, [], { input: Buffer.from(source, "latin1"), timeout: 10_000 });
  return run.stdout.toString("latin1");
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
  const lines = await page.$$eval("#listing > div", (divs) => divs.map((div) => div.textContent));
  return lines.map((line) => line + "\r\n").join("");
}

async function replaceText(page, selector, text) {
  await page.$eval(selector, (area) => { area.value = ""; });
  await page.type(selector, text);
}

async function waitForListing(page, expected) {
  await page.waitForFunction(
    (want) => [...document.querySelectorAll("#listing > div")].map((div) => div.textContent + "\r\n").join("") === want,
    { timeout: 10_000 }, expected);
}

async function hoverSourceLine(page, line) {
  const spot = await page.$eval("#source", (area, wanted) => {
    const box = area.getBoundingClientRect();
    const style = getComputedStyle(area);
    const height = parseFloat(style.lineHeight);
    return { x: box.left + 40, y: box.top + parseFloat(style.paddingTop) + (wanted - 0.5) * height };
  }, line);
  await page.mouse.move(spot.x, spot.y);
}

const texts = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((node) => node.textContent));

async function check(page, screenshotDir) {
  await page.setViewport({ width: 1400, height: 900 });

  // The menu's examples load with their compiler and inputs.
  await page.waitForSelector('#examples option[value="gcd.pas"]');
  await page.select("#examples", "gcd.pas");
  await waitForListing(page, compiledByProgcomp(readFileSync(path.join(EXAMPLES_DIR, "gcd.pas"), "latin1")));
  assert.equal(await page.$eval("#inputs", (area) => area.value), "A=12\nB=18");

  // Typing: the listing follows and matches the compiler's own output.
  await replaceText(page, "#source", program);
  const expected = compiledByProgcomp(program);
  assert.match(expected, /\tMOV   AX,4C00h\r\n/);
  await waitForListing(page, expected);
  assert.equal(await listingText(page), expected);

  // Hovering a source line lights its listing lines, and the other way.
  await hoverSourceLine(page, 6);
  assert.deepEqual(await texts(page, "#listing > div.hot"),
    ["\tMOV   AX,[TOTAL]", "\tPUSH  AX", "\tMOV   AX,[N]", "\tPOP   BX", "\tADD   AX,BX", "\tMOV   [TOTAL],AX"]);
  assert.deepEqual(await texts(page, "#source-bands > div.hot"), ["    total := total + n; "]);
  const storeOfN = await page.$$("#listing > div");
  const storeAt = (await texts(page, "#listing > div")).indexOf("\tMOV   [N],AX");
  await storeOfN[storeAt].hover();
  assert.deepEqual(await texts(page, "#source-bands > div.hot"), ["    n := n - 1; "]);

  // Running with inputs gives the final variables.
  await replaceText(page, "#inputs", "n=4");
  await page.click("#run-button");
  await page.waitForFunction(() => document.querySelectorAll("#final-values tr").length === 2, { timeout: 10_000 });
  assert.deepEqual(await texts(page, "#final-values tr"), ["N0000h 0", "TOTAL000Ah 10"]);

  // Stepping: forward three steps, back one; the current listing line, its
  // source line and the registers follow.
  for (let times = 0; times < 3; ++times) await page.click("#step-next");
  assert.equal(await page.$eval("#step-slider", (slider) => slider.value), "3");
  assert.deepEqual(await texts(page, "#listing > div.current"), ["\tOR    AX,AX"]);
  await page.click("#step-back");
  assert.equal(await page.$eval("#step-slider", (slider) => slider.value), "2");
  assert.deepEqual(await texts(page, "#listing > div.current"), ["\tMOV   AX,[N]"]);
  assert.deepEqual(await texts(page, "#source-bands > div.current"), ["  WHILE n DO "]);
  assert.equal((await texts(page, "#registers tr"))[0], "AX0004h 4");
  await page.$eval("#step-slider", (slider) => {
    slider.value = "1";
    slider.dispatchEvent(new Event("input"));
  });
  assert.deepEqual(await texts(page, "#listing > div.current"), ["\tMOV   [TOTAL],AX"]);
  assert.deepEqual(await texts(page, "#step-values tr.written"), ["TOTAL0000h 0"]);
  // The picture: a step with the left operand of total + n on the stack.
  await page.$eval("#step-slider", (slider) => {
    slider.value = "7";
    slider.dispatchEvent(new Event("input"));
  });
  assert.deepEqual(await texts(page, "#stack > li"), ["FFFCh: 0000h 0"]);
  await hoverSourceLine(page, 6);
  const height = await page.$eval("main", (main) => Math.ceil(main.getBoundingClientRect().bottom));
  await page.screenshot({ path: path.join(screenshotDir, "playground-desktop.png"), clip: { x: 0, y: 0, width: 1400, height } });

  // A compile error is marked where the compiler stopped, with its message.
  const faulty = "BEGIN\n  x := 1\nEND.\n";
  await replaceText(page, "#source", faulty);
  await waitForListing(page, compiledByProgcomp(faulty));
  await page.waitForFunction(() => !document.getElementById("error-message").hidden, { timeout: 10_000 });
  assert.equal(await page.$eval("#error-message", (node) => node.textContent), "Line 2, column 9: ';' Expected.");
  assert.deepEqual(await texts(page, "#source-bands > div.error-line"), ["  x := 1 "]);

  // At a phone's width nothing runs off the side.
  await page.setViewport({ width: 390, height: 844 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} pixels too wide at 390`);
  await page.screenshot({ path: path.join(screenshotDir, "playground-phone.png"), fullPage: true });
}

async function main() {
  let puppeteer;
  try {
    puppeteer = (await import("puppeteer-core")).default;
  } catch {
    skip("puppeteer-core is not installed: run npm ci in playground/browser-test");
  }
  const chromium = findChromium();
  if (!chromium) skip("chromium is not on PATH");

  const profile = mkdtempSync(path.join(tmpdir(), "playground-chromium-"));
  const { server, address } = startPlayground();
  const ended = new Promise((resolve) => server.on("exit", (code, signal) => resolve({ code, signal })));
  stopServer = () => server.kill("SIGTERM");
  let browser;
  try {
    const url = await address;
    const flags = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
    if (process.getuid?.() === 0) flags.push("--no-sandbox");
    browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: flags });
    const page = await browser.newPage();
    page.setDefaultTimeout(10_000);
    const failures = [];
    page.on("pageerror", (error) => failures.push(error.message));
    page.on("requestfailed", (request) => failures.push(`request failed: ${request.url()}`));
    await page.goto(url, { waitUntil: "networkidle0" });
    await check(page, SCREENSHOT_DIR);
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
