// The page's replies, computed beside it so that typing never waits on one.
// Messages {id, op, body} are answered {id, status, text}: the HTTP status
// and the JSON text the playground server would answer the same body with
// on POST /api/<op>. An op this page cannot compute is answered 501.

import { compileReply } from "./compile_in_page.js";
import { comProgram, runReply } from "./run_in_page.js";

const modules = new Map();

// Each program is fetched and compiled once, and instantiated for every run.
function program(name) {
  if (!modules.has(name)) {
    const url = new URL(`wasm/${name}.wasm`, self.location.href);
    modules.set(name, fetch(url).then((response) => {
      if (!response.ok) throw new Error(`${url.pathname} could not be loaded (HTTP ${response.status})`);
      return response.arrayBuffer();
    }).then((bytes) => WebAssembly.compile(bytes)).catch((failure) => {
      modules.delete(name);
      throw failure;
    }));
  }
  return modules.get(name);
}

const operations = {
  compile: (body) => compileReply(body, program),
  run: (body) => runReply(body, program),
  com: (body) => comProgram(body, program),
};

function notHere(op) {
  return {
    status: 501,
    text: JSON.stringify({ message: `${op} needs the playground server: this page computes compiles and runs only` }),
  };
}

async function answer({ id, op, body }) {
  try {
    self.postMessage({ id, ...(operations[op] ? await operations[op](body) : notHere(op)) });
  } catch (failure) {
    self.postMessage({ id, status: 500, text: JSON.stringify({ message: String(failure.message || failure) }) });
  }
}

// One request at a time, in order: each holds its programs' memory only
// while it runs.
let queue = Promise.resolve();
self.addEventListener("message", (event) => {
  queue = queue.then(() => answer(event.data));
});
