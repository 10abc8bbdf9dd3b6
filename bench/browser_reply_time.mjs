// The time Chromium's fetch takes for a compile of a 300-line program,
// against a playground it starts on 127.0.0.1, beside the time the server
// itself takes (the same request from a client that sends it in one write).
//
//   node bench/browser_reply_time.mjs PLAYGROUND
//
// puppeteer-core is taken from tests/browser (npm ci there first).

import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import net from "node:net";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "../tests/browser/package.json"));
const puppeteer = require("puppeteer-core");

const source = "BEGIN\n" + "IF a THEN b:=c+1 ELSE d:=e*2;\n".repeat(300) + "END.\n";
const body = JSON.stringify({ compiler: "progcomp", source });
const tries = 30;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function startServer(binary) {
  const server = spawn(binary, ["--port", "0", "--host", "127.0.0.1"], { stdio: ["ignore", "pipe", "ignore"] });
  return new Promise((resolve) =>
    server.stdout.once("data", (line) => resolve({ server, url: String(line).match(/http:\/\/\S+/)[0] })));
}

// One write of head and body on a kept-alive connection, each reply read whole.
async function oneWriteTimes(url) {
  const { hostname, port, host } = new URL(url);
  const socket = net.connect(Number(port), hostname);
  socket.setNoDelay(true);
  await new Promise((resolve) => socket.once("connect", resolve));
  const request = `POST /api/compile HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/json\r\n` +
    `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  const times = [];
  for (let k = 0; k < tries; ++k) {
    const start = performance.now();
    await new Promise((resolve) => {
      let reply = Buffer.alloc(0);
      const take = (chunk) => {
        reply = Buffer.concat([reply, chunk]);
        const end = reply.indexOf("\r\n\r\n");
        const length = /Content-Length: (\d+)/i.exec(reply.subarray(0, end).toString());
        if (end >= 0 && length && reply.length >= end + 4 + Number(length[1])) {
          socket.off("data", take);
          resolve();
        }
      };
      socket.on("data", take);
      socket.write(request);
    });
    times.push(performance.now() - start);
  }
  socket.destroy();
  return times;
}

const { server, url } = await startServer(process.argv[2]);
const profile = mkdtempSync(path.join(tmpdir(), "reply-time-chromium-"));
try {
  const flags = ["--disable-gpu", "--no-first-run", "--disable-quic", "--disable-background-networking",
    "--disable-renderer-backgrounding", "--disable-background-timer-throttling", `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) flags.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, args: flags });
  const page = await browser.newPage();
  // A page of the server with no script of its own: nothing else asks the server while fetch is timed.
  await page.goto(new URL("/api/examples", url).href);
  const fetchTimes = await page.evaluate(async (body, tries) => {
    const times = [];
    for (let k = 0; k < tries; ++k) {
      const start = performance.now();
      const reply = await fetch("/api/compile", { method: "POST", headers: { "Content-Type": "application/json" }, body });
      await reply.json();
      times.push(performance.now() - start);
    }
    return times;
  }, body, tries);
  await browser.close();
  const direct = await oneWriteTimes(url);
  console.log(`300-line compile (${body.length} bytes): Chromium fetch median ${median(fetchTimes).toFixed(1)} ms, ` +
    `one-write client median ${median(direct).toFixed(1)} ms (${tries} each)`);
} finally {
  server.kill("SIGTERM");
  rmSync(profile, { recursive: true, force: true });
}
