import assert from 'node:assert/strict';
import test from 'node:test';
import { packMap, packNumbers, packSummary, packWarning } from '../../page/pack-report.js';

const format = { IMAGE_SIZE: 262160, MAX_BITSTRING_LENGTH: 0x2000 };
const pack = { cacheValue: 5, cacheCount: 12, dataSize: 8192, start: 0x1a000, length: 700, room: null, changedBytes: 690,
  optimal: false, otherModeLength: 650, earlier: [], milliseconds: 6.04 };

test('the numbers of a pack: the bitstring, the room left, both modes with the saving, the blocks before', () => {
  assert.deepEqual(packNumbers(pack), [
    ['Cache value', '0x05 (12 entries)'],
    ['Data', '8,192 bytes'],
    ['Bitstring', '0x1A000 to 0x1A2BB, 0x02BC (700 bytes)'],
    ['Bytes changed', '690'],
    ['Default mode', '700 bytes'],
    ['-optimal', '650 bytes, 50 bytes smaller (7.1 %)'],
    ['Time in this page', '6.0 ms'],
  ]);
  const optimal = packNumbers({ ...pack, optimal: true, otherModeLength: 700, length: 650, room: 0x800,
    earlier: [{ start: 0x2a000, end: 0x2a010, name: 'a.bin' }] });
  assert.deepEqual(optimal.filter(([term]) => ['Room', 'Default mode', '-optimal', 'Packed before'].includes(term)), [
    ['Room', '0x0800 (2,048 bytes), 1,398 bytes left'],
    ['Default mode', '700 bytes'],
    ['-optimal', '650 bytes, 50 bytes smaller (7.1 %)'],
    ['Packed before', '0x2A000 to 0x2A00F (a.bin)'],
  ]);
  assert.ok(!packNumbers({ ...pack, otherModeLength: undefined }).some(([term]) => term === '-optimal'));
});

test('the map shows the block, its room and the changed bytes, and a stretch around them inside the image', () => {
  const map = packMap({ start: 0x1a000, length: 0x100, room: 0x200, changed: [[0x1a000, 0x1a0f0]], earlier: [] }, format);
  assert.deepEqual(map.bands, [[0x1a000, 0x1a200, 'room', 'whole'], [0x1a000, 0x1a100, 'bitstring', 'whole'],
    [0x1a000, 0x1a0f0, 'changed', 'bottom']]);
  assert.deepEqual([map.zoomFrom, map.zoomTo], [0x1a000 - 0x40, 0x1a200 + 0x40]);
  assert.equal(map.description, 'Bitstring at 0x1A000, 256 bytes, in a room of 512 bytes; 240 bytes changed.');
  const atTheEdges = packMap({ start: 0, length: 3, room: null, changed: [], earlier: [{ start: 5, end: 9, name: 'x' }] }, format);
  assert.deepEqual([atTheEdges.zoomFrom, atTheEdges.zoomTo], [0, 19]);
  assert.ok(atTheEdges.description.endsWith('; 0 bytes changed; 1 blocks packed before it.'));
  const atTheEnd = packMap({ start: 262150, length: 10, room: 0x100, changed: [], earlier: [] }, format);
  assert.equal(atTheEnd.zoomTo, 262160);
  assert.deepEqual(atTheEnd.bands[0], [262150, 262160, 'room', 'whole']);
});

test('the summary tells the block in the session, what it writes over, and a block too long to unpack whole', () => {
  const block = { dataName: 'level.bin', imageName: 'game.rom', start: 0x1a800, length: 0x2001, blockCount: 3,
    overlapped: [{ start: 0x1a000 }, { start: 0x1b000 }] };
  assert.equal(packSummary(block, format), 'Packed level.bin into game.rom at 0x1A800: 8,193 bytes (0x2001), block 3 of this ' +
    'image. It writes over the block packed before at 0x1A000 and 0x1B000 (use "Start again from the file" to pack into the ' +
    'image as it was). Warning: too long to unpack whole.');
  assert.equal(packSummary({ ...block, length: 0x2000, blockCount: 1, overlapped: [] }, format),
    'Packed level.bin into game.rom at 0x1A800: 8,192 bytes (0x2000).');
  assert.equal(packWarning(0x2000, format), '');
  assert.ok(packWarning(0x2001, format).startsWith('Too long to unpack whole: this packed block is 8,193 bytes (0x2001), ' +
    'but the unpacker reads at most 8,192 bytes (0x2000)'));
});
