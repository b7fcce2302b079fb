import assert from 'node:assert/strict';
import test from 'node:test';
import { FREE_RUN_FROM, freeRunAt, markedRows, rowsAround } from '../../page/free-space.js';

test('the free run at an offset reaches the next used byte; a used byte has none', () => {
  const image = new Uint8Array(64).fill(0xff);
  image[40] = 0x12;
  image.fill(0, 50, 64);
  assert.deepEqual(freeRunAt(image, 10), { value: 0xff, start: 10, end: 40 });
  assert.deepEqual(freeRunAt(image, 50), { value: 0, start: 50, end: 64 });
  assert.equal(freeRunAt(image, 40), null);
  assert.equal(freeRunAt(image, 64), null);
});

test('the rows around a block: one row before and after it, within the image and the most rows', () => {
  assert.deepEqual(rowsAround(0x1a008, 0x1a030, 0x40010), { from: 0x19ff0, to: 0x1a040 });
  assert.deepEqual(rowsAround(0, 5, 0x40010), { from: 0, to: 0x20 });
  assert.deepEqual(rowsAround(0x40000, 0x40010, 0x40010), { from: 0x3fff0, to: 0x40010 });
  assert.deepEqual(rowsAround(0x100, 0x10000, 0x40010, 4), { from: 0xf0, to: 0x130 });
});

test('runs of FF or 00 of eight bytes or more are marked, across the rows\' ends; shorter ones are not', () => {
  const image = Uint8Array.from({ length: 32 }, (_, i) => (i < 4 ? 0 : i < 12 ? 0x41 : 0xff));
  const rows = markedRows(image, 0, 32);
  assert.deepEqual(rows[0], [
    { text: '00000 ', free: false },
    { text: ' 00 00 00 00 41 41 41 41 41 41 41 41', free: false },
    { text: ' FF FF FF FF', free: true },
  ]);
  assert.deepEqual(rows[1], [{ text: '00010 ', free: false }, { text: ' FF'.repeat(16), free: true }]);
  assert.equal(FREE_RUN_FROM, 8);
  // A run that begins before the rows shown still counts whole.
  assert.deepEqual(markedRows(image, 28, 32)[0], [{ text: '0001C ', free: false }, { text: ' FF FF FF FF', free: true }]);
});
