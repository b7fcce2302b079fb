import assert from 'node:assert/strict';
import test from 'node:test';
import { checkSentence, commonPrefix } from '../../page/check.js';

const format = { MAX_BITSTRING_LENGTH: 0x2000 };
const done = { status: 0, stdout: 'Done!\n' };
const bytes = (...values) => Uint8Array.from(values);

test('the first difference of two arrays, or the shorter one\'s length', () => {
  assert.equal(commonPrefix(bytes(1, 2, 3), bytes(1, 2, 4)), 2);
  assert.equal(commonPrefix(bytes(1, 2), bytes(1, 2, 3)), 2);
  assert.equal(commonPrefix(bytes(), bytes(1)), 0);
});

test('Check says whether the block came back whole, and if not, how much and why', () => {
  const block = { dataName: 'level.bin', start: 0x1a000, length: 3 };
  // [what came back, the data, the run, the block's length, the sentence]
  const cases = [
    [bytes(5, 6), bytes(5, 6), done, 3, 'Check passed: the block at 0x1A000 unpacks to all 2 bytes of level.bin, byte for byte.'],
    [bytes(0), bytes(), done, 2, 'Check: level.bin is empty, and the block at 0x1A000 unpacks to one byte, 00. Empty data packs ' +
      'as the bitstring 00 FF, and the unpacker reads the first fill bit of its FF as a cache token of the cache value 00.'],
    [bytes(5), bytes(5, 6), done, 0x2001, 'Check failed: only 1 of the 2 bytes of level.bin come back, because the unpacker reads ' +
      'at most 8,192 bytes of a block and this one is 8,193 bytes.'],
    [bytes(5), bytes(5, 6), done, 0x2000, 'Check failed: the unpacked data differs from level.bin from byte 1 (0x1) on; it has ' +
      '1 byte, the data file 2 bytes.'],
    [null, bytes(5), { status: 1, stdout: '\nBanner\nData length error\n' }, 3,
      'Check failed: the unpacker refused to read the block (Data length error).'],
    [null, bytes(5), { status: -1, stdout: '', stopped: 'RuntimeError' }, 3, 'Check failed: the unpacker refused to read the block (RuntimeError).'],
  ];
  for (const [back, data, run, length, sentence] of cases) {
    assert.equal(checkSentence({ ...block, run, back, data, length }, format), sentence);
  }
});
