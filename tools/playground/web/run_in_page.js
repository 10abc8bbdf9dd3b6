// The run reply computed in the page, by the server's own code built for
// WASI with the page's own assembler and 8086 (run_reply: the request body
// on standard input, "STATUS\n" and the reply's JSON on standard output).

import { runWasiCommand } from "./wasi_command.js";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// POST /api/run's answer, {status, text}, for the body. program(name) gives
// the compiled WebAssembly module of a program.
export async function runReply(body, program) {
  const run = await runWasiCommand(await program("run_reply"), { args: ["run_reply"], stdin: encoder.encode(body) });
  const text = decoder.decode(run.stdout);
  const lineEnd = text.indexOf("\n");
  if (run.status !== 0 || lineEnd < 0) throw new Error(`run_reply ended with status ${run.status}: ${decoder.decode(run.stderr)}`);
  return { status: Number(text.slice(0, lineEnd)), text: text.slice(lineEnd + 1) };
}
