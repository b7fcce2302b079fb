import assert from 'node:assert/strict';
import test from 'node:test';
import { inlineToolsClient, serveTools, startToolsClient, workerToolsClient } from '../../page/tools-client.js';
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

// A worker of the tools over messages on this thread, as a Worker does them:
// copies, delivered later; a worker terminated hears and says nothing more.
function fakeWorkers(createTools) {
  const started = [];
  const startWorker = () => {
    const scope = { postMessage: (data) => setTimeout(() => alive && worker.onmessage?.({ data: structuredClone(data) })) };
    let alive = true;
    const worker = {
      postMessage: (data) => setTimeout(() => alive && scope.onmessage?.({ data: structuredClone(data) })),
      terminate: () => { alive = false; },
    };
    started.push(worker);
    serveTools(scope, createTools);
    return worker;
  };
  return { started, startWorker };
}

test('a client of tools in a worker answers as the inline one, and Cancel stops a run and starts a new worker', async () => {
  const { started, startWorker } = fakeWorkers(createBitstringTools);
  const client = await workerToolsClient(startWorker);
  const inline = await startToolsClient(createBitstringTools);
  assert.deepEqual([client.IMAGE_SIZE, client.MAX_BITSTRING_LENGTH], [262160, 0x2000]);
  const files = { 'data.bin': new Uint8Array(300).fill(7), 'game.rom': new Uint8Array(262160) };
  const argv = ['repacker', 'data.bin', 'game.rom', '100', '-optimal'];
  const [inWorker, here] = await Promise.all([client.run('repacker', argv, files), inline.run('repacker', argv, files)]);
  assert.deepEqual({ ...inWorker, milliseconds: 0 }, { ...here, milliseconds: 0 });
  assert.deepEqual(files['game.rom'], new Uint8Array(262160), 'the page\'s own image changed');

  const running = client.run('repacker', argv, files);
  const scanning = client.scanHex('1A000');
  await client.cancel();
  assert.deepEqual(await running, { stdout: '', status: -1, files: {}, result: {}, refusal: null, milliseconds: 0, stopped: 'cancelled' });
  assert.equal((await scanning).value, 0x1a000, 'a scan under way is not answered by the new worker');
  assert.equal(started.length, 2);
  assert.equal((await client.run('repacker', argv, files)).status, 0);
});

test('a worker that fails under a run: the run answers as stopped, saying why, and the next goes to a new worker', async () => {
  const { started, startWorker } = fakeWorkers(createBitstringTools);
  const client = await workerToolsClient(startWorker);
  const [first] = started;
  const deliver = first.postMessage;
  // The error no run caught, as a Worker reports one: on the page's side, later.
  first.postMessage = (data) => (data.call === 'run' ? setTimeout(() => first.onerror({ message: 'Uncaught RangeError: out of memory' })) : deliver(data));
  const files = { 'data.bin': new Uint8Array(300).fill(7), 'game.rom': new Uint8Array(262160) };
  const argv = ['repacker', 'data.bin', 'game.rom', '100'];
  const scanning = client.scanHex('1A000');
  assert.deepEqual(await client.run('repacker', argv, files),
    { stdout: '', status: -1, files: {}, result: {}, refusal: null, milliseconds: 0, stopped: 'Uncaught RangeError: out of memory' });
  assert.equal((await scanning).value, 0x1a000);
  assert.equal((await client.run('repacker', argv, files)).status, 0);
  assert.equal(started.length, 2);
});

test('a run that stops inside the module: the tools are started again for the calls after it', async () => {
  // Tools that stop inside the module on a run given "trap", and are of no use after, as the module is.
  const trapping = async () => {
    const tools = await createBitstringTools();
    let stopped = false;
    return { ...tools, runTool: (tool, argv, files, options) => {
      if (stopped || argv.includes('trap')) {
        stopped = true;
        throw new Error('RuntimeError: unreachable');
      }
      return tools.runTool(tool, argv, files, options);
    } };
  };
  const { started, startWorker } = fakeWorkers(trapping);
  const client = await workerToolsClient(startWorker);
  const files = { 'data.bin': new Uint8Array(300).fill(7), 'game.rom': new Uint8Array(262160) };
  const argv = ['repacker', 'data.bin', 'game.rom', '100'];
  const [trapped, next] = await Promise.all([client.run('repacker', [...argv, 'trap'], files), client.run('repacker', argv, files)]);
  assert.equal(trapped.stopped, 'Error: RuntimeError: unreachable');
  assert.equal(next.status, 0, 'the run after the stopped one: ' + next.stopped);
  assert.equal(started.length, 2);
});

test('a worker whose tools do not start says why', async () => {
  const { startWorker } = fakeWorkers(async () => { throw new Error('no WebAssembly here'); });
  await assert.rejects(workerToolsClient(startWorker), /no WebAssembly here/);
});
