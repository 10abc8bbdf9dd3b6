// Bundles the editor's entry module into one minified ES module:
//   node bundle.mjs ENTRY OUTFILE
// through esbuild's own API, which finds its binary whether or not npm ran
// the package's install script.
import { build } from "esbuild";

const [entry, outfile] = process.argv.slice(2);
if (!entry || !outfile) {
  console.error("usage: node bundle.mjs ENTRY OUTFILE");
  process.exit(2);
}
await build({ entryPoints: [entry], outfile, bundle: true, format: "esm", minify: true, target: "es2020", logLevel: "warning" });
