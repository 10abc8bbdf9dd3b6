// Runs a WASI command once for each request body in a folder, with Node's
// own WASI: N.json on standard input, what it writes on standard output
// into N.reply, its status into N.status.
//   node run_wasi.mjs COMMAND.wasm FOLDER
import { WASI } from 'node:wasi';
import fs from 'node:fs';
import path from 'node:path';

const [wasmPath, folder] = process.argv.slice(2);
const module = await WebAssembly.compile(fs.readFileSync(wasmPath));
for (const name of fs.readdirSync(folder).filter((file) => file.endsWith('.json'))) {
  const base = path.join(folder, name.slice(0, -'.json'.length));
  const stdin = fs.openSync(`${base}.json`, 'r');
  const stdout = fs.openSync(`${base}.reply`, 'w');
  const wasi = new WASI({ version: 'preview1', args: ['command'], env: {}, stdin, stdout, stderr: 2, returnOnExit: true });
  const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
  const status = wasi.start(instance);
  fs.closeSync(stdin);
  fs.closeSync(stdout);
  fs.writeFileSync(`${base}.status`, String(status));
}
