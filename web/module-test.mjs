// runTool as scripts call it: many runs in one module, each on its own.
//   node module-test.mjs MODULE
// Prints a line per case and last "module: N passed, N failed".  (The
// command-line suite covers what each run prints and writes; this covers
// what lies between runs and the calling conventions.)
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const { default: createBitstringTools } = await import(pathToFileURL(resolve(process.argv[2])).href);
const tools = await createBitstringTools();
const IMAGE_SIZE = 262160;
const BANNER = '\nKordavex Bitstring Repacker v1.0, by Almerund\n\n';

const results = [];
function check(name, body) {
  try {
    body();
    results.push(true);
    console.log(`ok - ${name}`);
  } catch (error) {
    results.push(false);
    console.log(`FAILED - ${name}\n    ${error.message}`);
  }
}
function expect(condition, message) {
  if (!condition) throw new Error(message);
}
const same = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);
const image = () => Uint8Array.from({ length: IMAGE_SIZE }, (_, i) => (i * 7) & 0xff);
const sixFives = () => new Uint8Array(6).fill(5);

check('the worked example: text, status, the patched image and debug.bin', () => {
  const given = image();
  const r = tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '100', '-debug'],
    { 'data.bin': sixFives(), 'game.rom': given });
  expect(r.stdout === BANNER + 'Starting repack\\encrypt process...\n Destination: 0x0100\n' +
    ' Best possible cache value: 0x05 (1 entries)\n\n Repacked data size: 0x0003 bytes\n\nDone!\n', r.stdout);
  expect(r.status === 0, 'status ' + r.status);
  expect(Object.keys(r.files).sort().join() === 'data.bin,debug.bin,game.rom', 'files: ' + Object.keys(r.files));
  const expected = image();
  expected.set([0x05, 0xbd, 0x87], 0x100);
  expect(same(r.files['game.rom'], expected), 'the image is not patched at 0x100 alone');
  expect(same(r.files['debug.bin'], [0x05, 0xbd, 0x87]), 'debug.bin differs');
  expect(same(given, image()), "the caller's image array was changed");
});

check('a run sees only its own files, and leaves nothing for the next', () => {
  tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '100', '-debug'],
    { 'data.bin': sixFives(), 'game.rom': image() });
  const r = tools.runTool('unpacker', ['unpacker', 'game.rom', 'out.bin', '100', '3'], {});
  expect(r.stdout.endsWith('Error loading input file\n') && r.status === 1, r.stdout);
  expect(Object.keys(r.files).length === 0, 'files left over: ' + Object.keys(r.files));
});

check('the same run again and again gives the same result, after refusals too', () => {
  const run = () => tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '4000E'],
    { 'data.bin': sixFives(), 'game.rom': image() });
  const first = run();
  expect(first.stdout.endsWith('Data length error\n') && first.status === 1, first.stdout);
  for (let i = 0; i < 50; ++i) {
    tools.runTool('repacker', ['repacker'], {});
    tools.runTool('unpacker', ['unpacker', 'game.rom', 'out.bin', '100', '3', '-debug'], { 'game.rom': image() });
    const again = run();
    expect(again.stdout === first.stdout && again.status === first.status, 'run ' + i + ' differs');
    expect(same(again.files['game.rom'], image()), 'a refused run changed the image');
  }
});

check('a packed image unpacks in the same module, debug.txt with LF line ends', () => {
  const packed = tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '100'],
    { 'data.bin': sixFives(), 'game.rom': image() });
  const r = tools.runTool('unpacker', ['unpacker', 'game.rom', 'out.bin', '100', '3', '-debug'],
    { 'game.rom': packed.files['game.rom'] });
  expect(r.status === 0 && same(r.files['out.bin'], sixFives()), r.stdout);
  const listing = new TextDecoder().decode(r.files['debug.txt']);
  expect(listing === '$0000 - 0x05 (cache)\n$0001 - (LZ Copy) Source: 0x3B, Length: 0x05, Data:  00 00 00 00 00 \n',
    JSON.stringify(listing));
});

check('the usage line shows the invocation name after its last separator', () => {
  const r = tools.runTool('repacker', ['C:\\tools\\repacker.exe'], {});
  expect(r.stdout.startsWith(BANNER + 'Usage: repacker.exe <infile>') && r.status === 1, r.stdout);
  const empty = tools.runTool('unpacker', [], {});
  expect(empty.stdout.includes('\nUsage:  <infile>') && empty.status === 1, empty.stdout);
});

check('files may come as any typed array or ArrayBuffer', () => {
  const bytes = image();
  const r = tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '100'],
    { 'data.bin': sixFives().buffer, 'game.rom': new DataView(bytes.buffer) });
  expect(r.status === 0, r.stdout);
});

check('a wrong call throws a TypeError and the module goes on', () => {
  const wrong = [
    () => tools.runTool('packer', ['packer'], {}),
    () => tools.runTool('repacker', 'repacker data.bin', {}),
    () => tools.runTool('repacker', ['repacker'], { 'dir/data.bin': new Uint8Array(1) }),
    () => tools.runTool('repacker', ['repacker'], { '..': new Uint8Array(1) }),
    () => tools.runTool('repacker', ['repacker'], { 'data.bin': 'text' }),
  ];
  wrong.forEach((call, i) => {
    let thrown = null;
    try {
      call();
    } catch (error) {
      thrown = error;
    }
    expect(thrown instanceof TypeError, `call ${i} threw ${thrown}`);
  });
  expect(tools.runTool('repacker', ['repacker'], {}).status === 1, 'the module stopped');
});

const passed = results.filter(Boolean).length;
console.log(`module: ${passed} passed, ${results.length - passed} failed`);
process.exitCode = passed === results.length ? 0 : 1;
