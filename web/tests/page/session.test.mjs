import assert from 'node:assert/strict';
import test from 'node:test';
import { checkRows, damagedBy, inBlock, nextDest, packArgv, packRow, replay, rowOf } from '../../page/session.js';
import { readManifest, sessionManifest, sessionScript } from '../../page/session-exports.js';
import { stateText } from '../../page/session-report.js';
import { startToolsClient } from '../../page/tools-client.js';
import { createBitstringTools } from './tools.mjs';

const tools = await startToolsClient(createBitstringTools);
const base = { name: 'game.rom', bytes: new Uint8Array(tools.IMAGE_SIZE).fill(0xff) };
const text = (words, seed) => Uint8Array.from(words.repeat(seed), (c) => c.charCodeAt(0));

// A pack as the pack panel asks for it: the data, dest and room as typed, the flags.
const pack = (dataName, data, destWord, { roomWord = '', zero = false, optimal = false } = {}) =>
  ({ dataName, data, destWord, roomWord, room: roomWord === '' ? null : parseInt(roomWord, 16), zero, optimal });

// The rows of packs done one after the other on the base, and the image.
async function session(packs) {
  const rows = [];
  let image = base.bytes;
  for (const wanted of packs) {
    const { run, image: after } = await packRow(tools, { ...wanted, dest: 0 }, image, base.name);
    assert.equal(run.status, 0, run.stdout);
    rows.push(rowOf(wanted, run, '2027-01-02T10:00:00.000Z'));
    image = after;
  }
  return { rows, image };
}

const first = pack('intro.txt', text('Welcome, traveller. ', 20), '100');
const second = pack('menu.txt', text('New game / Load / Options ', 8), '1000', { optimal: true, roomWord: '800' });
const over = pack('intro2.txt', text('Hello! ', 30), '120', { zero: true });

test('a row\'s command line is the repacker\'s, with the flags as the panel gives them', () => {
  const row = { destWord: '1A000', roomWord: '800', zero: true, optimal: true };
  assert.deepEqual(packArgv(row, 'd.bin', 'g.rom'), ['repacker', 'd.bin', 'g.rom', '1A000', '-0', '-optimal', '-max=800']);
  assert.deepEqual(packArgv({ ...row, roomWord: '', zero: false, optimal: false }, 'd.bin', 'g.rom'), ['repacker', 'd.bin', 'g.rom', '1A000']);
});

test('replaying the rows from the base makes the image of the packs; without a row, that of the others alone', async () => {
  const all = await session([first, second, over]);
  assert.deepEqual(await replay(tools, base, all.rows), all.image);
  const withoutSecond = await session([first, over]);
  assert.deepEqual(await replay(tools, base, [all.rows[0], all.rows[2]]), withoutSecond.image);
  assert.deepEqual(await replay(tools, base, []), base.bytes);
});

test('every row checked against the image: a block written over by a later pack is damaged, by that pack', async () => {
  const { rows, image } = await session([first, second, over]);
  assert.equal(damagedBy(rows, 0), 2);
  assert.equal(damagedBy(rows, 1), -1);
  const states = await checkRows(tools, rows, image, base.name);
  assert.deepEqual(states.map((state) => [state.kind, state.damagedBy]), [['failed', 2], ['passed', -1], ['passed', -1]]);
  assert.deepEqual(states.map((state) => stateText(state, rows)), ['damaged by pack 3 (intro2.txt)', 'intact', 'intact']);
  assert.match(states[0].sentence, /^Check failed: the unpacked data differs from intro\.txt/);
});

test('the next dest is the first byte after the last block, never in one', async () => {
  const { rows } = await session([second, first]);
  const end = rows[0].dest + rows[0].length;
  assert.equal(nextDest(rows, tools.IMAGE_SIZE), end);
  assert.ok(!inBlock(rows, end) && inBlock(rows, end - 1) && inBlock(rows, 0x100) && !inBlock(rows, 0xff));
  assert.equal(nextDest([], tools.IMAGE_SIZE), null);
  assert.equal(nextDest([{ dest: tools.IMAGE_SIZE - 4, length: 4 }], tools.IMAGE_SIZE), null);
});

test('the script copies the base and runs the repacker once per row, names quoted for the shell', async () => {
  const { rows } = await session([first, pack("it's.txt", text('x', 9), '2000', { optimal: true, roomWord: '800' })]);
  const script = sessionScript(base, rows, 'game-patched.rom');
  assert.equal(script.split('\n').slice(3).join('\n'), [
    'set -e',
    'repacker=${REPACKER:-repacker}',
    "cp -- 'game.rom' 'game-patched.rom'",
    '"$repacker" intro.txt game-patched.rom 100',
    '"$repacker" \'it\'\\\'\'s.txt\' game-patched.rom 2000 -optimal -max=800',
    ''].join('\n'));
  assert.match(script, /^#!\/bin\/sh\n# Rebuilds game-patched\.rom from game\.rom \(262160 bytes, CRC32 [0-9A-F]{8}\)/);
});

test('a manifest reads back as the session it was made of; anything else is refused in words', async () => {
  const { rows } = await session([first, second]);
  const manifest = sessionManifest(base, rows);
  assert.deepEqual(readManifest(manifest), { base, rows });
  const parsed = JSON.parse(manifest);
  const changed = (change) => {
    const copy = structuredClone(parsed);
    change(copy);
    return JSON.stringify(copy);
  };
  const cases = [
    ['{', 'This file is not a session manifest: it is not JSON.'],
    ['{"format":"other"}', 'This file is not a session manifest of this page.'],
    [changed((m) => { m.version = 2; }), 'This manifest is of version 2, which this page does not read.'],
    [changed((m) => { m.base.bytes = m.base.bytes.replace('/', '+'); }), 'The manifest\'s base image is damaged (its CRC32 differs).'],
    [changed((m) => { m.blocks[1].data = 'AAAA'; }), 'The manifest does not read: the data of menu.txt is damaged (its CRC32 differs).'],
    [changed((m) => { m.blocks[0].length = '15A'; }), 'The manifest does not read: a block\'s length is not a number.'],
  ];
  for (const [text, error] of cases) assert.deepEqual(readManifest(text), { error });
});
