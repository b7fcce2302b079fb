import assert from 'node:assert/strict';
import test from 'node:test';
import { bpsPatch, crc32, ipsPatch } from '../../page/patch-formats.js';
import { applyBps, applyIps } from './patch-appliers.mjs';

const bytes = (...values) => Uint8Array.from(values);
const ascii = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const le32 = (value) => [value & 0xff, (value >>> 8) & 0xff, (value >>> 16) & 0xff, value >>> 24];

test('the appliers read patches worked out by hand: a record at offset 0, an RLE run, BPS source and target copies', () => {
  const ips = [...ascii('PATCH'), 0, 0, 0, 0, 2, 0xaa, 0xbb, 0, 0, 3, 0, 0, 0, 3, 0xcc, ...ascii('EOF')];
  assert.deepEqual(applyIps(new Uint8Array(6), Uint8Array.from(ips)), bytes(0xaa, 0xbb, 0, 0xcc, 0xcc, 0xcc));
  // "ABCD" into "CDABAB": SourceCopy 2 from +2, SourceCopy 2 from -4 (back to 0), TargetCopy 2 from +2.
  const body = [...ascii('BPS1'), 0x84, 0x86, 0x80, 0x86, 0x84, 0x86, 0x89, 0x87, 0x84, ...le32(0xdb1720a5), ...le32(0xb47b1fe6)];
  const bps = Uint8Array.from([...body, ...le32(0xe3c0f110)]);
  assert.deepEqual(applyBps(ascii('ABCD'), bps), ascii('CDABAB'));
  const damaged = Uint8Array.from(bps);
  damaged[8] ^= 1;
  assert.throws(() => applyBps(ascii('ABCD'), damaged), /patch CRC32/);
  assert.throws(() => applyBps(ascii('ABCE'), bps), /source CRC32/);
});

test('CRC32 is the common one', () => {
  assert.equal(crc32(ascii('123456789')), 0xcbf43926);
  assert.equal(crc32(new Uint8Array(0)), 0);
});

test('the page writes the smallest patches worked out by hand', () => {
  const before = new Uint8Array(5);
  const after = bytes(1, 0, 0, 0, 0);
  assert.deepEqual(ipsPatch(before, after), Uint8Array.from([...ascii('PATCH'), 0, 0, 0, 0, 1, 1, ...ascii('EOF')]));
  const run = new Uint8Array(20).fill(7);
  assert.deepEqual(ipsPatch(new Uint8Array(20), run), Uint8Array.from([...ascii('PATCH'), 0, 0, 0, 0, 0, 0, 20, 7, ...ascii('EOF')]));
  // TargetRead 1 (01), then SourceRead 4 (3 * 4 + 0 = 0C), each a one-byte number.
  const bps = bpsPatch(before, after);
  assert.deepEqual(Array.from(bps.subarray(0, 10)), [...ascii('BPS1'), 0x85, 0x85, 0x80, 0x81, 1, 0x8c]);
  assert.deepEqual(Array.from(bps.subarray(10, 18)), [...le32(crc32(before)), ...le32(crc32(after))]);
  assert.deepEqual(Array.from(bps.subarray(18)), le32(crc32(bps.subarray(0, 18))));
});

// A pseudo-random generator, for images that do not repeat.
function noise(length, seed) {
  const out = new Uint8Array(length);
  for (let i = 0; i < length; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    out[i] = seed >>> 24;
  }
  return out;
}

test('applied by the independent appliers, both patches make the image, whatever the changes', () => {
  const size = 262160;
  const base = noise(size, 1);
  const cases = {
    'nothing changed': () => {},
    'the first and the last byte': (image) => { image[0] ^= 1; image[size - 1] ^= 1; },
    'a run longer than one record': (image) => image.fill(0xff, 100, 100 + 0x1ffff),
    'changes longer than one record': (image) => image.set(noise(0x20000, 9), 1000),
    'changes a few bytes apart': (image) => { for (let i = 5000; i < 6000; i += 4) image[i] ^= 0x55; },
    'runs and bytes mixed': (image) => { image.fill(0, 7000, 7050); image[7051] ^= 3; image.fill(9, 7052, 7060); },
  };
  for (const [name, change] of Object.entries(cases)) {
    const image = Uint8Array.from(base);
    change(image);
    assert.deepEqual(applyIps(base, ipsPatch(base, image)), image, 'IPS: ' + name);
    assert.deepEqual(applyBps(base, bpsPatch(base, image)), image, 'BPS: ' + name);
  }
});

test('no IPS record starts at the offset that reads as "EOF"', () => {
  const EOF = 0x454f46;
  const base = new Uint8Array(EOF + 64);
  const cases = [[EOF, EOF + 1], [EOF, EOF + 20], [EOF - 20, EOF + 20], [EOF - 3, EOF + 3]];
  for (const [from, to] of cases) {
    for (const fill of [(image) => image.fill(4, from, to), (image) => image.set(noise(to - from, 3).map((b) => b | 1), from)]) {
      const image = Uint8Array.from(base);
      fill(image);
      const patch = ipsPatch(base, image);
      assert.deepEqual(applyIps(base, patch), image, `${from.toString(16)}..${to.toString(16)}`);
      // Reading the records, none may start at "EOF" (the patch would end there).
      for (let at = 5; at < patch.length - 3;) {
        const offset = (patch[at] << 16) | (patch[at + 1] << 8) | patch[at + 2];
        assert.notEqual(offset, EOF);
        const size = (patch[at + 3] << 8) | patch[at + 4];
        at += 5 + (size === 0 ? 3 : size);
      }
    }
  }
});
