import assert from 'node:assert/strict';
import test from 'node:test';
import { tokenStripText, unpackNumbers, unpackSummary, unpackWarning } from '../../page/unpack-report.js';

const format = { MAX_BITSTRING_LENGTH: 0x2000 };
const counts = { cache: 1, literal: 2, copy: 3 };

test('an unpack whose length was cut says how much it read, and that the data may be short', () => {
  const cut = { lengthCut: true, given: 0x2400, read: 0x2000, dataSize: 20000 };
  assert.equal(unpackWarning(cut, format), 'The data may be short: you gave a length of 0x2400 (9,216 bytes), but the unpacker ' +
    'reads at most 8,192 bytes (0x2000) of a packed block. It read 8,192 bytes of the block and gave 20,000 bytes of data; the ' +
    'rest of the data was not read.');
  assert.equal(unpackWarning({ ...cut, lengthCut: false }, format), '');
  assert.deepEqual(unpackNumbers({ ...cut, counts, milliseconds: 1.25 }), [
    ['Data', '20,000 bytes'],
    ['Bitstring', '8,192 bytes read, of the 9,216 bytes given'],
    ['Tokens', '1 cache token, 2 literals, 3 copies'],
    ['Time in this page', '1.3 ms'],
  ]);
  assert.equal(unpackNumbers({ ...cut, lengthCut: false, counts, milliseconds: 1 })[1][1], '8,192 bytes');
  assert.equal(unpackSummary({ dataSize: 1, imageName: 'game.rom', source: 0x100, outputName: 'data.bin', lengthCut: true }),
    'Unpacked 1 byte from game.rom at 0x00100 into data.bin. Warning: the length was cut, the data may be short.');
  assert.equal(tokenStripText(1, counts), 'Tokens along 1 byte of data: 1 cache tokens, 2 literals, 3 copies.');
});
