// The module's library functions, pack, unpack and verify, as scripts call
// them, from both of its files: the ES module and the CommonJS one.
//   node library-test.mjs MODULE.mjs MODULE.cjs
// Prints a line per case and last "library: N passed, N failed".  (The npm
// test compares them with the native programs as a user's project does.)
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { expect, testCases } from './test-cases.mjs';
import { randomData, sampleData } from './test-data.mjs';

const [modulePath, commonPath] = process.argv.slice(2).map((path) => resolve(path));
const formats = {
  'ES module': await import(pathToFileURL(modulePath).href),
  CommonJS: createRequire(import.meta.url)(commonPath),
};
const NAMES = ['BitstringError', 'ERROR_ARGUMENT', 'ERROR_CAPACITY', 'ERROR_INTERNAL', 'ERROR_LENGTH', 'ERROR_MEMORY',
  'ERROR_MISMATCH', 'ERROR_TOO_LARGE', 'OK', 'createBitstringTools', 'init', 'pack', 'unpack', 'verify', 'version'];

const { check, finish } = testCases('library');
const hex = (bytes) => Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join(' ');
const fromHex = (text) => Uint8Array.from(text.split(' ').filter(Boolean), (pair) => parseInt(pair, 16));
const same = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

// The default mode's bitstrings of small blocks; where the greedy parse would
// end on a cache token inside the final byte, after its first bit, that last
// token is a literal of the same delta, so that the data comes back whole.
const WORKED_EXAMPLES = [
  ['01 02 03 04 05 06 07 08', {}, '01 fe 00 ff'],
  ['01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e', {}, '01 ff f8 03'],
  ['00 00 00 00', { allowZero: true }, '00 e0 07'],
  [Array(70).fill('07').join(' '), { allowZero: true }, '00 01 d0 7d f8 01'],
  ['00 01 22 23 24', {}, '01 00 21 0c 01'],
  ['05 05 05 05 05 05', {}, '05 bd 87'],
  ['41 42 50', {}, '01 10 60 77'],
  ['', {}, '00 ff'],
];

function thrown(call) {
  try {
    call();
  } catch (error) {
    return error;
  }
  throw new Error('no error thrown');
}

for (const [format, library] of Object.entries(formats)) {
  const { init, pack, unpack, verify, version, BitstringError } = library;

  await check(`${format}: its names alone, and pack before init() says to await it`, () => {
    expect(Object.keys(library).filter((name) => name !== 'default').sort().join() === NAMES.join(),
      Object.keys(library).join());
    const error = thrown(() => pack(new Uint8Array(3)));
    expect(/await init\(\)/.test(error.message), error.message);
  });

  await check(`${format}: init() gives the same promise each time and resolves to nothing`, async () => {
    const first = init();
    expect(first === init(), 'a second promise');
    expect((await first) === undefined, 'resolved to a value');
    expect(/^\d+\.\d+\.\d+$/.test(version()), version());
  });

  await check(`${format}: the worked examples, each unpacking to the whole data`, () => {
    for (const [data, options, bitstring] of WORKED_EXAMPLES) {
      const packed = pack(fromHex(data), options);
      expect(hex(packed.bitstring) === bitstring, `${data.slice(0, 23)}: ${hex(packed.bitstring)}, not ${bitstring}`);
      expect(packed.cacheValue === packed.bitstring[0], `${data}: cacheValue ${packed.cacheValue}`);
      expect(same(unpack(packed.bitstring), data ? fromHex(data) : [0]), `${data}: unpacks to ${hex(unpack(packed.bitstring))}`);
      expect(verify(packed.bitstring, fromHex(data)), `${data}: verify says no`);
    }
    const fives = pack(fromHex('05 05 05 05 05 05'));
    expect(fives.cacheValue === 5 && fives.cacheCount === 1, JSON.stringify(fives));
  });

  await check(`${format}: every mode gives back the data, with no cut of long bitstrings`, () => {
    // 64 KiB of mixed data: a bitstring far longer than the console unpacker's 0x2000.
    for (const data of [sampleData(65536, 3), randomData(9000, 4), new Uint8Array(100000)]) {
      for (const options of [{}, { smallest: true }, { allowZero: true }, { smallest: true, allowZero: true }]) {
        const { bitstring } = pack(data, options);
        const label = `${data.length} bytes, ${JSON.stringify(options)}: a bitstring of ${bitstring.length}`;
        expect(same(unpack(bitstring), data), label + ' does not unpack to the data');
        expect(same(unpack(bitstring, { length: bitstring.length }), data), label + ' with its length');
      }
      expect(pack(data, { smallest: true }).bitstring.length <= pack(data).bitstring.length, 'smallest is larger');
      expect(same(pack(data, { optimal: true }).bitstring, pack(data, { smallest: true }).bitstring),
        'optimal and its earlier name smallest differ');
    }
  });

  await check(`${format}: the cache count is the true one, past 0xFFFF`, () => {
    const data = Uint8Array.from({ length: 70000 }, (_, i) => (i + 1) & 0xff);
    const { cacheValue, cacheCount } = pack(data);
    expect(cacheValue === 1 && cacheCount === 70000, `0x${cacheValue.toString(16)} (${cacheCount} entries)`);
  });

  await check(`${format}: unpack reads the byte after the bitstring, and a length gives the most it can`, () => {
    expect(hex(unpack(fromHex('05 bd 87 00'))) === '05 05 05 05 05 05 0a 0d', hex(unpack(fromHex('05 bd 87 00'))));
    expect(hex(unpack(fromHex('05 bd 87 00'), { length: 3 })) === '05 05 05 05 05 05', 'with length 3');
    for (const stored of ['', '05', '00 ff']) expect(unpack(fromHex(stored)).length === (stored === '00 ff' ? 1 : 0), stored);
    // Two copies of 65 in three token bytes, the second ending in the FF
    // after them: the most any bitstring of length 4 gives.
    expect(same(unpack(fromHex('00 40 fd 03')), new Uint8Array(130)), 'not 130 zeros');
  });

  await check(`${format}: verify demands the whole data`, () => {
    expect(!verify(fromHex('01 ff'), fromHex('01 02 03 04 05 06 07 08')), '01 FF passes for 01 .. 08');
    expect(verify(fromHex('00 ff'), new Uint8Array(0)), 'empty data fails');
    expect(!verify(fromHex('05 bd 87'), fromHex('05 05 05 05 05 06')), 'other data passes');
    // A bitstring whose last token reads the byte after it.
    const data = sampleData(3000, 9);
    const { bitstring } = pack(data);
    expect(verify(bitstring, data) && verify(bitstring, data, { byteAfter: 0xff }), 'the packed data fails');
  });

  await check(`${format}: refusals are errors of their kind, the library's with its code and text`, () => {
    const past = thrown(() => unpack(fromHex('05 bd 87'), { length: 4 }));
    expect(past instanceof BitstringError && past instanceof Error && past.name === 'BitstringError', String(past));
    expect(past.code === library.ERROR_LENGTH && past.code === -3 && past.message === 'the length runs past the stored bytes',
      `${past.code}: ${past.message}`);
    const wrong = [
      [() => pack('text'), TypeError],
      [() => pack([1, 2, 3]), TypeError],
      [() => pack(new Uint8Array(1), 'smallest'), TypeError],
      [() => unpack(null), TypeError],
      [() => unpack(new Uint8Array(2), { length: -1 }), RangeError],
      [() => unpack(new Uint8Array(2), { length: 1.5 }), RangeError],
      [() => verify(new Uint8Array(2), new Uint8Array(1), { byteAfter: 256 }), RangeError],
    ];
    wrong.forEach(([call, kind], i) => {
      const error = thrown(call);
      expect(error instanceof kind && !(error instanceof BitstringError), `call ${i}: ${error}`);
    });
    expect(same(unpack(pack(fromHex('41 42 50')).bitstring), fromHex('41 42 50')), 'the module stopped');
  });

  await check(`${format}: any typed array, DataView, ArrayBuffer or SharedArrayBuffer is taken as its bytes`, () => {
    const data = sampleData(500, 5);
    const packed = pack(data).bitstring;
    const shared = new Uint8Array(new SharedArrayBuffer(data.length));
    shared.set(data);
    const views = [data.buffer, new DataView(data.buffer), new Uint16Array(data.buffer, 0, 250), Buffer.from(data),
      new Uint8Array([0, ...data, 0]).subarray(1, 501), shared.buffer];
    for (const view of views) {
      expect(same(pack(view).bitstring, packed), `${view.constructor.name}: other bytes packed`);
    }
    expect(same(unpack(Buffer.from(packed)), data) && verify(packed.buffer, new DataView(data.buffer)), 'unpack, verify');
  });

  await check(`${format}: results are copies, the caller's arrays stay, the memory grows for large blocks`, () => {
    const data = sampleData(2000, 6);
    const kept = data.slice();
    const first = pack(data);
    const copy = first.bitstring.slice();
    const large = sampleData(12_000_000, 7);  // more than the module's first memory
    const back = unpack(pack(large).bitstring);
    expect(same(back, large), 'the large block does not come back');
    pack(new Uint8Array(64));
    expect(same(first.bitstring, copy) && same(data, kept), 'a result or the data changed');
    expect(same(unpack(first.bitstring), data), 'after the growth');
  });
}

finish();
