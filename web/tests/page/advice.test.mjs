import assert from 'node:assert/strict';
import test from 'node:test';
import { adviceFor, lastLine } from '../../page/advice.js';
import { createBitstringTools } from './tools.mjs';

const format = { IMAGE_SIZE: 262160, MAX_BITSTRING_LENGTH: 0x2000 };
const GENERIC = 'The run did not succeed: check the files and the numbers, then try again.';
const refused = (refusal, result = {}) => ({ status: 1, stdout: '', refusal, result });

test('the advice is chosen by the check the tool names, not by its console text', () => {
  const run = { ...refused('room'), stdout: 'Destination address error\n' };
  assert.equal(adviceFor('repacker', run, {}, format),
    'Room: type the room as a hexadecimal number of bytes, such as 800, or leave the field empty.');
  assert.equal(adviceFor('repacker', refused('debugClash'), {}, format), GENERIC);
  assert.equal(adviceFor('unpacker', refused('memory'), {}, format), GENERIC);
  assert.equal(adviceFor('unpacker', refused('toString'), {}, format), GENERIC);
  assert.equal(adviceFor('repacker', { ...refused(null), stopped: 'RuntimeError: unreachable' }, {}, format),
    'The tools stopped unexpectedly (RuntimeError: unreachable): reload the page and try again.');
});

test('the advice names the numbers: the image size, the highest dest, the end of a block', () => {
  // [tool, refusal, the run's numbers, its result, the advice]
  const cases = [
    ['repacker', 'imageSize', { imageSize: 262144 }, {}, 'The image is 262,144 bytes, but an image must be exactly 262,160 bytes ' +
      '(0x40010): this one is 16 bytes short. Choose the whole image file.'],
    ['unpacker', 'imageSize', { imageSize: 262161 }, {}, 'The image is 262,161 bytes, but an image must be exactly 262,160 bytes ' +
      '(0x40010): this one is 1 byte too long. Choose the whole image file.'],
    ['repacker', 'dest', { dest: 0xffffffff }, {}, 'Dest: 0xFFFFFFFF is no offset inside the image; the image ends at 0x4000F.'],
    ['repacker', 'doesNotFit', { room: 0x10 }, { length: 700 }, 'The packed block is 700 bytes, more than the room of 16 bytes ' +
      'you gave: give more room, tick "Pack as small as possible", or pack less data.'],
    ['repacker', 'doesNotFit', { room: 0x50 }, { length: 0x52, otherModeLength: 0x4b }, 'The packed block is 82 bytes, more than ' +
      'the room of 80 bytes you gave: tick "Pack as small as possible": -optimal gives 0x004B bytes, which fits.'],
    ['repacker', 'doesNotFit', { room: 0x40 }, { length: 0x52, otherModeLength: 0x4b }, 'The packed block is 82 bytes, more than ' +
      'the room of 64 bytes you gave; -optimal gives 0x004B bytes (75 bytes), which does not fit either: give more room, or pack less data.'],
    ['repacker', 'doesNotFit', { room: 0x40, optimal: true }, { length: 0x4b, otherModeLength: 0x52 }, 'The packed block is 75 bytes, ' +
      'more than the room of 64 bytes you gave, packed as small as it goes (-optimal): give more room, or pack less data.'],
    ['repacker', 'imageSize', { imageSize: 5000, imageName: 'screenshot.PNG' }, {}, 'screenshot.PNG is a picture (5,000 bytes), ' +
      'not an image of 262,160 bytes (0x40010): choose the image file itself.'],
    ['repacker', 'dataLength', { dest: 0x3fff0 }, { length: 0x20 }, 'At dest 0x3FFF0 the packed block (32 bytes) would run past ' +
      'the end of the image (262,160 bytes). The highest dest that holds it, ending on the image\'s last byte, is 0x3FFF0.'],
    ['repacker', 'dataLength', { dest: 0 }, { length: 262161 }, 'The packed block is 262,161 bytes and the whole image only ' +
      '262,160 bytes: no dest can hold it. Pack less data, or data that packs smaller.'],
    ['unpacker', 'source', { source: 0x40010 }, {}, 'Source: 0x40010 is not inside the image, whose offsets run from 0 to 0x4000F.'],
    ['unpacker', 'dataLength', { source: 0x3ffff, length: 0x3000 }, {}, 'Source and length: 0x3FFFF + 0x2000 = 0x41FFF runs past ' +
      'the end of the image: the block may end on its last byte, 0x4000F, but no later (source + length at most 0x40010). ' +
      'Check both against what the repacker printed.'],
  ];
  for (const [tool, refusal, numbers, result, advice] of cases) {
    assert.equal(adviceFor(tool, refused(refusal, result), numbers, format), advice, `${tool} ${refusal}`);
  }
});

test('every refusal the page has advice for is one the tools name in a run', async () => {
  const tools = await createBitstringTools();
  const image = new Uint8Array(tools.IMAGE_SIZE);
  const files = { 'data.bin': new Uint8Array(4000).map((_, i) => i * 7), 'game.rom': image, 'short.rom': image.subarray(1) };
  // [tool, argv after the invocation name, the advice's start]
  const cases = [
    ['repacker', ['missing.bin', 'game.rom', '100'], 'The data file could not be read'],
    ['repacker', ['data.bin', 'missing.rom', '100'], 'The image could not be read'],
    ['repacker', ['data.bin', 'short.rom', '100'], 'The image is 262,159 bytes'],
    ['repacker', ['data.bin', 'game.rom', '-1'], 'Dest: 0xFFFFFFFF'],
    ['repacker', ['data.bin', 'game.rom', '100', '-max=x'], 'Room: '],
    ['repacker', ['data.bin', 'game.rom', '100', '-max=10'], 'The packed block is '],
    ['repacker', ['data.bin', 'game.rom', '3FFFF'], 'At dest 0x3FFFF'],
    ['unpacker', ['missing.rom', 'out.bin', '0', '3'], 'The image could not be read'],
    ['unpacker', ['short.rom', 'out.bin', '0', '3'], 'The image is 262,159 bytes'],
    ['unpacker', ['game.rom', '/x', '0', '3'], 'Save the data as: type another name.'],
    ['unpacker', ['game.rom', 'out.bin', '40010', '3'], 'Source: 0x40010'],
    ['unpacker', ['game.rom', 'out.bin', '3FFFF', '12'], 'Source and length: 0x3FFFF + 0x12'],
  ];
  for (const [tool, argv, start] of cases) {
    const run = tools.runTool(tool, [tool, ...argv], files);
    const numbers = { imageSize: (files[argv[tool === 'repacker' ? 1 : 0]] ?? image).length, dest: tools.parseHex(argv[2]).value,
      room: 0x10, source: tools.parseHex(argv[2]).value, length: tools.parseHex(argv[3] ?? '').value };
    const advice = adviceFor(tool, run, numbers, tools);
    assert.ok(advice.startsWith(start), `${tool} ${argv.join(' ')} (${run.refusal}): ${advice}`);
  }
});

test('the last line of the console text is the message of a refusal', () => {
  assert.equal(lastLine('\nBanner\n\nStarting...\nData length error\n'), 'Data length error');
  assert.equal(lastLine(''), '');
});
