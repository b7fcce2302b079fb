import assert from 'node:assert/strict';
import test from 'node:test';
import { dataSizeNote, imageSizeNote, MAX_DATA_SIZE } from '../../page/file-checks.js';

test('a chosen file is refused at once when an image has the wrong size or data is over 16 MiB', () => {
  const format = { IMAGE_SIZE: 262160 };
  assert.equal(imageSizeNote(262160, format), '');
  assert.equal(imageSizeNote(262144, format), 'The image is 262,144 bytes, but an image must be exactly 262,160 bytes ' +
    '(0x40010): this one is 16 bytes short. Choose the whole image file.');
  assert.match(imageSizeNote(262161, format), /this one is 1 byte too long/);
  assert.equal(MAX_DATA_SIZE, 16777216);
  for (const size of [0, 1, MAX_DATA_SIZE]) assert.equal(dataSizeNote(size), '');
  assert.equal(dataSizeNote(100e6), 'This file is 100,000,000 bytes, more than the 16 MiB (16,777,216 bytes) the page packs: ' +
    'it is not read. Choose a smaller data file.');
});
