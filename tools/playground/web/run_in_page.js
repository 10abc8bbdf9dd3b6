// The run reply computed in the page, by the server's own code built for
// WASI with the page's own assembler and 8086 (run_reply: the request body
// on standard input, "STATUS\n" and the reply's JSON on standard output).

import { runWasiCommand } from "./wasi_command.js";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// run_reply's answer: "STATUS\n" and what follows it.
async function replyOf(program, args, body) {
  const run = await runWasiCommand(await program("run_reply"), { args: ["run_reply", ...args], stdin: encoder.encode(body) });
  const lineEnd = run.stdout.indexOf(10);
  if (run.status !== 0 || lineEnd < 0) throw new Error(`run_reply ended with status ${run.status}: ${decoder.decode(run.stderr)}`);
  return { status: Number(decoder.decode(run.stdout.subarray(0, lineEnd))), rest: run.stdout.subarray(lineEnd + 1) };
}

// POST /api/run's answer, {status, text}, for the body. program(name) gives
// the compiled WebAssembly module of a program.
export async function runReply(body, program) {
  const { status, rest } = await replyOf(program, [], body);
  return { status, text: decoder.decode(rest) };
}

// The DOS program asmrun --com makes of a run request's listing and inputs:
// {status: 200, bytes}, or the refusal's {status, text}.
export async function comProgram(body, program) {
  const { status, rest } = await replyOf(program, ["com"], body);
  return status === 200 ? { status, bytes: rest } : { status, text: decoder.decode(rest) };
}
