// The page's modules under Node (node:test): every web/tests/page/*.test.mjs,
// those that need the console tools with the web build's module.
//   node page-modules-test.mjs MODULE
// Prints a line per case, the failures whole, and last "page-modules: N
// passed, N failed".
import { readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { run } from 'node:test';
import { fileURLToPath } from 'node:url';

if (process.argv.length !== 3) {
  console.error('usage: node page-modules-test.mjs MODULE');
  process.exit(2);
}
process.env.BITSTRING_TOOLS_MODULE = resolve(process.argv[2]);
const directory = join(fileURLToPath(new URL('.', import.meta.url)), 'page');
const files = readdirSync(directory).filter((name) => name.endsWith('.test.mjs')).sort().map((name) => join(directory, name));

let passed = 0;
let failed = 0;
const stream = run({ files });
stream.on('test:pass', ({ name }) => {
  passed += 1;
  console.log(`ok - ${name}`);
});
stream.on('test:fail', ({ name, details }) => {
  failed += 1;
  console.log(`FAILED - ${name}\n    ${String(details.error?.cause ?? details.error).replace(/\n/g, '\n    ')}`);
});
// What a test file printed itself, a module that would not load, say.
stream.on('test:stderr', ({ message }) => process.stderr.write(message));
stream.on('end', () => {
  console.log(`page-modules: ${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
});
stream.resume();
