// The compile reply computed in the page, from the WebAssembly builds of the
// compilers' trace variants and of compile_reply (see its source for the
// exchange).

import { runWasiCommand } from "./wasi_command.js";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// compile_reply's answer: "STATUS\n" and the JSON.
function answerOf(stdout) {
  const text = decoder.decode(stdout);
  const lineEnd = text.indexOf("\n");
  return { status: Number(text.slice(0, lineEnd)), text: text.slice(lineEnd + 1) };
}

async function replyCommand(program, args, stdin) {
  const run = await runWasiCommand(await program("compile_reply"), { args: ["compile_reply", ...args], stdin });
  if (run.status !== 0) throw new Error(`compile_reply ended with status ${run.status}: ${decoder.decode(run.stderr)}`);
  return run.stdout;
}

// POST /api/compile's answer, {status, text}: the request checked, the
// compiler's trace variant run on the source it names, and the reply made
// from its listing and trace, as the server does, by the server's own code.
// program(name) gives the compiled WebAssembly module of a program.
export async function compileReply(body, program) {
  const bodyBytes = encoder.encode(body);
  const asked = await replyCommand(program, ["request"], bodyBytes);
  const head = decoder.decode(asked.subarray(0, Math.min(asked.length, 64)));
  if (!head.startsWith("run ")) return answerOf(asked);
  const headEnd = asked.indexOf(10);
  const compiler = head.slice(4, headEnd);
  const source = asked.subarray(headEnd + 1);
  const run = await runWasiCommand(await program(`${compiler}_trace`),
    { args: [`${compiler}_trace`], stdin: source, wantFd3: true });
  const traceSize = run.fd3Parts.reduce((sum, part) => sum + part.length, 0);
  const header = `${bodyBytes.length} ${run.status} ${run.stdout.length} 0 ${traceSize}\n`;
  return answerOf(await replyCommand(program, ["reply"], [encoder.encode(header), bodyBytes, run.stdout, ...run.fd3Parts]));
}
