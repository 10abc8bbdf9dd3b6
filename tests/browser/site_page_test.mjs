// The page as static files: served from a sub-path by a plain file server
// (no playground behind it), it compiles by itself, its compile replies are
// the server's own (a playground started beside it answers the same
// bodies), it takes a program through onepass.load and runs it by itself
// (page_run_test.mjs holds the run side), and opens and compiles offline
// after its first visit. Exit status
// 77 tells CTest the test was skipped (no chromium, or npm ci not run).

import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import { chromiumFlags, puppeteerAndChromium, startPlayground, waitForListing as waitForShownListing } from "./browser_session.mjs";

const { PROGCOMP_BIN, SITE_DIR, PAGE_CASES_BIN } = process.env;
const SUB_PATH = "/course/onepass/";
const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css",
  ".svg": "image/svg+xml", ".json": "application/json", ".wasm": "application/wasm" };

// Files of the site folder under SUB_PATH, nothing else; no listing of folders.
function startStaticServer() {
  const root = path.resolve(SITE_DIR);
  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    let inside = url.pathname.startsWith(SUB_PATH) ? decodeURIComponent(url.pathname.slice(SUB_PATH.length)) : null;
    if (inside === "") inside = "index.html";
    const file = inside === null ? null : path.resolve(root, inside);
    if (request.method !== "GET" || !file || !file.startsWith(root + path.sep) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404, { "Content-Type": "text/plain" });
      return response.end("not found");
    }
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function compiled(source) {
  return spawnSync(PROGCOMP_BIN, [], { input: Buffer.from(source), timeout: 10_000 }).stdout.toString("latin1");
}

const waitForListing = (page, expected) => waitForShownListing(page, expected, 10_000);

// The same bodies to the server, a few at a time, and to the page.
async function serverReplies(address, bodies) {
  const replies = new Array(bodies.length);
  let next = 0;
  await Promise.all(Array.from({ length: 4 }, async () => {
    while (next < bodies.length) {
      const at = next++;
      const response = await fetch(new URL("api/compile", address), {
        method: "POST", headers: { "Content-Type": "application/json" }, body: bodies[at],
      });
      replies[at] = await response.json();
    }
  }));
  return replies;
}

async function pageReplies(page, bodies) {
  return page.evaluate((all) => Promise.all(all.map((body) => onepass.compile(body))), bodies);
}

async function checkRepliesAreTheServers(page, address) {
  const cases = JSON.parse(spawnSync(PAGE_CASES_BIN, [], { maxBuffer: 64 << 20 }).stdout.toString());
  const generated = cases.filter((entry) => entry.group === "generated").length;
  assert.ok(generated >= 1000, `${generated} generated inputs`);
  const bodies = cases.map(({ compiler, source }) => JSON.stringify({ compiler, source }));
  // The compile stepper's replies carry the trace; and what the server refuses, the page refuses alike.
  for (const { compiler, source } of cases.filter((entry) => entry.group !== "generated"))
    bodies.push(JSON.stringify({ compiler, source, steps: true }));
  bodies.push("{", "[]", JSON.stringify({ compiler: "pascal", source: "" }), JSON.stringify({ compiler: "progcomp" }),
    JSON.stringify({ compiler: "barecomp", source: "a:=1", steps: "yes" }),
    JSON.stringify({ compiler: "progcomp", source: "x\n".repeat(10_001) }),
    JSON.stringify({ compiler: "progcomp", source: "x".repeat((256 << 10) + 1) }));
  const [theirs, ours] = await Promise.all([serverReplies(address, bodies), pageReplies(page, bodies)]);
  const differing = bodies.filter((_, at) => {
    try {
      assert.deepStrictEqual(ours[at], theirs[at]);
      return false;
    } catch {
      return true;
    }
  });
  const first = bodies.indexOf(differing[0]);
  assert.deepEqual(differing.slice(0, 5), [], `${differing.length} of ${bodies.length} replies differ from the server's; ` +
    `the first: ${JSON.stringify(ours[first])?.slice(0, 300)} against ${JSON.stringify(theirs[first])?.slice(0, 300)}`);
  const groups = [...new Set(cases.map((entry) => entry.group))];
  console.log(`${bodies.length} replies equal to the server's (${groups.join(", ")})`);
}

async function checkStaticPage(page) {
  const source = "PROGRAM Countdown;\nBEGIN\n  steps := 0;\n  WHILE n DO\n  BEGIN\n    n := n - 1;\n    steps := steps + 1;\n  END;\nEND.\n";
  await waitForListing(page, compiled(source));
  await page.waitForSelector('#examples option[value="gcd.pas"]');

  await page.evaluate(() => onepass.load({ compiler: "progcomp", source: "BEGIN\n x := 1\nEND.\n", inputs: "X=2" }));
  await waitForListing(page, compiled("BEGIN\n x := 1\nEND.\n"));
  assert.equal(await page.$eval("#inputs", (area) => area.value), "X=2");
  assert.match(await page.$eval("#error-message", (node) => node.textContent), /^Line 3, column 1: ';' Expected\.$/);
  assert.match(await page.$eval("#error-hint", (node) => node.textContent), /the line before may need one/);
  assert.equal(await page.$$eval("#listing .bel", (badges) => badges.map((badge) => badge.textContent).join()), "BEL");

  await page.evaluate(() => onepass.load({ compiler: "progcomp", source: "BEGIN\n x := 1;\nEND.\n" }));
  await waitForListing(page, compiled("BEGIN\n x := 1;\nEND.\n"));
  await page.click("#run-button");
  await page.waitForFunction(() => /^The program finished after 4 instructions\.$/.test(document.getElementById("run-status").textContent));
}

// Reloaded with its server gone, the page comes from its service worker
// and still compiles.
async function checkOffline(page, files) {
  await page.evaluate(() => navigator.serviceWorker.ready);
  // Once the worker controls the page, every file has passed through it.
  await page.reload({ waitUntil: "networkidle0" });
  assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
  await new Promise((resolve) => {
    files.close(resolve);
    files.closeAllConnections();
  });
  await page.reload({ waitUntil: "load" });
  await page.evaluate(() => onepass.load({ compiler: "progcomp", source: "BEGIN\n y := 2 * 3;\nEND.\n" }));
  await waitForListing(page, compiled("BEGIN\n y := 2 * 3;\nEND.\n"));
}

async function main() {
  const { puppeteer, chromium } = await puppeteerAndChromium();

  const profile = mkdtempSync(path.join(tmpdir(), "site-chromium-"));
  const files = await startStaticServer();
  const { server, address } = startPlayground();
  const ended = new Promise((resolve) => server.on("exit", (code, signal) => resolve({ code, signal })));
  let browser;
  try {
    const playground = await address;
    browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: chromiumFlags(profile) });
    const page = await browser.newPage();
    page.setDefaultTimeout(20_000);
    const failures = [];
    page.on("pageerror", (error) => failures.push(error.message));
    await page.goto(`http://127.0.0.1:${files.address().port}${SUB_PATH}`, { waitUntil: "networkidle0" });
    await checkStaticPage(page);
    await checkRepliesAreTheServers(page, playground);
    await checkOffline(page, files);
    assert.deepEqual(failures, []);
  } finally {
    await browser?.close();
    server.kill("SIGTERM");
    files.close();
    files.closeAllConnections();
    rmSync(profile, { recursive: true, force: true });
  }
  assert.deepEqual(await ended, { code: 0, signal: null }, "the playground did not stop cleanly");
  console.log("passed");
}

await main();
