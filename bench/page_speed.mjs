// The page's speed in headless Chromium, served as static files from the
// site folder: the compile side's first load (compressed), an in-page
// compile of 1000 and of 10,000 lines, a keystroke's own time, and key to
// listing (from a key typed to the listing showing its effect) at 1000 and
// 10,000 lines.
// A benchmark, not a test: nothing here fails on a time. Run it held to two
// cores, as the figures in docs/performance.md were taken:
//
//   taskset -c 0,1 node bench/page_speed.mjs build/site
//
// It needs chromium and `npm ci` in tests/browser (for puppeteer-core).

import { createServer } from "node:http";
import { readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { gzipSync } from "node:zlib";
import path from "node:path";

const site = path.resolve(process.argv[2] || "build/site");
const runs = Number(process.env.RUNS || 15);
const require = createRequire(new URL("../tests/browser/package.json", import.meta.url));
const puppeteer = (await import(require.resolve("puppeteer-core"))).default;

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css",
  ".svg": "image/svg+xml", ".json": "application/json", ".wasm": "application/wasm" };
// What the page loads before its first compile answers.
const COMPILE_SIDE = ["index.html", "style.css", "favicon.svg", "onepass_api.js", "app.js", "compile_stepper.js",
  "source_editor.js", "listing_view.js", "editor_marks.js", "editor_styles.js", "codemirror.js",
  "onepass_worker.js", "compile_in_page.js", "wasi_command.js", "examples.json", "wasm/compile_reply.wasm",
  "wasm/progcomp_trace.wasm"];

function program(lines) {
  const body = [];
  for (let k = 0; body.length < lines - 3; ++k)
    body.push(k % 5 === 4 ? `  WHILE n DO n := n - ${k % 7 + 1};` : `  v${"abcdefghij"[k % 10]} := (n + ${k}) * ${k % 9 + 1};`);
  return ["PROGRAM Bench;", "BEGIN", ...body, "END.", ""].join("\n");
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const worst = (values) => Math.max(...values);

function startServer() {
  const server = createServer((request, response) => {
    const inside = decodeURIComponent(new URL(request.url, "http://x").pathname).slice(1) || "index.html";
    const file = path.resolve(site, inside);
    if (!file.startsWith(site + path.sep) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404);
      return response.end();
    }
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Types one letter, a real key pressed in the editor's content, at the end
// of the program's name; resolves to the time the keystroke's own handling
// took (from its keydown to the end of the work it does before the page is
// free again) and the time until the listing shows the new line.
async function keyToListing(page, letter) {
  await page.$eval("#source", (content) => {
    const editor = content.sourceEditor;
    editor.focus();
    editor.select(editor.text().indexOf(";"));
    window.keyTimes = {};
    addEventListener("keydown", () => {
      keyTimes.started = performance.now();
      setTimeout(() => { keyTimes.handled = performance.now(); });
    }, { capture: true, once: true });
  });
  await page.keyboard.press(letter);
  return page.evaluate(async () => {
    const editor = document.getElementById("source").sourceEditor;
    const listing = document.getElementById("listing");
    await new Promise((resolve) => {
      const look = () => keyTimes.handled ? resolve() : setTimeout(look, 1);
      look();
    });
    const { started, handled } = keyTimes;
    const text = editor.text();
    const want = `; PROGRAM ${text.slice("PROGRAM ".length, text.indexOf(";")).toUpperCase()}`;
    await new Promise((resolve) => {
      const look = () => listing.querySelector('.line[data-line="1"] .text')?.textContent.endsWith(want) && !listing.classList.contains("stale")
        ? resolve() : setTimeout(look, 1);
      look();
    });
    // Until the frame that shows it is drawn.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return { keystroke: handled - started, listing: performance.now() - started };
  });
}

const server = await startServer();
const flags = ["--disable-gpu", "--no-first-run", "--disable-background-networking"];
if (process.getuid?.() === 0) flags.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args: flags });
try {
  const compressed = COMPILE_SIDE.reduce((sum, file) => sum + gzipSync(readFileSync(path.join(site, file)), { level: 9 }).length, 0);
  console.log(`compile side's first load: ${(compressed / 1024).toFixed(0)} KiB compressed (gzip -9) in ${COMPILE_SIDE.length} files`);

  const page = await browser.newPage();
  // Frames are drawn only for the tab in front.
  await page.bringToFront();
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: "networkidle0" });
  await page.waitForFunction(() => document.querySelectorAll("#listing .line").length > 0);

  // The compile's own time at both sizes: key to listing cannot be shorter.
  for (const lines of [1000, 10_000]) {
    const compiles = await page.evaluate(async (body, runs) => {
      const times = [];
      for (let k = 0; k < runs; ++k) {
        const started = performance.now();
        await onepass.compile(body);
        times.push(performance.now() - started);
      }
      return times;
    }, JSON.stringify({ compiler: "progcomp", source: program(lines) }), runs);
    console.log(`in-page compile, ${lines} lines: median ${median(compiles).toFixed(1)} ms, worst ${worst(compiles).toFixed(1)} ms`);
  }

  for (const lines of [1000, 10_000]) {
    await page.evaluate((text) => onepass.load({ compiler: "progcomp", source: text }), program(lines));
    await page.waitForFunction((count) => document.getElementById("listing").listingView.lineCount() > count, { timeout: 60_000 }, lines);
    const keys = [];
    for (let k = 0; k < runs; ++k) keys.push(await keyToListing(page, "abcdefghij"[k % 10]));
    const keystrokes = keys.map((key) => key.keystroke);
    const listings = keys.map((key) => key.listing);
    console.log(`${lines} lines: keystroke median ${median(keystrokes).toFixed(1)} ms, worst ${worst(keystrokes).toFixed(1)} ms;` +
      ` key to listing median ${median(listings).toFixed(0)} ms, worst ${worst(listings).toFixed(0)} ms`);
  }
} finally {
  await browser.close();
  server.close();
}
