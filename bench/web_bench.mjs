// Times the web module's calls under Node, per call: the library's pack of a
// 64-byte block (each mode) and its unpack, against one run of the console
// repacker through runTool on the same block.  Each figure is the best of
// several rounds of many calls, so a busy spell of the machine counts little.
//   node bench/web_bench.mjs build/web/bitstring-tools.mjs
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const { init, pack, unpack, createBitstringTools } = await import(pathToFileURL(resolve(process.argv[2])).href);
await init();
const tools = await createBitstringTools();

// 64 bytes of text-like data: words, repeats and a few odd bytes.
const block = new TextEncoder().encode('level 3: tile tile door key; wall wall spawn \x01\x7f tile door key!!!');
if (block.length !== 64) throw new Error(`the block has ${block.length} bytes`);
const image = new Uint8Array(tools.IMAGE_SIZE);

// Microseconds per call of `call`, the best of `rounds` rounds of `calls` calls.
function microseconds(call, calls, rounds = 7) {
  for (let i = 0; i < calls; ++i) call();  // warm up
  let best = Infinity;
  for (let round = 0; round < rounds; ++round) {
    const started = process.hrtime.bigint();
    for (let i = 0; i < calls; ++i) call();
    best = Math.min(best, Number(process.hrtime.bigint() - started) / 1000 / calls);
  }
  return best;
}

const bitstring = pack(block).bitstring;
const rows = [
  ['pack, 64 bytes', () => pack(block), 100000],
  ['pack, 64 bytes, smallest', () => pack(block, { smallest: true }), 20000],
  ['pack, 64 bytes, allowZero', () => pack(block, { allowZero: true }), 100000],
  [`unpack, ${bitstring.length}-byte bitstring`, () => unpack(bitstring), 100000],
  ['runTool repacker, 64 bytes', () => tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '100'],
    { 'data.bin': block, 'game.rom': image }), 300],
];
console.log(`The web module under Node ${process.version}: microseconds per call (best of 7 rounds).`);
for (const [label, call, calls] of rows) console.log(`${label.padEnd(34)} ${microseconds(call, calls).toFixed(2).padStart(9)} µs`);
