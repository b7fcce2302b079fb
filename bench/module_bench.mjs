// The module's pack and unpack (the npm library's functions, after init())
// against the native C interface's, both in process, on the bench corpus's
// files of 1 MiB and 16 MiB in every mode; prints the times side by side
// with their ratio, and checks that both give the same bitstring.
//   node bench/module_bench.mjs MODULE NATIVE-DRIVER CORPUS-DIRECTORY
// MODULE is bitstring-tools.mjs of the web build, NATIVE-DRIVER the built
// c_interface_bench (which times the native side and writes its bitstrings),
// CORPUS-DIRECTORY what `bitstring_bench --write-corpus` wrote.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [modulePath, nativeDriver, corpus] = process.argv.slice(2);
const { init, pack, unpack } = await import(pathToFileURL(resolve(modulePath)).href);
await init();

// As c_interface_bench.cpp: the modes by the C interface's flags.
const MODES = [
  { flags: 0, label: 'default', options: {} },
  { flags: 1, label: '-0', options: { allowZero: true } },
  { flags: 2, label: '-optimal', options: { smallest: true } },
  { flags: 3, label: '-0 -optimal', options: { allowZero: true, smallest: true } },
];
const SIZES = [1024 * 1024, 16 * 1024 * 1024];
const MIN_RUNS = 3;
const BUDGET_SECONDS = 0.5;

// The best time of `call` in seconds, as the native driver takes it.
function bestTime(call) {
  let best = Infinity;
  const started = performance.now();
  for (let run = 0; run < MIN_RUNS || performance.now() - started < BUDGET_SECONDS * 1000; ++run) {
    const start = performance.now();
    call();
    best = Math.min(best, (performance.now() - start) / 1000);
  }
  return best;
}

const milliseconds = (seconds) => (seconds * 1000).toFixed(1).padStart(8);
const ratio = (wasm, native) => `${(wasm / native).toFixed(2)}x`.padStart(6);

const files = readdirSync(corpus)
  .filter((name) => SIZES.some((size) => name.endsWith(`-${size}.bin`)))
  .sort((a, b) => Number(a.match(/-(\d+)\.bin$/)[1]) - Number(b.match(/-(\d+)\.bin$/)[1]) || a.localeCompare(b));
const scratch = mkdtempSync(join(tmpdir(), 'module-bench-'));
let differing = 0;
console.log(`The module under Node ${process.version} against the native C interface, in process: milliseconds, best of ${MIN_RUNS} or more runs.`);
const columns = `${'native'.padStart(8)} ${'wasm'.padStart(8)} ${'ratio'.padStart(6)}`;
console.log(`${''.padEnd(33)} | ${'pack'.padEnd(24)} | ${'unpack'.padEnd(24)} |`);
console.log(`${'file'.padEnd(20)} ${'mode'.padEnd(12)} | ${columns} | ${columns} | bytes`);
for (const name of files) {
  const data = new Uint8Array(readFileSync(join(corpus, name)));
  const native = new Map(execFileSync(nativeDriver, [join(corpus, name), scratch], { encoding: 'utf8' })
    .trim().split('\n').map((line) => line.split(' ').map(Number)).map(([flags, packed, unpacked]) => [flags, { packed, unpacked }]));
  for (const mode of MODES) {
    const { bitstring } = pack(data, mode.options);
    const same = Buffer.from(bitstring).equals(readFileSync(join(scratch, `${mode.flags}.bin`)));
    if (!same || !Buffer.from(unpack(bitstring)).equals(data)) ++differing;
    const packSeconds = bestTime(() => pack(data, mode.options));
    const unpackSeconds = bestTime(() => unpack(bitstring));
    const { packed, unpacked } = native.get(mode.flags);
    console.log(`${name.padEnd(20)} ${mode.label.padEnd(12)} | ${milliseconds(packed)} ${milliseconds(packSeconds)} ${ratio(packSeconds, packed)}`
      + ` | ${milliseconds(unpacked)} ${milliseconds(unpackSeconds)} ${ratio(unpackSeconds, unpacked)} | ${same ? 'same' : 'DIFFER'}`);
  }
}
rmSync(scratch, { recursive: true, force: true });
if (differing > 0) {
  console.log(`${differing} bitstrings differ from the native library's, or do not unpack to their data.`);
  process.exitCode = 1;
}
