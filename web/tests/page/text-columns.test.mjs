import assert from 'node:assert/strict';
import test from 'node:test';
import { hexLines, lineLength, textCells } from '../../page/text-columns.js';

const bytesOf = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

test('the ASCII column shows printable bytes and a dot for the rest', () => {
  assert.deepEqual(textCells(Uint8Array.from([0x41, 0x20, 0x7e, 0x7f, 0x00, 0x82]), 'ascii'), ['A', ' ', '~', '.', '.', '.']);
});

test('the Shift-JIS column puts a two-byte character in its first cell, and half-width katakana in one', () => {
  // こ, a lone lead byte at the end, ｱ (half-width), and a lead byte with no valid second byte.
  const data = Uint8Array.from([0x82, 0xb1, 0x41, 0xb1, 0x82, 0x20, 0x82]);
  assert.deepEqual(textCells(data, 'shift_jis'), ['こ', '', 'A', 'ｱ', '.', ' ', '.']);
});

test('a line has the offset, sixteen bytes padded, and the cells; a character begun before shifts the row', () => {
  const data = bytesOf('Hello, bitstring tools!');
  const cells = textCells(data, 'ascii');
  assert.equal(hexLines(data, cells, 0, data.length),
    '00000000  48 65 6C 6C 6F 2C 20 62 69 74 73 74 72 69 6E 67  Hello, bitstring\n' +
    '00000010  ' + '20 74 6F 6F 6C 73 21'.padEnd(47) + '   tools!');
  const split = new Uint8Array(18).fill(0x41);
  split.set([0x82, 0xb1], 15);
  const splitCells = textCells(split, 'shift_jis');
  assert.equal(hexLines(split, splitCells, 16, 18), '00000010  ' + 'B1 41'.padEnd(47) + '   A');
});

test('where the panel is narrow, rows of eight bytes keep the text column whole', () => {
  const data = Uint8Array.from('Hello, world! 0123', (c) => c.charCodeAt(0));
  assert.equal(hexLines(data, textCells(data, 'ascii'), 0, data.length, 8), [
    '00000000  48 65 6C 6C 6F 2C 20 77  Hello, w',
    '00000008  6F 72 6C 64 21 20 30 31  orld! 01',
    '00000010  32 33                    23'].join('\n'));
  assert.deepEqual([lineLength(16), lineLength(8)], [75, 43]);
  assert.equal(hexLines(data, textCells(data, 'ascii'), 0, 16).split('\n')[0].length, lineLength(16));
});
