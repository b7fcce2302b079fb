// runTool as scripts call it: many runs in one module, each on its own.
//   node module-test.mjs MODULE
// Prints a line per case and last "module: N passed, N failed".  (The
// command-line suite covers what each run prints and writes; this covers
// what lies between runs, the calling conventions, and the results as data
// against the console text and the files of the same run.)
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { IMAGE_SIZE, sampleData } from './test-data.mjs';

const { createBitstringTools } = await import(pathToFileURL(resolve(process.argv[2])).href);
const tools = await createBitstringTools();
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
const json = (value) => JSON.stringify(value);

// A number the console text prints as "LABEL: 0xHEX", or undefined.
function printed(text, label) {
  const match = new RegExp(label.replace(/[.()]/g, '\\$&') + ': 0x([0-9A-F]+)').exec(text);
  return match ? parseInt(match[1], 16) : undefined;
}

// What the repacker's console text says, as its result would say it.
function repackerText(stdout) {
  const said = {};
  const dest = printed(stdout, ' Destination');
  if (dest !== undefined) said.dest = dest;
  const cache = / Best possible cache value: 0x([0-9A-F]{2}) \((\d+) entries\)/.exec(stdout);
  if (cache) {
    said.cacheValue = parseInt(cache[1], 16);
    said.cacheCount = Number(cache[2]);
  }
  const length = printed(stdout, ' Repacked data size') ?? printed(stdout, 'Bitstring does not fit');
  if (length !== undefined) said.length = length;
  return said;
}

// A token's line of debug.txt.
const hex = (value, digits) => value.toString(16).toUpperCase().padStart(digits, '0');
function listingLine(token) {
  const head = '$' + hex(token.position, 4) + ' - ';
  if (token.kind === 'cache') return head + '0x' + hex(token.value, 2) + ' (cache)\n';
  if (token.kind === 'literal') return head + '0x' + hex(token.value, 2) + '\n';
  return head + '(LZ Copy) Source: 0x' + hex(token.slot, 2) + ', Length: 0x' + hex(token.length, 2) + ', Data:  ' +
    token.deltas.map((delta) => hex(delta, 2) + ' ').join('') + '\n';
}

// The tokens run on from position 0 without a gap, and their deltas summed
// up are the data.
function expectTokensMakeData(tokens, data) {
  let position = 0;
  let sum = 0;
  const summed = [];
  for (const token of tokens) {
    expect(token.position === position, 'a token at ' + token.position + ' where ' + position + ' was due');
    const deltas = token.kind === 'copy' ? token.deltas : [token.value];
    expect(deltas.length === token.length, 'a token of length ' + token.length + ' gives ' + deltas.length + ' deltas');
    for (const delta of deltas) summed.push((sum = (sum + delta) & 0xff));
    position += token.length;
  }
  expect(same(summed, data), 'the tokens\' deltas do not sum up to the data');
}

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

check('a name outside the run\'s directory is refused as in a missing folder, and no run finds it later', () => {
  const packed = tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '100'], { 'data.bin': sixFives(), 'game.rom': image() });
  const b = packed.files['game.rom'];
  const cases = [
    // [output name, what the unpacker prints last, the file the run returns]
    ['/tmp/x', 'Error loading output file\n', null],
    ['../x', 'Error loading output file\n', null],
    ['/x', 'Error loading output file\n', null],
    ['/home/web_user/x', 'Error loading output file\n', null],
    ['/dev/x', 'Error loading output file\n', null],
    ['missing/x', 'Error loading output file\n', null],
    ['/run/x', 'Done!\n', 'x'],
    ['../run/x', 'Done!\n', 'x'],
  ];
  for (const [name, last, returned] of cases) {
    const r = tools.runTool('unpacker', ['unpacker', 'b', name, '100', '3'], { b });
    expect(r.stdout.endsWith(last) && r.status === (returned ? 0 : 1), name + ':\n' + r.stdout);
    const names = Object.keys(r.files).sort().join();
    expect(names === (returned ? 'b,' + returned : 'b'), name + ': files ' + names);
    if (returned) expect(same(r.files[returned], sixFives()), name + ': not the data');
    const later = tools.runTool('unpacker', ['unpacker', name, 'out.bin', '100', '3'], {});
    expect(later.stdout.endsWith('Error loading input file\n'), name + ' is there for a later run:\n' + later.stdout);
  }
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
    () => tools.runTool('repacker', ['repacker'], {}, true),
    () => tools.parseHex(16),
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

check('the constants are the sizes the tools hold to', () => {
  expect(tools.IMAGE_SIZE === IMAGE_SIZE && tools.MAX_BITSTRING_LENGTH === 0x2000,
    tools.IMAGE_SIZE + ', ' + tools.MAX_BITSTRING_LENGTH);
  const size = (bytes) => tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '0'],
    { 'data.bin': sixFives(), 'game.rom': bytes }).stdout.endsWith('Output file size error\n');
  expect(!size(new Uint8Array(tools.IMAGE_SIZE)) && size(new Uint8Array(tools.IMAGE_SIZE - 1)) &&
    size(new Uint8Array(tools.IMAGE_SIZE + 1)), 'the repacker takes another image size');
  const cut = tools.runTool('unpacker', ['unpacker', 'game.rom', 'out.bin', '0', (tools.MAX_BITSTRING_LENGTH + 1).toString(16)],
    { 'game.rom': image() });
  expect(cut.result.length === tools.MAX_BITSTRING_LENGTH && cut.result.lengthCut, json(cut.result));
});

check('parseHex is the scan the repacker makes of dest', () => {
  const texts = ['1A000', '1a000', '  +0x1A000', '0X10', '0x', '0', '-0', '-1', '$1A000', 'G1', '', '  ',
    '0000000100', '123456789', '3FFFF xyz', '1\u00e9', '40010'];
  for (const text of texts) {
    const scan = tools.parseHex(text);
    const r = tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', text], { 'data.bin': sixFives(), 'game.rom': image() });
    const refused = r.stdout.endsWith('Destination address error\n');
    expect(scan.validOffset === !refused, `"${text}": validOffset ${scan.validOffset}, but the repacker said:\n${r.stdout}`);
    if (!refused) expect(scan.value === r.result.dest && scan.value === printed(r.stdout, ' Destination'), `"${text}": ${json(scan)}`);
  }
  const cases = [
    ['0x', { converted: true, significantDigits: 0, value: 0, validOffset: true }],
    ['-1', { converted: true, significantDigits: 1, value: -1, validOffset: false }],
    ['ffffffff', { converted: true, significantDigits: 8, value: -1, validOffset: false }],
    ['0000000100', { converted: true, significantDigits: 3, value: 256, validOffset: true }],
    ['$1', { converted: false, significantDigits: 0, value: 0, validOffset: false }],
  ];
  for (const [text, expected] of cases) expect(json(tools.parseHex(text)) === json(expected), `"${text}": ${json(tools.parseHex(text))}`);
});

check('the repacker\'s result says what its text says, and changed is where the image changed', () => {
  const data = sampleData(12000, 7);
  for (const flags of [[], ['-optimal'], ['-0', '-debug'], ['-optimal', '-0', '-max=4000']]) {
    const given = image();
    const r = tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '2A000', ...flags],
      { 'data.bin': data, 'game.rom': given }, { otherMode: true });
    const label = flags.join(' ') || 'no flags';
    expect(r.status === 0, label + ':\n' + r.stdout);
    const { changed, otherModeLength, ...numbers } = r.result;
    expect(json(numbers) === json(repackerText(r.stdout)), label + ': ' + json(r.result) + '\n' + r.stdout);
    expect(changed.start === r.result.dest && changed.end === r.result.dest + r.result.length, label + ': ' + json(changed));
    const patched = r.files['game.rom'];
    expect(patched.every((byte, i) => (i >= changed.start && i < changed.end) || byte === given[i]),
      label + ': a byte outside changed differs');
    if (flags.includes('-debug')) expect(same(r.files['debug.bin'], patched.subarray(changed.start, changed.end)), 'debug.bin is not the bytes written');
    // The other mode's length is the one a run in that mode prints.
    const otherFlags = flags.includes('-optimal') ? flags.filter((flag) => flag !== '-optimal') : [...flags, '-optimal'];
    const other = tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '2A000', ...otherFlags, '-max=FFFFF'],
      { 'data.bin': data, 'game.rom': image() });
    expect(otherModeLength === printed(other.stdout, ' Repacked data size'), label + ': otherModeLength ' + otherModeLength +
      ', the other mode prints\n' + other.stdout);
    expect(otherModeLength !== r.result.length, label + ': both modes give ' + otherModeLength + ' bytes: no test of the mode');
  }
  const unasked = tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '2A000'], { 'data.bin': data, 'game.rom': image() });
  expect(!('otherModeLength' in unasked.result), 'otherModeLength without asking: ' + json(unasked.result));
});

check('a refused run\'s result has what its text printed before the refusal, and no change', () => {
  const data = sampleData(4000, 3);
  const cases = [
    [['repacker', 'data.bin', 'game.rom', '100', '-max=10'], 'Bitstring does not fit: '],
    [['repacker', 'data.bin', 'game.rom', '3FFF0'], 'Data length error\n'],
    [['repacker', 'data.bin', 'game.rom', '-1'], 'Destination address error\n'],
    [['repacker', 'data.bin', 'game.rom', '100', '-max=$'], 'Room size error\n'],
    [['repacker', 'missing.bin', 'game.rom', '100'], 'Error loading input file\n'],
    [['repacker'], 'Usage: '],
  ];
  for (const [argv, message] of cases) {
    const r = tools.runTool('repacker', argv, { 'data.bin': data, 'game.rom': image() }, { otherMode: true });
    expect(r.status === 1 && r.stdout.includes(message), argv.join(' ') + ':\n' + r.stdout);
    expect(same(r.files['game.rom'] ?? image(), image()), argv.join(' ') + ': the image changed');
    const { otherModeLength, ...numbers } = r.result;
    expect((otherModeLength !== undefined) === ('length' in numbers), argv.join(' ') + ': ' + json(r.result));
    if (message === 'Data length error\n') {
      // The length is known, though the text does not show it.
      expect(numbers.dest + numbers.length > IMAGE_SIZE, json(r.result));
      delete numbers.length;
    }
    expect(json(numbers) === json(repackerText(r.stdout)), argv.join(' ') + ': ' + json(r.result) + '\n' + r.stdout);
  }
  for (const argv of [['unpacker', 'game.rom', 'out.bin', '40010', '3'], ['unpacker', 'game.rom', 'out.bin', '3FFFF', '12'],
    ['unpacker', 'missing.rom', 'out.bin', '0', '3']]) {
    const r = tools.runTool('unpacker', argv, { 'game.rom': image() });
    expect(r.status === 1 && json(r.result) === '{}', argv.join(' ') + ': ' + json(r.result) + '\n' + r.stdout);
  }
});

check('a refused run names the check that refused it, one that did its work none', () => {
  const data = sampleData(4000, 3);
  const files = () => ({ 'data.bin': data, 'game.rom': image(), 'short.rom': image().subarray(1), 'debug.bin': data });
  // [tool, argv after the invocation name, the refusal, the message it goes with]
  const cases = [
    ['repacker', [], 'usage', 'Usage: '],
    ['repacker', ['missing.bin', 'game.rom', '100'], 'inputUnreadable', 'Error loading input file\n'],
    ['repacker', ['data.bin', 'missing.rom', '100'], 'outputUnreadable', 'Error loading output file\n'],
    ['repacker', ['data.bin', 'short.rom', '100'], 'imageSize', 'Output file size error\n'],
    ['repacker', ['data.bin', 'game.rom', '-1'], 'dest', 'Destination address error\n'],
    ['repacker', ['data.bin', 'game.rom', '100', '-max=$'], 'room', 'Room size error\n'],
    ['repacker', ['debug.bin', 'game.rom', '100', '-debug'], 'debugClash', 'Debug file is the input or output file\n'],
    ['repacker', ['data.bin', 'game.rom', '100', '-max=10'], 'doesNotFit', 'Bitstring does not fit: '],
    ['repacker', ['data.bin', 'game.rom', '3FFF0'], 'dataLength', 'Data length error\n'],
    ['unpacker', ['missing.rom', 'out.bin', '0', '3'], 'inputUnreadable', 'Error loading input file\n'],
    ['unpacker', ['short.rom', 'out.bin', '0', '3'], 'imageSize', 'Input file size error\n'],
    ['unpacker', ['game.rom', 'game.rom', '0', '3'], 'outputIsInput', 'Output file is the input file\n'],
    ['unpacker', ['game.rom', '/x', '0', '3'], 'outputUnreadable', 'Error loading output file\n'],
    ['unpacker', ['game.rom', 'out.bin', '40010', '3'], 'source', 'Source address error\n'],
    ['unpacker', ['game.rom', 'out.bin', '3FFFF', '12'], 'dataLength', 'Data length error\n'],
  ];
  for (const [tool, argv, refusal, message] of cases) {
    const r = tools.runTool(tool, [tool, ...argv], files());
    const label = [tool, ...argv].join(' ');
    expect(r.status === 1 && r.stdout.includes(message), label + ':\n' + r.stdout);
    expect(r.refusal === refusal, label + ': the refusal is ' + r.refusal);
  }
  for (const tool of ['repacker', 'unpacker']) {
    const argv = tool === 'repacker' ? ['data.bin', 'game.rom', '100'] : ['game.rom', 'out.bin', '100', '3'];
    const r = tools.runTool(tool, [tool, ...argv], files());
    expect(r.status === 0 && r.refusal === null, tool + ': status ' + r.status + ', refusal ' + r.refusal);
  }
});

check('the unpacker\'s tokens are what debug.txt lists, and make the data', () => {
  const data = sampleData(6000, 11);
  const packed = tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '1000'], { 'data.bin': data, 'game.rom': image() });
  const length = packed.result.length.toString(16);
  for (const [lengthText, cut] of [[length, false], ['2001', true], ['FFFFFFF', true]]) {
    const r = tools.runTool('unpacker', ['unpacker', 'game.rom', 'out.bin', '1000', lengthText, '-debug'],
      { 'game.rom': packed.files['game.rom'] });
    expect(r.status === 0, r.stdout);
    const { source, length: used, lengthCut, tokens } = r.result;
    expect(source === printed(r.stdout, ' Source') && used === printed(r.stdout, ' Length'), json({ source, used }) + '\n' + r.stdout);
    expect(lengthCut === cut && lengthCut === r.stdout.includes('Max. data length is 0x2000; setting length to max.\n'),
      lengthText + ': lengthCut ' + lengthCut);
    const listing = new TextDecoder().decode(r.files['debug.txt']);
    expect(tokens.map(listingLine).join('') === listing, lengthText + ': the tokens are not the listing');
    expectTokensMakeData(tokens, r.files['out.bin']);
    const kinds = new Set(tokens.map((token) => token.kind));
    expect(kinds.size === 3, 'kinds decoded: ' + [...kinds].join(', '));
    // The same tokens without -debug.
    const plain = tools.runTool('unpacker', ['unpacker', 'game.rom', 'out.bin', '1000', lengthText], { 'game.rom': packed.files['game.rom'] });
    expect(!('debug.txt' in plain.files) && json(plain.result.tokens) === json(tokens), lengthText + ': other tokens without -debug');
  }
  const none = tools.runTool('unpacker', ['unpacker', 'game.rom', 'out.bin', '1000', '1', '-debug'], { 'game.rom': image() });
  expect(none.status === 0 && none.result.tokens.length === 0 && none.files['debug.txt'].length === 0, json(none.result));
});

check('a block that ends on the image\'s last byte unpacks whole in every mode, its tokens making all of the data', () => {
  // Data whose last delta the default mode codes as a cache token, which the
  // unpacker once took for the final byte's fill.
  const blocks = [[0x00, 0x01, 0x22, 0x23, 0x24], [1, 2, 3, 4, 5, 6, 7, 8],
    Array.from('Press START to continueAB', (c) => c.charCodeAt(0))].map((bytes) => Uint8Array.from(bytes));
  for (const data of blocks) {
    for (const flags of [[], ['-0'], ['-optimal']]) {
      const pack = (dest) => tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', dest, ...flags],
        { 'data.bin': data, 'game.rom': image() });
      const length = pack('100').result.length;
      const dest = (IMAGE_SIZE - length).toString(16);
      const label = Array.from(data.subarray(0, 8), (byte) => hex(byte, 2)).join(' ') + ' ' + flags.join(' ') + ' at ' + dest;
      const packed = pack(dest);
      expect(packed.status === 0, label + ':\n' + packed.stdout);
      const r = tools.runTool('unpacker', ['unpacker', 'game.rom', 'out.bin', dest, length.toString(16), '-debug'],
        { 'game.rom': packed.files['game.rom'] });
      expect(r.status === 0 && same(r.files['out.bin'], data), label + ': not the data, whole\n' + r.stdout);
      expectTokensMakeData(r.result.tokens, data);
    }
  }
});

check('a file given by the name an earlier run replaced comes back, whether the run writes it or not', () => {
  // Runs in this order, in one module: each tool once replacing its given
  // listing, then runs given the same names that leave them alone, then
  // replace them again.
  const packed = tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '100'], { 'data.bin': sixFives(), 'game.rom': image() });
  const stale = Uint8Array.of(0x4f, 0x4c, 0x44);
  const repack = (flags) => tools.runTool('repacker', ['repacker', 'data.bin', 'game.rom', '100', ...flags],
    { 'data.bin': sixFives(), 'game.rom': image(), 'debug.bin': stale });
  const unpack = (flags) => tools.runTool('unpacker', ['unpacker', 'game.rom', 'out.bin', '100', '3', ...flags],
    { 'game.rom': packed.files['game.rom'], 'debug.txt': stale });
  const listing = new TextEncoder().encode('$0000 - 0x05 (cache)\n$0001 - (LZ Copy) Source: 0x3B, Length: 0x05, Data:  00 00 00 00 00 \n');
  const runs = [
    ['repacker -debug', () => repack(['-debug']), 'debug.bin', [0x05, 0xbd, 0x87]],
    ['unpacker -debug', () => unpack(['-debug']), 'debug.txt', listing],
    ['repacker', () => repack([]), 'debug.bin', stale],
    ['unpacker', () => unpack([]), 'debug.txt', stale],
    ['repacker, refused', () => repack(['-max=1']), 'debug.bin', stale],
    ['repacker -debug', () => repack(['-debug']), 'debug.bin', [0x05, 0xbd, 0x87]],
    ['repacker', () => repack([]), 'debug.bin', stale],
    ['unpacker -debug', () => unpack(['-debug']), 'debug.txt', listing],
    ['unpacker', () => unpack([]), 'debug.txt', stale],
  ];
  runs.forEach(([label, run, name, expected], i) => {
    const r = run();
    expect(r.status === (label.endsWith('refused') ? 1 : 0), `run ${i + 1}, ${label}:\n${r.stdout}`);
    expect(name in r.files, `run ${i + 1}, ${label}: no ${name} among ${Object.keys(r.files).join(', ')}`);
    expect(same(r.files[name], expected), `run ${i + 1}, ${label}: ${name} is not ${expected === stale ? 'the file given' : 'the one written'}`);
  });
});

check('an instance has its own members alone: nothing of the compiled module', () => {
  expect(Object.keys(tools).sort().join() === 'IMAGE_SIZE,MAX_BITSTRING_LENGTH,parseHex,runTool', Object.keys(tools).join());
  expect(Object.isFrozen(tools) && Object.getPrototypeOf(tools) === Object.prototype, 'not a plain, frozen object');
  for (const name of ['HEAP8', 'HEAPU8', 'HEAPF64', 'asm', 'run', 'stdin', 'FS', '_malloc', 'ready']) {
    expect(!(name in tools), name + ' is on the instance');
  }
});

const passed = results.filter(Boolean).length;
console.log(`module: ${passed} passed, ${results.length - passed} failed`);
process.exitCode = passed === results.length ? 0 : 1;
