// The page's run side in headless chromium: how long onepass.run takes for
// a 1000-line program's run with its 10,000-step trace, and what the run
// side adds to the page's first load. Build first (the site folder), then,
// held to two cores as a learner's laptop might be:
//   (cd tests/browser && npm ci --no-audit --no-fund)
//   taskset -c 0,1 node bench/page_run.mjs [build]
// The site is served by a plain static server on 127.0.0.1; nothing else runs.

import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const build = path.resolve(process.argv[2] ?? path.join(root, "build"));
const site = path.join(build, "site");
const require = createRequire(path.join(root, "tests/browser/package.json"));
const puppeteer = require("puppeteer-core");
const { serveStatically } = await import(path.join(root, "tests/browser/static_site.mjs"));
const RUNS = 15;

// 1000 lines: a loop of 994 assignments run 25 times, about 150,000 instructions.
function thousandLines() {
  const lines = ["PROGRAM Thousand;", "BEGIN", "  n := 25;", "  WHILE n DO", "  BEGIN"];
  const names = ["a", "b", "c", "x", "y", "z"];
  for (let at = 0; lines.length < 996; ++at)
    lines.push(`    ${names[at % 6]} := ${names[(at + 1) % 6]} + ${at % 97} * ${names[(at + 2) % 6]};`);
  lines.push("    n := n - 1;", "  END;", "END.");
  return `${lines.join("\n")}\n`;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function compressed(files) {
  let gzip = 0;
  let brotli = 0;
  for (const file of files) {
    const bytes = readFileSync(path.join(site, file));
    gzip += zlib.gzipSync(bytes, { level: 9 }).length;
    brotli += zlib.brotliCompressSync(bytes).length;
  }
  return { gzip, brotli };
}

const source = thousandLines();
const listing = spawnSync(path.join(build, "compilers/progcomp/progcomp"), [], { input: source }).stdout.toString("latin1");
const native = [];
for (let run = 0; run < 5; ++run) {
  const started = process.hrtime.bigint();
  spawnSync(path.join(build, "tools/asmrun/asmrun"), [], { input: listing });
  native.push(Number(process.hrtime.bigint() - started) / 1e6);
}

const server = await serveStatically(site);
const profile = mkdtempSync(path.join(tmpdir(), "page-run-bench-"));
const flags = ["--disable-gpu", "--no-first-run", "--disable-background-networking", `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) flags.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true, args: flags });
try {
  const page = await browser.newPage();
  await page.goto(server.url, { waitUntil: "networkidle0" });
  const measured = await page.evaluate(async (body, runs) => {
    const first = performance.now();
    const reply = await window.onepass.run(body);
    const cold = performance.now() - first;
    const times = [];
    for (let run = 0; run < runs; ++run) {
      const started = performance.now();
      await window.onepass.run(body);
      times.push(performance.now() - started);
    }
    return { cold, times, steps: reply.steps, traced: reply.trace.length, outcome: reply.outcome };
  }, JSON.stringify({ listing }), RUNS);
  const runSide = compressed(["run_in_page.js", "wasm/run_reply.wasm"]);
  console.log(`the 1000-line program: ${listing.split("\r\n").length - 1} listing lines, ${measured.steps} instructions, ` +
    `${measured.traced} traced steps, ${measured.outcome}`);
  console.log(`onepass.run in the page: median ${median(measured.times).toFixed(1)} ms of ${RUNS} ` +
    `(fastest ${Math.min(...measured.times).toFixed(1)}, slowest ${Math.max(...measured.times).toFixed(1)}); ` +
    `first run with the module's fetch and compile ${measured.cold.toFixed(1)} ms`);
  console.log(`native asmrun (nasm and unicorn, no trace): median ${median(native).toFixed(1)} ms`);
  console.log(`the run side's files (run_in_page.js, wasm/run_reply.wasm): ${runSide.gzip} bytes gzip -9, ${runSide.brotli} bytes brotli`);
} finally {
  await browser.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
}
