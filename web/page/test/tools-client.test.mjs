import assert from 'node:assert/strict';
import test from 'node:test';
import { inlineToolsClient, startToolsClient } from '../tools-client.js';
import { createBitstringTools } from './tools.mjs';

test('the client answers every call with a promise: runs as runTool makes them, timed, and the tools\' scan', async () => {
  const client = await startToolsClient(createBitstringTools);
  assert.deepEqual([client.IMAGE_SIZE, client.MAX_BITSTRING_LENGTH], [262160, 0x2000]);
  const image = new Uint8Array(client.IMAGE_SIZE);
  const pending = client.run('repacker', ['repacker', 'data.bin', 'game.rom', '100'], { 'data.bin': new Uint8Array(6).fill(5), 'game.rom': image });
  assert.ok(pending instanceof Promise);
  const run = await pending;
  assert.equal(run.status, 0);
  assert.equal(run.refusal, null);
  assert.deepEqual(Array.from(run.files['game.rom'].subarray(0x100, 0x103)), [0x05, 0xbd, 0x87]);
  assert.ok(run.milliseconds >= 0 && run.stdout.endsWith('Done!\n'));
  const refused = await client.run('unpacker', ['unpacker', 'game.rom', 'out.bin', '40010', '3'], { 'game.rom': image });
  assert.deepEqual([refused.status, refused.refusal], [1, 'source']);
  assert.deepEqual(await client.scanHex('0x1A000'), { converted: true, significantDigits: 5, value: 0x1a000, validOffset: true });
});

test('a run that stops inside the tools reads as a refusal with no console text, saying why', async () => {
  const stopping = { IMAGE_SIZE: 1, MAX_BITSTRING_LENGTH: 1, runTool: () => { throw new Error('unreachable'); } };
  const run = await inlineToolsClient(stopping).run('repacker', ['repacker'], {});
  assert.deepEqual(run, { stdout: '', status: -1, files: {}, result: {}, refusal: null, milliseconds: 0, stopped: 'Error: unreachable' });
});
