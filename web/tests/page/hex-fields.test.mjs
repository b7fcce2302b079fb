import assert from 'node:assert/strict';
import test from 'node:test';
import { readHexField } from '../../page/hex-fields.js';
import { createBitstringTools } from './tools.mjs';

const tools = await createBitstringTools();
const read = (typed) => readHexField('Dest', typed, tools.parseHex);

test('a clean number is read as the tools read its digits, in any of the ways people write it', async () => {
  // [typed, the word the tool is given, its value]
  const cases = [
    ['1A000', '1A000', 0x1a000],
    ['0x1a000', '1a000', 0x1a000],
    ['1A000h', '1A000', 0x1a000],
    ['  1A000  ', '1A000', 0x1a000],
    ['１Ａ０００', '1A000', 0x1a000],
    ['0', '0', 0],
    ['0000000001A000', '0000000001A000', 0x1a000],
    // Eight digits are the most the tools read whole; these they then refuse themselves.
    ['FFFFFFFF', 'FFFFFFFF', 0xffffffff],
    ['80000000', '80000000', 0x80000000],
  ];
  for (const [typed, word, value] of cases) assert.deepEqual(await read(typed), { value, word }, typed);
});

test('nothing typed is empty, and a number longer than the tools read whole is refused', async () => {
  assert.deepEqual(await read(''), { empty: true });
  assert.deepEqual(await read(' \u3000 '), { empty: true });
  for (const typed of ['100000000', '1FFFFFFFF', 'FFFFFFFFFFFFFFFFF']) {
    assert.deepEqual(await read(typed),
      { message: 'Dest: "' + typed + '" has more than eight hexadecimal digits, more than any offset or length.' });
  }
});

test('anything else is refused with what the tool would read and where it stops', async () => {
  assert.equal((await read('1AOOO')).message, 'Dest: "1AOOO" is not a hexadecimal number; the console tool would read only ' +
    '0x1A = 26, stopping at "O" (the letter O, not the digit 0). Type only the digits 0–9 and the letters A–F, such as 1A000.');
  // [typed, what the message must hold]
  const cases = [
    ['1A 000', ['read only 0x1A = 26', 'a space (no separators']],
    ['0x1Al', ['read only 0x1A = 26', '"l" (a letter, not the digit 1)']],
    ['-1', ['read it as a negative number. Type only']],
    ['0x', ['read only 0x0 = 0, the 0 of a "0x" that no digit follows. Type only']],
    ['0xZ', ['read only 0x0 = 0, the 0 of a "0x" that no digit follows.']],
    ['0x1G', ['read only 0x1 = 1, stopping at "G"']],
    ['+5', ['read only 0x5 = 5', '"+" (no sign)']],
    ['$1A000', ['find no number in it', '"$"']],
    ['1A000 2A000', ['read only 0x1A000 = 106,496']],
  ];
  for (const [typed, parts] of cases) {
    const { message } = await read(typed);
    for (const part of parts) assert.ok(message.includes(part), `${typed}: ${message}`);
  }
});
