// A Node script as a user writes it with the library functions alone:
//   node pack.mjs pack DATA BITSTRING [-optimal] [-0]   writes DATA's bitstring
//   node pack.mjs unpack IMAGE OUT SOURCE LENGTH          writes what the bitstring at SOURCE gives
// (SOURCE and LENGTH in hexadecimal, as the unpacker takes them), and prints
// the cache value and count, or the length of the data.
import { init, pack, unpack } from 'bitstring-tools';
import { readFileSync, writeFileSync } from 'node:fs';

const [command, from, to, ...rest] = process.argv.slice(2);
await init();
if (command === 'pack') {
  const packed = pack(readFileSync(from), { smallest: rest.includes('-optimal'), allowZero: rest.includes('-0') });
  writeFileSync(to, packed.bitstring);
  console.log(packed.cacheValue, packed.cacheCount);
} else {
  const [source, length] = rest.map((text) => parseInt(text, 16));
  const data = unpack(readFileSync(from).subarray(source), { length });
  writeFileSync(to, data);
  console.log(data.length);
}
