import assert from 'node:assert/strict';
import test from 'node:test';
import { commandLine, distinctName, fileName, packNames, patchedName, saveNameNote, savedImageName, unpackNames } from '../../page/names.js';

test('a name is its last part, with what file systems refuse made "_", or the fallback', () => {
  // [given, the name]
  const cases = [
    ['C:\\roms\\x.bin', 'x.bin'],
    ['a/b:c.rom', 'b_c.rom'],
    ['what?.bin', 'what_.bin'],
    ['tab\there', 'tab_here'],
    ['  .hidden.  ', 'hidden'],
    ['dir/', 'fallback'],
    ['...', 'fallback'],
    [undefined, 'fallback'],
  ];
  for (const [given, name] of cases) assert.equal(fileName(given, 'fallback'), name, String(given));
});

test('a name taken, letter case aside, gets -2, -3, ... before its extension', () => {
  assert.equal(distinctName('data.bin', ['debug.bin']), 'data.bin');
  assert.equal(distinctName('Debug.BIN', ['debug.bin']), 'Debug-2.BIN');
  assert.equal(distinctName('game', ['game', 'GAME-2']), 'game-3');
  assert.equal(distinctName('.rom', ['.rom']), '.rom-2');
  assert.equal(patchedName('game.rom'), 'game-patched.rom');
  assert.equal(patchedName('game'), 'game-patched');
});

test('a run\'s names never meet each other nor the debug file', () => {
  assert.deepEqual(packNames('debug.bin', 'debug.bin'), { dataName: 'debug-2.bin', imageName: 'debug-3.bin' });
  assert.deepEqual(packNames(undefined, 'level.bin'), { dataName: 'data.bin', imageName: 'level.bin' });
  assert.deepEqual(unpackNames('game.rom', 'GAME.rom'), { imageName: 'game.rom', outputName: 'GAME-2.rom' });
  assert.deepEqual(unpackNames('debug.txt', ''), { imageName: 'debug-2.txt', outputName: 'data.bin' });
  assert.equal(savedImageName('', 'game-patched.rom'), 'game-patched.rom');
  assert.equal(savedImageName('debug.bin', 'game-patched.rom'), 'debug-2.bin');
});

test('the note under "Save the data as" says why the data gets another name', () => {
  // [typed, the image's name, the note]
  const cases = [
    ['data.bin', 'game.rom', ''],
    ['  data.bin ', 'game.rom', ''],
    ['C:\\out\\x.bin', 'game.rom', 'The data will be saved as x.bin.'],
    ['debug.txt', 'game.rom', 'The data will be saved as debug-2.txt, since debug.txt is the name of the listing.'],
    ['Debug.TXT', 'game.rom', 'The data will be saved as Debug-2.TXT, since debug.txt is the name of the listing.'],
    ['game.rom', 'game.rom', 'The data will be saved as game-2.rom, since the image has that name.'],
    ['', undefined, 'The data will be saved as data.bin.'],
  ];
  for (const [typed, image, note] of cases) assert.equal(saveNameNote(typed, image), note, typed);
});

test('a command line quotes what a shell would take apart', () => {
  assert.equal(commandLine(['repacker', 'level.bin', 'game.rom', '1A000', '-max=800']), 'repacker level.bin game.rom 1A000 -max=800');
  assert.equal(commandLine(['unpacker', 'my game.rom', "it's.bin"]), "unpacker 'my game.rom' 'it'\\''s.bin'");
});
