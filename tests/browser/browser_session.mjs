// What the browser tests share: puppeteer and chromium (or the test
// skipped, status 77), chromium started, the playground started on a port
// of its own, a press on a phone's tab, and a listing as the compiler
// writes it.

import { spawn, spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const SKIP = 77;

export function skip(reason) {
  console.log(`SKIPPED: ${reason}`);
  process.exit(SKIP);
}

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(folder, "chromium");
    if (spawnSync(candidate, ["--version"], { timeout: 10_000 }).status === 0) return candidate;
  }
  return null;
}

// Starts the server, on an ephemeral port unless one is given, and reads
// the address it prints.
export function startPlayground(port = 0) {
  const server = spawn(process.env.PLAYGROUND_BIN, ["--port", String(port), "--host", "127.0.0.1"],
    { stdio: ["ignore", "pipe", "inherit"] });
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

// puppeteer-core and chromium, or the test skipped without either.
export async function puppeteerAndChromium() {
  let puppeteer;
  try {
    puppeteer = (await import("puppeteer-core")).default;
  } catch {
    skip("puppeteer-core is not installed: run npm ci in tests/browser");
  }
  const chromium = findChromium();
  if (!chromium) skip("chromium is not on PATH");
  return { puppeteer, chromium };
}

// A headless chromium of the test's own profile, reaching out to nothing.
export function chromiumFlags(profile) {
  const flags = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) flags.push("--no-sandbox");
  return flags;
}

export function launchChromium(puppeteer, chromium, profile) {
  return puppeteer.launch({ executablePath: chromium, headless: true, args: chromiumFlags(profile) });
}

// On a phone the panes are tabs: show the one that holds `selector`.
export async function reveal(page, selector) {
  await page.$eval(selector, (node) => {
    const pane = node.closest(".pane");
    const tabs = document.getElementById("tabs");
    if (pane && getComputedStyle(tabs).display !== "none" && !pane.classList.contains("shown"))
      tabs.querySelector(`[data-pane="${pane.id}"]`).click();
  });
}

// A text field's whole text replaced, as a paste replaces it.
export async function setFieldText(page, selector, text) {
  await page.$eval(selector, (area, value) => {
    area.value = value;
    area.dispatchEvent(new Event("input"));
  }, text);
}

export async function press(page, selector) {
  await reveal(page, selector);
  await page.click(selector);
}

export function compiled(compiler, source) {
  const binary = { progcomp: process.env.PROGCOMP_BIN, spacedcomp: process.env.SPACEDCOMP_BIN,
    barecomp: process.env.BARECOMP_BIN }[compiler];
  const run = spawnSync(binary, [], { input: Buffer.from(source, "latin1"), timeout: 10_000 });
  return run.stdout.toString("latin1");
}

// The source editor (CodeMirror; its editable text is #source) through the
// page's own editor API: the whole text replaced as a paste replaces it,
// the text read back, a selection placed.
export const setSource = (page, text) => page.$eval("#source", (content, value) => content.sourceEditor.edit(value), text);
export const sourceText = (page) => page.$eval("#source", (content) => content.sourceEditor.text());
export const selectSource = (page, from, to) =>
  page.$eval("#source", (content, start, end) => content.sourceEditor.select(start, end), from, to);
// The texts of the source lines drawn with a class ("hot", "next", "error-line").
export const sourceLinesWith = (page, className) =>
  page.$$eval(`#source .cm-line.${className}`, (lines) => lines.map((line) => line.textContent));

// A spot inside a source line's text as drawn (1-based; the line on screen).
export async function sourceLineSpot(page, line) {
  return page.$eval("#source", (content, wanted) => {
    const view = content.sourceEditor.view;
    const box = view.coordsAtPos(view.state.doc.line(wanted).from);
    return { x: box.left + 4, y: (box.top + box.bottom) / 2 };
  }, line);
}

// Run in the page: the listing as the page holds it, its lines ended as
// the compiler ends them; null while the listing is out of date, or while
// a line drawn on screen shows other than its text (a BEL badge reads as
// the byte). The listing view draws only the lines on screen.
export function shownListing() {
  const listing = document.getElementById("listing");
  const view = listing.listingView;
  if (listing.classList.contains("stale")) return null;
  const drawn = new Map([...listing.querySelectorAll(".line")].map((line) => [Number(line.dataset.line),
    [...line.querySelector(".text").childNodes].map((node) => node.classList?.contains("bel") ? "\x07" : node.textContent).join("")]));
  let text = "";
  for (let number = 1; number <= view.lineCount(); ++number) {
    const line = view.text(number);
    if (drawn.has(number) && drawn.get(number) !== line) return null;
    text += `${line}\r\n`;
  }
  return text;
}

// Waits until the page shows `expected` as its listing, up to `timeout` ms.
export async function waitForListing(page, expected, timeout) {
  try {
    await page.waitForFunction(new Function("want", `return (${shownListing})() === want;`), { timeout, polling: 50 }, expected);
  } catch (failure) {
    const shown = await page.evaluate(shownListing).catch(() => "(nothing)");
    throw new Error(`the listing never showed ${JSON.stringify(expected)}: it shows ${JSON.stringify(shown)}`, { cause: failure });
  }
}

// Holds every request of a page for `answer(request)`, which answers it
// (request.abort(), request.respond({status, contentType, body})) and
// returns true, or lets it go on. It runs on a CDP session of its own:
// puppeteer's own interception can continue a request that the page's
// module worker makes as it starts on the worker's session, where the
// request is not held, so that it waits for ever and the worker with it.
export async function holdRequests(page, answer) {
  // A request whose page has gone needs no answer.
  const gone = () => {};
  const session = await page.createCDPSession();
  session.on("Fetch.requestPaused", ({ requestId, request }) => {
    const held = {
      url: () => request.url,
      abort: () => session.send("Fetch.failRequest", { requestId, errorReason: "Failed" }).catch(gone),
      respond: ({ status, contentType, body }) => session.send("Fetch.fulfillRequest", {
        requestId, responseCode: status, responseHeaders: [{ name: "Content-Type", value: contentType }],
        body: Buffer.from(body).toString("base64"),
      }).catch(gone),
    };
    if (!answer(held)) session.send("Fetch.continueRequest", { requestId }).catch(gone);
  });
  await session.send("Fetch.enable", { patterns: [{ urlPattern: "*" }] });
}

// What axe-core finds against WCAG 2.1 A and AA in the page as it stands,
// one line for each rule broken, naming the elements; none is the pass.
export async function accessibilityViolations(page) {
  const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
  // Evaluated through the debugger, which the page's content policy does not hold.
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => (await window.axe.run(document, {
    runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] },
  })).violations.map(({ id, nodes }) => `${id}: ${nodes.map((node) => node.target.join(" ")).join(", ")}`));
  return violations;
}
