// Makes the module in both of JavaScript's module formats from the compiled
// factory (Emscripten's plain script, the WebAssembly inside) and the
// interface around it (module-api.js): an ES module with named exports and
// a CommonJS one with the same names.  Neither waits at the top level or
// loads anything, so both bundle into any format (an IIFE included).
//   node make-module.mjs FACTORY INTERFACE OUT-DIR
// writes OUT-DIR/bitstring-tools.mjs and OUT-DIR/bitstring-tools.cjs.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [factoryPath, interfacePath, outDirectory] = process.argv.slice(2);
const NAMES = ['init', 'pack', 'unpack', 'verify', 'version', 'BitstringError', 'OK', 'ERROR_ARGUMENT',
  'ERROR_CAPACITY', 'ERROR_LENGTH', 'ERROR_MISMATCH', 'ERROR_MEMORY', 'ERROR_INTERNAL', 'ERROR_TOO_LARGE', 'createBitstringTools'];

// The factory script ends by offering itself to whatever loader runs it
// (module.exports, define, a global); here the interface alone is exported.
const factory = readFileSync(factoryPath, 'utf8');
const loaderTail = /\nif \(typeof exports === 'object' && typeof module === 'object'\)[\s\S]*$/;
if (!loaderTail.test(factory)) throw new Error(`${factoryPath} does not end as Emscripten's factory script does`);
const body = factory.replace(loaderTail, '\n') + readFileSync(interfacePath, 'utf8');
for (const name of NAMES) {
  if (!new RegExp(`^(const|let|function|class) ${name}\\b`, 'm').test(body)) throw new Error(`${name} is not defined`);
}

writeFileSync(join(outDirectory, 'bitstring-tools.mjs'), `${body}\nexport { ${NAMES.join(', ')} };\n`);
writeFileSync(join(outDirectory, 'bitstring-tools.cjs'), `'use strict';\n${body}\nmodule.exports = { ${NAMES.join(', ')} };\n`);
