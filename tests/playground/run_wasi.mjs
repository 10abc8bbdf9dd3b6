// Runs a WASI command once for each request body in a folder, through the
// page's own WASI host (as the page's worker runs it): N.json on standard
// input, what it writes on standard output into N.reply, its status into
// N.status.
//   node run_wasi.mjs COMMAND.wasm FOLDER
import fs from 'node:fs';
import path from 'node:path';
import { runWasiCommand } from '../../tools/playground/web/wasi_command.js';

const [wasmPath, folder] = process.argv.slice(2);
const module = await WebAssembly.compile(fs.readFileSync(wasmPath));
for (const name of fs.readdirSync(folder).filter((file) => file.endsWith('.json'))) {
  const base = path.join(folder, name.slice(0, -'.json'.length));
  const run = await runWasiCommand(module, { args: ['command'], stdin: fs.readFileSync(`${base}.json`) });
  process.stderr.write(run.stderr);
  fs.writeFileSync(`${base}.reply`, run.stdout);
  fs.writeFileSync(`${base}.status`, String(run.status));
}
