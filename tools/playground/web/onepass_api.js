"use strict";

// The page's own replies: POST api/compile and api/run are computed in a Web
// Worker (onepass_worker.js) from the compilers and the run reply built as
// WebAssembly, so the page needs no server to compile or run; every other
// request goes to the server that served the page, if one does. The global
// `onepass` is the same for a page that embeds this one (docs/playground.md):
//   onepass.compile(body)   -> Promise of the JSON POST /api/compile answers
//   onepass.run(body)       -> Promise of the JSON POST /api/run answers
//   onepass.com(body)       -> Promise of the bytes asmrun --com writes for
//                           a run request's listing and inputs (a Uint8Array),
//                           rejected with the reason when there are none
//   onepass.load({compiler, source, inputs})   the program put in the page
//                           as a share link puts it

const onepass = (() => {
  const computed = new Set(["api/compile", "api/run"]);
  let worker = null;
  let nextId = 0;
  const waiting = new Map();

  function startWorker() {
    worker = new Worker("onepass_worker.js", { type: "module" });
    worker.addEventListener("message", ({ data }) => {
      waiting.get(data.id)?.resolve(data);
      waiting.delete(data.id);
    });
    // A worker that cannot start fails every request waiting on it; the
    // next request starts a fresh one.
    worker.addEventListener("error", (event) => {
      for (const { reject } of waiting.values()) reject(new Error(event.message || "the page's worker failed"));
      waiting.clear();
      worker = null;
    });
  }

  // {status, text}: the HTTP status and JSON text of the reply.
  function ask(op, body) {
    if (!worker) startWorker();
    const id = ++nextId;
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      worker.postMessage({ id, op, body });
    });
  }

  // fetch, but with the computed requests answered here; a worker that
  // cannot start answers 500 with the reason.
  async function request(path, init = {}) {
    if (!computed.has(path)) return fetch(path, init);
    let answer;
    try {
      answer = await ask(path.slice("api/".length), String(init.body ?? ""));
    } catch (failure) {
      answer = { status: 500, text: JSON.stringify({ message: `the page's compilers could not start: ${failure.message}` }) };
    }
    return new Response(answer.text, { status: answer.status, headers: { "Content-Type": "application/json" } });
  }

  async function reply(op, body) {
    const answer = await ask(op, typeof body === "string" ? body : JSON.stringify(body));
    return JSON.parse(answer.text);
  }

  const compile = (body) => reply("compile", body);
  const run = (body) => reply("run", body);

  async function com(body) {
    const answer = await ask("com", typeof body === "string" ? body : JSON.stringify(body));
    if (answer.status !== 200) throw new Error(JSON.parse(answer.text).message);
    return answer.bytes;
  }

  function load({ compiler, source, inputs = "" }) {
    if (typeof source !== "string" || typeof inputs !== "string") throw new TypeError("source and inputs are texts");
    window.dispatchEvent(new CustomEvent("onepass-load", { detail: { compiler, source, inputs } }));
  }

  return Object.freeze({ compile, run, com, load, request });
})();
window.onepass = onepass;

// Offline after the first visit: the service worker keeps the site's files.
navigator.serviceWorker?.register("service_worker.js").catch(() => {});
