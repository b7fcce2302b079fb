// The self-contained page in a real, headless Chromium, opened from file://
// and worked through its own controls; its downloads are compared with what
// the native programs make of the same files.
//   node page-test.mjs PAGE NATIVE_REPACKER NATIVE_UNPACKER SCREENSHOT_DIR
// The browser is CHROMIUM, or chromium / chromium-browser on PATH.  Prints a
// line per case, a screenshot of each panel goes to SCREENSHOT_DIR, and last
// comes "browser: N passed, N failed".
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { expect, launchChromium, testCases } from './test-cases.mjs';
import { createRequire } from 'node:module';
import { applyBps, applyIps } from './page/patch-appliers.mjs';
import { IMAGE_SIZE, randomData, sampleData, sampleImage } from './test-data.mjs';

if (process.argv.length !== 6) {
  console.error('usage: node page-test.mjs PAGE NATIVE_REPACKER NATIVE_UNPACKER SCREENSHOT_DIR');
  process.exit(2);
}
const [pagePath, nativeRepacker, nativeUnpacker, screenshotDir] = process.argv.slice(2).map((path) => resolve(path));
mkdirSync(screenshotDir, { recursive: true });
const work = mkdtempSync(join(tmpdir(), 'page-test-'));

// ------------------------------------------------------------ files

function write(name, bytes) {
  const path = join(work, name);
  writeFileSync(path, bytes);
  return path;
}

// Runs a native program in a directory of its own with the given files;
// returns its stdout, status and the directory's files afterwards.
let nativeRuns = 0;
function runNative(program, argv, files) {
  const directory = join(work, 'native-' + ++nativeRuns);
  mkdirSync(directory);
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(directory, name), bytes);
  const started = process.hrtime.bigint();
  const result = spawnSync(program, argv, { cwd: directory, encoding: 'latin1' });
  const milliseconds = Number(process.hrtime.bigint() - started) / 1e6;
  if (result.error) throw result.error;
  const read = (name) => {
    try {
      return new Uint8Array(readFileSync(join(directory, name)));
    } catch {
      return null;
    }
  };
  return { stdout: result.stdout, status: result.status, read, milliseconds };
}

const sameBytes = (a, b) => a !== null && b !== null && a.length === b.length && a.every((byte, i) => byte === b[i]);

// ------------------------------------------------------------ cases

const { check, finish } = testCases('browser');
const browser = await launchChromium();
const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 1000 } });
const requests = [];
const policyViolations = [];
context.on('request', (request) => requests.push(request.url()));
const page = await context.newPage();
page.setDefaultTimeout(15000);
page.on('console', (message) => {
  if (/Content.Security.Policy|Refused to/i.test(message.text())) policyViolations.push(message.text());
});
page.on('pageerror', (error) => policyViolations.push('page error: ' + error.message));
const pageUrl = pathToFileURL(resolve(pagePath)).href;

async function downloadOf(buttonSelector) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(buttonSelector)]);
  return { name: download.suggestedFilename(), bytes: new Uint8Array(readFileSync(await download.path())) };
}

// Fills the pack panel and runs it; the run starts from the image file,
// unless it is to add to the image packed so far (addTo).
async function packInPage({ data, image, dest, zero = false, optimal = false, debug = false, room = '', addTo = false }) {
  if (!addTo && await page.isVisible('#pack-restart')) await page.click('#pack-restart');
  await page.setInputFiles('#pack-data', data);
  await page.setInputFiles('#pack-image', image);
  await page.fill('#pack-dest', dest);
  await page.fill('#pack-room', room);
  await page.setChecked('#pack-zero', zero);
  await page.setChecked('#pack-optimal', optimal);
  await page.setChecked('#pack-debug', debug);
  await page.$eval('#pack-summary', (summary) => { summary.textContent = ''; });
  await page.click('#pack-run');
  await page.waitForFunction(() => !document.getElementById('pack-run').disabled &&
    document.getElementById('pack-summary').textContent !== '');
  return page.textContent('#pack-output');
}

async function unpackInPage({ image, source, length, name = 'data.bin' }) {
  if (image !== null) await page.setInputFiles('#unpack-image', image);
  await page.fill('#unpack-source', source);
  await page.fill('#unpack-length', length);
  await page.fill('#unpack-name', name);
  await page.$eval('#unpack-summary', (summary) => { summary.textContent = ''; });
  await page.click('#unpack-run');
  await page.waitForFunction(() => !document.getElementById('unpack-run').disabled &&
    document.getElementById('unpack-summary').textContent !== '');
  return page.textContent('#unpack-output');
}

// Check of the last pack, once the tools have answered.
async function checkInPage() {
  await page.$eval('#pack-check-result', (result) => { result.textContent = ''; });
  await page.click('#pack-check');
  await page.waitForFunction(() => document.getElementById('pack-check-result').textContent !== '');
}

const focused = () => page.evaluate(() => document.activeElement?.id);
const lengthPrinted = (stdout) => /Repacked data size: 0x([0-9A-F]+)/.exec(stdout)[1];

const image = sampleImage();
const data = sampleData(64 * 1024, 64);
const imagePath = write('game.rom', image);
const dataPath = write('level.bin', data);
// Small enough for a bitstring the unpacker reads whole (0x2000 bytes at most).
const smallData = sampleData(8 * 1024, 64);
const smallDataPath = write('small.bin', smallData);
const DEST = '1A000';
let packed = null;   // the page's image with the small data packed, and the length it printed

await check('the page opens from file:// and the tools start', async () => {
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.getElementById('loading').textContent !== 'Loading the tools…');
  expect((await page.textContent('#loading')) === 'Ready.', 'loading says: ' + (await page.textContent('#loading')));
});

await check('every control has a label', async () => {
  const unlabelled = await page.evaluate(() =>
    [...document.querySelectorAll('input, select, button, textarea')]
      .filter((control) => !(control.labels?.length || control.textContent.trim() || control.getAttribute('aria-label')))
      .map((control) => control.id || control.outerHTML));
  expect(unlabelled.length === 0, 'controls without a label: ' + unlabelled.join(', '));
});

await check('a pack of 64 KiB with -debug gives the native image and debug.bin byte for byte', async () => {
  const text = await packInPage({ data: dataPath, image: imagePath, dest: DEST, debug: true });
  const native = runNative(nativeRepacker, ['level.bin', 'game.rom', DEST, '-debug'], { 'level.bin': data, 'game.rom': image });
  expect(native.status === 0, 'the native repacker failed: ' + native.stdout);
  // The page shows the run as the console prints it; native argv[0] is a path.
  expect(text === native.stdout, `console text differs:\n${text}\n---\n${native.stdout}`);
  const saved = await downloadOf('#pack-save-image');
  expect(saved.name === 'game-patched.rom', 'the image is saved as ' + saved.name);
  expect(sameBytes(saved.bytes, native.read('game.rom')), 'the downloaded image differs from the native one');
  const debug = await downloadOf('#pack-save-debug');
  expect(debug.name === 'debug.bin' && sameBytes(debug.bytes, native.read('debug.bin')), 'debug.bin differs');
  expect(await page.isVisible('#pack-map'), 'no map of the image');
  const numbers = await page.textContent('#pack-numbers');
  for (const word of ['Cache value', 'Bitstring', 'Bytes changed', 'Default mode', '-optimal']) {
    expect(numbers.includes(word), `the numbers lack "${word}": ${numbers}`);
  }
  // Both modes' lengths are those the native repacker prints in each.
  const optimal = runNative(nativeRepacker, ['level.bin', 'game.rom', DEST, '-optimal'], { 'level.bin': data, 'game.rom': image });
  const lengthText = (stdout) => parseInt(/Repacked data size: 0x([0-9A-F]+)/.exec(stdout)[1], 16).toLocaleString('en') + ' bytes';
  expect(numbers.includes('Default mode' + lengthText(native.stdout) + '-optimal' + lengthText(optimal.stdout) + ','),
    `the lengths of the two modes are not the native ones: ${numbers}`);
  await page.locator('#pack').screenshot({ path: join(screenshotDir, 'pack.png') });
});

await check('-optimal -0 with a room gives the native image byte for byte', async () => {
  const text = await packInPage({ data: smallDataPath, image: imagePath, dest: DEST, zero: true, optimal: true, room: '2000' });
  const native = runNative(nativeRepacker, ['small.bin', 'game.rom', DEST, '-0', '-optimal', '-max=2000'],
    { 'small.bin': smallData, 'game.rom': image });
  expect(text === native.stdout, `console text differs:\n${text}\n---\n${native.stdout}`);
  expect(native.status === 0, 'the native repacker failed: ' + native.stdout);
  const saved = await downloadOf('#pack-save-image');
  expect(sameBytes(saved.bytes, native.read('game.rom')), 'the downloaded image differs from the native one');
  expect(!(await page.isVisible('#pack-save-debug')), 'debug.bin is offered without -debug');
  packed = { image: saved.bytes, length: /Repacked data size: 0x([0-9A-F]+)/.exec(text)[1] };
});

await check('unpacking the packed image gives the native data, and the listing starts as debug.txt does', async () => {
  expect(packed !== null, 'needs the pack case');
  const packedPath = write('packed.rom', packed.image);
  const text = await unpackInPage({ image: packedPath, source: DEST, length: packed.length, name: 'level-out.bin' });
  const native = runNative(nativeUnpacker, ['packed.rom', 'out.bin', DEST, packed.length, '-debug'], { 'packed.rom': packed.image });
  expect(text === native.stdout, `console text differs:\n${text}\n---\n${native.stdout}`);
  const saved = await downloadOf('#unpack-save-data');
  expect(saved.name === 'level-out.bin', 'the data is saved as ' + saved.name);
  expect(sameBytes(saved.bytes, native.read('out.bin')), 'the downloaded data differs from the native one');
  expect(sameBytes(saved.bytes, smallData), 'the data is not the packed data, whole');

  const lines = new TextDecoder().decode(native.read('debug.txt')).split('\n').slice(0, 40);
  const rows = await page.$$eval('#listing tbody tr', (trs) => trs.slice(0, 40).map((tr) => [...tr.cells].map((td) => td.textContent)));
  expect(rows.length === 40, 'the table has ' + rows.length + ' rows');
  rows.forEach(([position, kind, values], i) => {
    const line = lines[i];
    const expected = kind === 'cache token'
      ? `${position} - ${values.replace('delta ', '')} (cache)`
      : kind === 'literal'
        ? `${position} - ${values.replace('delta ', '')}`
        : (() => {
          const [, slot, length, deltas] = /^slot (0x..), length (0x..): (.*)$/.exec(values);
          return `${position} - (LZ Copy) Source: ${slot}, Length: ${length}, Data:  ${deltas} `;
        })();
    expect(line === expected, `row ${i} "${expected}" is not debug.txt's "${line}"`);
  });
  const hexStart = (await page.textContent('#hex')).split('\n')[0];
  // Sixteen bytes a row where the panel holds such a line, else eight.
  const perRow = hexStart.length >= 75 ? 16 : 8;
  const firstBytes = Array.from(smallData.subarray(0, perRow), (b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
  expect(hexStart.startsWith('00000000  ' + firstBytes), 'the hex view starts ' + hexStart);
  await page.locator('#unpack').screenshot({ path: join(screenshotDir, 'unpack.png') });
});

await check('the listing filter shows one kind of token', async () => {
  await page.selectOption('#listing-kind', 'copy');
  const kinds = await page.$$eval('#listing tbody tr', (trs) => [...new Set(trs.map((tr) => tr.cells[1].textContent))]);
  expect(kinds.length === 1 && kinds[0] === 'copy', 'kinds shown: ' + kinds.join(', '));
  await page.selectOption('#listing-kind', 'all');
  await page.screenshot({ path: join(screenshotDir, 'page.png'), fullPage: true });
});

await check('refusals show the console message and a sentence, download nothing, and the page stays usable', async () => {
  const shortImage = write('short.rom', image.subarray(0, IMAGE_SIZE - 1));
  const cases = [
    [{ data: dataPath, image: shortImage, dest: DEST }, 'Output file size error\n'],
    [{ data: dataPath, image: imagePath, dest: 'FFFFFFFF' }, 'Destination address error\n'],
    [{ data: dataPath, image: imagePath, dest: DEST, room: '10' }, 'Bitstring does not fit: '],
    [{ data: dataPath, image: imagePath, dest: '3FFF0' }, 'Data length error\n'],
  ];
  for (const [settings, message] of cases) {
    const text = await packInPage(settings);
    const advice = await page.textContent('#pack-advice');
    expect(text.includes('\n' + message) || text.endsWith(message), `no "${message.trim()}" in:\n${text}`);
    expect(await page.isVisible('#pack-advice') && advice.length > 10, 'no sentence for ' + message);
    expect(!(await page.isVisible('#pack-save-image')), 'an image is offered after ' + message);
    if (message.startsWith('Output')) await page.locator('#pack').screenshot({ path: join(screenshotDir, 'pack-refused.png') });
  }
  const unpackText = await unpackInPage({ image: imagePath, source: '40010', length: '3' });
  expect(unpackText.endsWith('Source address error\n'), 'unpacker said:\n' + unpackText);
  expect(!(await page.isVisible('#unpack-save-data')), 'data is offered after a refusal');
  expect(await page.isVisible('#unpack-advice'), 'no sentence for the unpacker\'s refusal');
  const again = await packInPage({ data: dataPath, image: imagePath, dest: DEST });
  expect(again.endsWith('Done!\n'), 'a pack after the refusals fails:\n' + again);
});

await check('offsets typed on the page: clean hex runs, anything else is refused at the field before anything runs', async () => {
  // [typed, the word the repacker is given, or null: refused, with what the message must hold]
  const cases = [
    ['1A000', '1A000'],
    ['0x1A000', '1A000'],
    ['1A000h', '1A000'],
    [' 1a000 ', '1a000'],
    ['１Ａ０００', '1A000'],
    ['０ｘ１ａ０００', '1a000'],
    ['1AOOO', null, ['"1AOOO"', 'read only 0x1A = 26', 'the letter O']],
    ['1A 000', null, ['"1A 000"', 'read only 0x1A = 26', 'a space']],
    ['1A,000', null, ['read only 0x1A = 26', '","']],
    ['1A.000', null, ['read only 0x1A = 26', '"."']],
    ['1A_000', null, ['read only 0x1A = 26', '"_"']],
    ['1Ａ ０００', null, ['read only 0x1 = 1']],
    ['1A000 2A000', null, ['read only 0x1A000 = 106,496']],
    ['-1', null, ['negative']],
    ['$1A000', null, ['no number']],
    ['123456789', null, ['more than eight']],
  ];
  for (const [typed, word, words] of cases) {
    if (word !== null) {
      if (await page.isVisible('#pack-restart')) await page.click('#pack-restart');
      await page.fill('#pack-dest', typed);
      await page.waitForFunction(() => document.getElementById('pack-dest-check').textContent === 'Reads as 0x1A000 = 106,496',
        null, { timeout: 5000 }).catch(() => {});
      expect((await page.textContent('#pack-dest-check')) === 'Reads as 0x1A000 = 106,496', `"${typed}": the field says ` +
        (await page.textContent('#pack-dest-check')));
    }
    const text = await packInPage({ data: smallDataPath, image: imagePath, dest: typed });
    const command = await page.textContent('#pack-command');
    if (word !== null) {
      expect(command === 'repacker small.bin game.rom ' + word, `"${typed}": the command is ${command}`);
      // Once packed, the field offers the first byte after the block, not its dest again.
      const next = (0x1a000 + parseInt(lengthPrinted(text), 16)).toString(16).toUpperCase();
      expect(await page.inputValue('#pack-dest') === next &&
        (await page.textContent('#pack-dest-check')).endsWith(', the first byte after the last block'),
        `"${typed}": after the pack the field holds ${await page.inputValue('#pack-dest')} and says ` +
        (await page.textContent('#pack-dest-check')));
      const native = runNative(nativeRepacker, ['small.bin', 'game.rom', word], { 'small.bin': smallData, 'game.rom': image });
      expect(text === native.stdout, `"${typed}": console text differs:\n${text}\n---\n${native.stdout}`);
      expect(sameBytes((await downloadOf('#pack-save-image')).bytes, native.read('game.rom')), `"${typed}": the image differs`);
    } else {
      const message = await page.textContent('#pack-dest-check');
      for (const part of words) expect(message.includes(part), `"${typed}": the field says ${message}, without ${part}`);
      expect((await page.textContent('#pack-advice')) === message, `"${typed}": the alert says ${await page.textContent('#pack-advice')}`);
      expect(command === '' && text === '', `"${typed}" ran: ${command}`);
      expect(await page.getAttribute('#pack-dest', 'aria-invalid') === 'true' && await focused() === 'pack-dest',
        `"${typed}": the field is not marked or not focused`);
      expect(!(await page.isVisible('#pack-save-image')), `"${typed}": an image is offered`);
      if (typed === '1AOOO') await page.locator('#pack').screenshot({ path: join(screenshotDir, 'page-typo.png') });
    }
  }
});

// Random bytes pack to a bitstring longer than the 0x2000 bytes the unpacker reads.
const longData = randomData(10000, 9);
const longDataPath = write('long.bin', longData);

await check('a pack longer than the unpacker reads is told, Check says how much comes back, and one click sets the room', async () => {
  const text = await packInPage({ data: longDataPath, image: imagePath, dest: DEST });
  const length = parseInt(lengthPrinted(text), 16);
  expect(length > 0x2000 && text.endsWith('Done!\n'), 'the pack gives ' + length + ' bytes:\n' + text);
  const warning = await page.textContent('#pack-warning');
  expect(await page.isVisible('#pack-warning') && warning.includes(length.toLocaleString('en') + ' bytes') &&
    warning.includes('8,192 bytes'), 'warning: ' + warning);
  const patched = (await downloadOf('#pack-save-image')).bytes;
  await checkInPage();
  const native = runNative(nativeUnpacker, ['game.rom', 'out.bin', DEST, lengthPrinted(text)], { 'game.rom': patched });
  const back = native.read('out.bin').length;
  const checked = await page.textContent('#pack-check-result');
  expect(checked.startsWith('Check failed: only ' + back.toLocaleString('en') + ' of the 10,000 bytes'), 'Check says: ' + checked);
  expect(await focused() === 'pack-check-result', 'the focus is on ' + await focused());
  await page.locator('#pack').screenshot({ path: join(screenshotDir, 'page-too-long.png') });

  const unpackText = await unpackInPage({ image: write('long.rom', patched), source: DEST, length: lengthPrinted(text) });
  const cut = runNative(nativeUnpacker, ['long.rom', 'data.bin', DEST, lengthPrinted(text), '-debug'], { 'long.rom': patched });
  expect(unpackText === cut.stdout && unpackText.includes('Max. data length is 0x2000'), 'unpack said:\n' + unpackText);
  const unpackWarning = await page.textContent('#unpack-warning');
  expect(unpackWarning.includes('It read 8,192 bytes of the block') && unpackWarning.includes('may be short') &&
    unpackWarning.includes(back.toLocaleString('en') + ' bytes of data'), 'unpack warning: ' + unpackWarning);
  expect(sameBytes((await downloadOf('#unpack-save-data')).bytes, cut.read('data.bin')), 'the data differs from the native');

  await page.click('#pack-limit-room');
  expect(await page.inputValue('#pack-room') === '2000', 'the room is ' + await page.inputValue('#pack-room'));
  expect(await page.isVisible('#pack-stale'), 'the result is not marked out of date');
  const refused = await packInPage({ data: longDataPath, image: imagePath, dest: DEST, room: '2000' });
  expect(refused.includes('Bitstring does not fit: '), 'with the room set:\n' + refused);
});

// Check on blocks whose last token the unpacker once took for the final
// byte's fill, so that their data came back short; one of them ends on the
// image's last byte, which the unpacker once refused; and empty data.
await check('Check: every block comes back whole, at the image\'s end too, and empty data as one byte 00, with why', async () => {
  const passed = (name, count) => (at) => [`Check passed: the block at ${at} unpacks to all ${count} bytes of ${name}, byte for byte.`];
  // [file name, data, with -0, dest or 'end' (the block ends on the image's last byte), what Check says]
  const cases = [
    ['cut.bin', [0x00, 0x01, 0x22, 0x23, 0x24], false, DEST, passed('cut.bin', 5)],
    ['prompt.txt', Array.from('Press START to continueAB', (c) => c.charCodeAt(0)), false, 'end', passed('prompt.txt', 25)],
    ['zeros.bin', [0, 0, 0, 0], true, 'end', passed('zeros.bin', 4)],
    ['empty.bin', [], false, DEST, (at) => ['Check: empty.bin is empty, and the block at ' + at + ' unpacks to one byte, 00.',
      'the bitstring 00 FF', 'first fill bit', 'cache token']],
  ];
  for (const [name, bytes, zero, where, says] of cases) {
    const blockData = Uint8Array.from(bytes);
    const flags = zero ? ['-0'] : [];
    const length = parseInt(lengthPrinted(runNative(nativeRepacker, [name, 'game.rom', '100', ...flags],
      { [name]: blockData, 'game.rom': image }).stdout), 16);
    const dest = where === 'end' ? (IMAGE_SIZE - length).toString(16).toUpperCase() : where;
    const text = await packInPage({ data: write(name, blockData), image: imagePath, dest, zero });
    const native = runNative(nativeRepacker, [name, 'game.rom', dest, ...flags], { [name]: blockData, 'game.rom': image });
    expect(native.status === 0 && text === native.stdout, `${name}: console text differs:\n${text}\n---\n${native.stdout}`);
    await checkInPage();
    const checked = await page.textContent('#pack-check-result');
    for (const part of says('0x' + dest.padStart(5, '0'))) expect(checked.includes(part), `${name}: Check says ${checked}`);
    expect(!(await page.$eval('#pack-check-result', (result) => result.classList.contains('failed'))), `${name}: marked failed`);
  }
});

const secondData = sampleData(5000, 9);
const secondDataPath = write('second.bin', secondData);

await check('two packs add up to two console runs byte for byte, Check passes, and Unpack takes the image', async () => {
  await packInPage({ data: smallDataPath, image: imagePath, dest: DEST });
  const text = await packInPage({ data: secondDataPath, image: imagePath, dest: '2A000', optimal: true, addTo: true });
  const first = runNative(nativeRepacker, ['small.bin', 'game.rom', DEST], { 'small.bin': smallData, 'game.rom': image });
  const second = runNative(nativeRepacker, ['second.bin', 'game.rom', '2A000', '-optimal'],
    { 'second.bin': secondData, 'game.rom': first.read('game.rom') });
  expect(text === second.stdout, `console text differs:\n${text}\n---\n${second.stdout}`);
  const saved = await downloadOf('#pack-save-image');
  expect(saved.name === 'game-patched.rom', 'saved as ' + saved.name);
  expect(sameBytes(saved.bytes, second.read('game.rom')), 'the image of two packs is not that of two console runs');
  const session = await page.textContent('#pack-session');
  expect(session.includes('2 blocks') && session.includes('0x1A000') && session.includes('0x2A000'), 'session: ' + session);
  expect((await page.textContent('#pack-numbers')).includes('Packed before0x1A000'), 'the map lacks the first block');

  await checkInPage();
  const checked = await page.textContent('#pack-check-result');
  expect(/^Check passed/.test(checked) && checked.includes('second.bin'), 'Check says: ' + checked);
  await page.locator('#pack').screenshot({ path: join(screenshotDir, 'page-session.png') });

  await page.click('#pack-to-unpack');
  expect(await page.inputValue('#unpack-source') === '2A000' && await page.inputValue('#unpack-length') === lengthPrinted(text),
    'Unpack got ' + await page.inputValue('#unpack-source') + ' ' + await page.inputValue('#unpack-length'));
  const unpackText = await unpackInPage({ image: null, source: '2A000', length: lengthPrinted(text) });
  const native = runNative(nativeUnpacker, ['game-patched.rom', 'data.bin', '2A000', lengthPrinted(text), '-debug'],
    { 'game-patched.rom': second.read('game.rom') });
  expect(unpackText === native.stdout, `console text differs:\n${unpackText}\n---\n${native.stdout}`);
  expect(sameBytes((await downloadOf('#unpack-save-data')).bytes, native.read('data.bin')), 'the data differs');

  await packInPage({ data: secondDataPath, image: imagePath, dest: '1A800', addTo: true });
  const over = await page.textContent('#pack-summary');
  expect(over.includes('writes over the block packed before at 0x1A000') && !over.includes('0x2A000 ('), 'summary: ' + over);

  await page.click('#pack-restart');
  expect(!(await page.isVisible('#pack-session')) && !(await page.isVisible('#pack-restart')), 'the session stays after starting again');
  const again = await packInPage({ data: secondDataPath, image: imagePath, dest: '2A000', optimal: true, addTo: true });
  const alone = runNative(nativeRepacker, ['second.bin', 'game.rom', '2A000', '-optimal'], { 'second.bin': secondData, 'game.rom': image });
  expect(again === alone.stdout && sameBytes((await downloadOf('#pack-save-image')).bytes, alone.read('game.rom')),
    'a pack after starting again is not one on the file');
});

await check('a result goes out of date when any input changes: marked, its downloads off until the next run', async () => {
  const changes = [
    ['dest', () => page.fill('#pack-dest', '1B000')],
    ['the room', () => page.fill('#pack-room', '3000')],
    ['a flag', () => page.setChecked('#pack-zero', true)],
    ['the data file', () => page.setInputFiles('#pack-data', secondDataPath)],
  ];
  for (const [what, change] of changes) {
    await packInPage({ data: smallDataPath, image: imagePath, dest: DEST, debug: true });
    expect(!(await page.isVisible('#pack-stale')) && await page.isEnabled('#pack-save-image'), 'a fresh result is marked');
    await change();
    expect(await page.isVisible('#pack-stale'), 'no mark after changing ' + what);
    for (const id of ['#pack-save-image', '#pack-save-debug', '#pack-check', '#pack-to-unpack']) {
      expect(!(await page.isEnabled(id)), id + ' works after changing ' + what);
    }
    expect((await page.textContent('#pack-status')).startsWith('Out of date'), 'going out of date is not announced after ' + what);
    if (what === 'dest') await page.locator('#pack').screenshot({ path: join(screenshotDir, 'page-stale.png') });
  }
  await unpackInPage({ image: imagePath, source: DEST, length: '20' });
  await page.fill('#unpack-length', '21');
  expect(await page.isVisible('#unpack-stale') && !(await page.isEnabled('#unpack-save-data')), 'the unpack result is not marked');
});

await check('the advice names the field and the numbers, and the command line names only chosen files', async () => {
  const bigRandom = write('random.bin', randomData(300 * 1024, 4));
  await packInPage({ data: bigRandom, image: imagePath, dest: '0' });
  const noDest = await page.textContent('#pack-advice');
  expect(noDest.includes('no dest can hold it') && noDest.includes('262,160 bytes') && /packed block is [\d,]+ bytes/.test(noDest),
    'advice: ' + noDest);
  // The highest dest the advice names holds the block, ending on the image's last byte.
  await packInPage({ data: smallDataPath, image: imagePath, dest: '3FFF0' });
  const pastTheEnd = await page.textContent('#pack-advice');
  const highest = /highest dest .* is 0x([0-9A-F]+)\.$/.exec(pastTheEnd)?.[1];
  expect(highest, 'advice: ' + pastTheEnd);
  const fits = await packInPage({ data: smallDataPath, image: imagePath, dest: highest });
  expect(fits.endsWith('Done!\n') && parseInt(highest, 16) + parseInt(lengthPrinted(fits), 16) === IMAGE_SIZE,
    `at the dest the advice names, ${highest}:\n${fits}`);
  const shortImage = write('short-image.rom', image.subarray(0, 262144));
  await packInPage({ data: smallDataPath, image: shortImage, dest: DEST });
  const size = await page.textContent('#pack-advice');
  expect(size.includes('262,144 bytes') && size.includes('16 bytes short'), 'advice: ' + size);
  await unpackInPage({ image: shortImage, source: DEST, length: '20' });
  expect((await page.textContent('#unpack-advice')).includes('16 bytes short'), 'unpack advice: ' + await page.textContent('#unpack-advice'));

  const fieldCases = [
    ['zz', '20', 'Source:', 'unpack-source'],
    [DEST, 'zz', 'Length:', 'unpack-length'],
    [DEST, '-1', 'Length:', 'unpack-length'],
    [DEST, '', 'Length:', 'unpack-length'],
    ['40010', '3', 'Source: 0x40010', null],
    ['3FFFF', '20', 'Source and length: 0x3FFFF + 0x20', null],
    ['3FFFF', '12', 'Source and length: 0x3FFFF + 0x12 = 0x40011 runs past the end', null],
  ];
  for (const [source, length, start, field] of fieldCases) {
    await unpackInPage({ image: imagePath, source, length });
    const advice = await page.textContent('#unpack-advice');
    expect(advice.startsWith(start), `${source} ${length}: ${advice}`);
    if (field) expect(await focused() === field, `${source} ${length}: the focus is on ${await focused()}`);
  }

  await page.setInputFiles('#pack-data', []);
  await packInPage({ data: [], image: imagePath, dest: DEST });
  expect((await page.textContent('#pack-command')) === '' && (await page.textContent('#pack-advice')).startsWith('Choose the data file'),
    'without a data file: ' + await page.textContent('#pack-command'));
  expect(await focused() === 'pack-data', 'the focus is on ' + await focused());
});

await check('focus goes to the result; success is said in the polite live region, failure in the alert', async () => {
  const region = await page.$eval('#pack-status', (status) => [status.getAttribute('role'), status.getAttribute('aria-live')].join());
  expect(region === 'status,polite', 'the live region is ' + region);
  await packInPage({ data: smallDataPath, image: imagePath, dest: DEST });
  const summary = await page.textContent('#pack-summary');
  expect(await focused() === 'pack-summary' && summary.startsWith('Packed small.bin into game.rom at 0x1A000'), 'after a pack: ' + summary);
  expect(await page.textContent('#pack-status') === summary, 'the live region says ' + await page.textContent('#pack-status'));
  await packInPage({ data: smallDataPath, image: imagePath, dest: '3FFF0' });
  expect(await focused() === 'pack-summary' && await page.textContent('#pack-status') === '' &&
    await page.getAttribute('#pack-advice', 'role') === 'alert' && await page.isVisible('#pack-advice'), 'after a refusal');
  await unpackInPage({ image: imagePath, source: DEST, length: '20' });
  expect(await focused() === 'unpack-summary' && (await page.textContent('#unpack-status')).startsWith('Unpacked '),
    'after an unpack: ' + await page.textContent('#unpack-status'));
});

await check('download names are plain, the same in the command line, and never equal to each other', async () => {
  const sameNames = write('debug.bin', smallData);
  // [what the image is saved as, with -debug, the name it downloads under]
  for (const [typed, expected] of [['C:\\roms\\x.bin', 'x.bin'], ['debug.bin', 'debug-2.bin'], ['', 'game-patched.rom'], ['a/b:c.rom', 'b_c.rom']]) {
    await packInPage({ data: smallDataPath, image: imagePath, dest: DEST, debug: true });
    await page.fill('#pack-save-name', typed);
    const saved = await downloadOf('#pack-save-image');
    expect(saved.name === expected, `"${typed}" downloads as ${saved.name}`);
  }
  await packInPage({ data: sameNames, image: imagePath, dest: DEST, debug: true });
  expect((await page.textContent('#pack-command')) === 'repacker debug-2.bin game.rom 1A000 -debug', await page.textContent('#pack-command'));
  for (const [typed, expected] of [['C:\\roms\\x.bin', 'x.bin'], ['debug.txt', 'debug-2.txt'], ['game.rom', 'game-2.rom']]) {
    await unpackInPage({ image: imagePath, source: DEST, length: '20', name: typed });
    const command = await page.textContent('#unpack-command');
    expect(command === 'unpacker game.rom ' + expected + ' 1A000 20 -debug', `"${typed}": ${command}`);
    const saved = await downloadOf('#unpack-save-data');
    const listing = await downloadOf('#unpack-save-listing');
    expect(saved.name === expected && listing.name === 'debug.txt', `"${typed}": ${saved.name}, ${listing.name}`);
  }
});

await check('several files dropped on a box: the first is taken, and the page says which', async () => {
  await page.evaluate(() => {
    const files = new DataTransfer();
    for (const name of ['first.bin', 'second.bin', 'third.bin']) files.items.add(new File([new Uint8Array(4)], name));
    document.querySelector('.drop[data-for="pack-data"]').dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true }));
  });
  const note = await page.textContent('#pack-data-note');
  const taken = await page.$eval('#pack-data', (input) => [...input.files].map((file) => file.name).join());
  expect(taken === 'first.bin' && note.includes('3 files') && note.includes('first.bin'), taken + ': ' + note);
});

await check('the hex view shows the text column in ASCII or in Shift-JIS', async () => {
  // "こんにちは、ゲーム" in Shift-JIS, and ASCII after it.
  const japanese = [0x82, 0xb1, 0x82, 0xf1, 0x82, 0xc9, 0x82, 0xbf, 0x82, 0xcd, 0x81, 0x41, 0x83, 0x51, 0x81, 0x5b, 0x83, 0x80];
  const text = Uint8Array.from([...japanese, ...Array.from('  level one', (c) => c.charCodeAt(0)), ...japanese]);
  const textPath = write('text.bin', text);
  const packText = await packInPage({ data: textPath, image: imagePath, dest: DEST });
  await unpackInPage({ image: write('text.rom', (await downloadOf('#pack-save-image')).bytes), source: DEST, length: lengthPrinted(packText) });
  await page.selectOption('#hex-text', 'ascii');
  const ascii = await page.textContent('#hex');
  const perRow = ascii.split('\n')[0].length >= 75 ? 16 : 8;
  const asciiColumn = Array.from(text.subarray(0, perRow), (byte) => (byte >= 0x20 && byte < 0x7f ? String.fromCharCode(byte) : '.')).join('');
  expect(ascii.split('\n')[0].endsWith('  ' + asciiColumn), 'ASCII column: ' + ascii);
  await page.selectOption('#hex-text', 'shift_jis');
  const shiftJis = await page.textContent('#hex');
  expect(shiftJis.includes('こんにち') && shiftJis.includes(' one'), 'Shift-JIS column:\n' + shiftJis);
  // The text column is seen whole at every width: the rows fit the view.
  for (const width of [375, 1280, 1920]) {
    await page.setViewportSize({ width, height: 1000 });
    await page.waitForFunction(() => {
      const view = document.getElementById('hex');
      return view.scrollWidth <= view.clientWidth;
    }, null, { timeout: 3000 }).catch(() => {});
    const [scrollWidth, clientWidth, firstLine] = await page.$eval('#hex', (view) =>
      [view.scrollWidth, view.clientWidth, view.textContent.split('\n')[0]]);
    expect(scrollWidth <= clientWidth, `at ${width} px the hex view is ${scrollWidth} px wide in ${clientWidth} px: ${firstLine}`);
  }
  await page.setViewportSize({ width: 1280, height: 1000 });
  await page.locator('#unpack').screenshot({ path: join(screenshotDir, 'page-shift-jis.png') });
});

await check('a reload remembers dest, room, flags, source and length, until they are forgotten', async () => {
  const settings = { '#pack-dest': '2B000', '#pack-room': '1800', '#unpack-source': '2B000', '#unpack-length': '123' };
  for (const [id, value] of Object.entries(settings)) await page.fill(id, value);
  await page.setChecked('#pack-optimal', true);
  await page.setChecked('#pack-zero', false);
  await page.reload();
  await page.waitForFunction(() => document.getElementById('loading').textContent === 'Ready.');
  for (const [id, value] of Object.entries(settings)) expect(await page.inputValue(id) === value, id + ' is ' + await page.inputValue(id));
  expect(await page.isChecked('#pack-optimal') && !(await page.isChecked('#pack-zero')), 'the flags are not remembered');
  expect((await page.textContent('#pack-dest-check')) === 'Reads as 0x2B000 = 176,128', 'the field says ' + await page.textContent('#pack-dest-check'));
  await page.click('#forget-settings');
  await page.reload();
  await page.waitForFunction(() => document.getElementById('loading').textContent === 'Ready.');
  for (const id of Object.keys(settings)) expect(await page.inputValue(id) === '', id + ' is still ' + await page.inputValue(id));
  expect(!(await page.isChecked('#pack-optimal')), '-optimal is still ticked');
});

await check('the pack panel works with the keyboard alone', async () => {
  await page.click('#forget-settings');
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.getElementById('loading').textContent === 'Ready.');
  await page.setInputFiles('#pack-data', dataPath);
  await page.setInputFiles('#pack-image', imagePath);
  // From the dest field: type, tab through the room field to -optimal, tick it, and press Enter in the form.
  await page.focus('#pack-dest');
  await page.keyboard.type(DEST);
  await page.keyboard.press('Tab');
  expect(await page.evaluate(() => document.activeElement.id) === 'pack-room', 'Tab from dest does not reach the room');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  expect(await page.evaluate(() => document.activeElement.id) === 'pack-optimal', 'Tab does not reach -optimal');
  await page.keyboard.press('Space');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  expect(await page.evaluate(() => document.activeElement.id) === 'pack-run', 'Tab does not reach the Pack button');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('pack-output').textContent.endsWith('Done!\n'));
  expect(await page.isChecked('#pack-optimal'), 'Space did not tick -optimal');
});

await check('readable at 320 px wide, in the dark scheme too', async () => {
  await page.setViewportSize({ width: 320, height: 900 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  expect(overflow <= 0, `the page is ${overflow} px wider than 320 px`);
  await page.screenshot({ path: join(screenshotDir, 'narrow.png'), fullPage: true });
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.setViewportSize({ width: 1280, height: 1000 });
  const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  expect(background !== 'rgb(246, 247, 249)', 'the dark scheme keeps the light background');
  await page.screenshot({ path: join(screenshotDir, 'dark.png'), fullPage: true });
  await page.emulateMedia({ colorScheme: 'light' });
});

// ------------------------------------------------------------ a day's work

// A translator's session: a 0xFF image, five text blocks packed in turn (one
// refused for its room, one over an earlier block), one removed, the page
// reloaded, the image, the patches and the script saved.
const blankImage = new Uint8Array(IMAGE_SIZE).fill(0xff);
const blankPath = write('translation.rom', blankImage);
const texts = [
  ['intro.txt', 'Welcome, traveller, to the valley of the seven winds. ', 12, '1000', {}],
  ['menu.txt', 'New game  Continue  Options  Credits ', 9, '3000', { optimal: true }],
  ['shop.txt', 'Buy  Sell  Leave  What would you like? ', 20, '5000', { room: '10' }],
  ['inn.txt', 'Rest here for 10 gold? Yes  No ', 6, '1010', {}],
  ['ending.txt', 'And so the winds fell silent. The end. ', 15, '7000', { optimal: true }],
].map(([name, words, times, dest, flags]) => {
  const bytes = new TextEncoder().encode(words.repeat(times));
  return { name, bytes, dest, flags, path: write(name, bytes) };
});
const tableRows = () => page.$$eval('#session-table tbody tr', (rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent)));
const STATE = 4;

// The image of the console runs of these texts, in turn, on the blank image.
function nativeImage(chosen) {
  let rom = blankImage;
  for (const { name, bytes, dest, flags } of chosen) {
    const run = runNative(nativeRepacker, [name, 'translation.rom', dest, ...(flags.optimal ? ['-optimal'] : [])],
      { [name]: bytes, 'translation.rom': rom });
    if (run.status !== 0) throw new Error('the native repacker refused ' + name + ': ' + run.stdout);
    rom = run.read('translation.rom');
  }
  return rom;
}

await check('a session: packs in a table, a refused one, a damaged row marked, Remove, reload, image, IPS, BPS and script', async () => {
  const [intro, menu, shop, inn, ending] = texts;
  for (const [index, text] of texts.entries()) {
    await packInPage({ data: text.path, image: blankPath, dest: text.dest, optimal: text.flags.optimal ?? false,
      room: text.flags.room ?? '', addTo: index > 0 });
    if (text === shop) {
      expect((await page.textContent('#pack-summary')).startsWith('Not packed'), 'the pack of shop.txt was not refused');
      // After a refused pack the image of the two before is still there to download.
      const saved = await downloadOf('#session-save-image');
      expect(saved.name === 'translation-patched.rom' && sameBytes(saved.bytes, nativeImage([intro, menu])),
        'after a refused pack, the image downloaded is not that of the two packs before it');
    }
  }
  // The dest the page offers after the packs: the first byte after the last block.
  const blockEnds = (await tableRows()).map((row) => parseInt(row[2].slice(2), 16) + parseInt(row[3].slice(2), 16));
  expect(parseInt(await page.inputValue('#pack-dest'), 16) === Math.max(...blockEnds),
    'the dest offered after the packs: ' + await page.inputValue('#pack-dest'));
  // The bytes around the last pack, before and after it, and the free room at its dest.
  const free = await page.textContent('#pack-free');
  expect(free === 'Before the pack, dest 0x07000 was free space: 233,488 bytes of FF up to 0x40010, the end of the image.',
    'the free space said: ' + free);
  const [bytesBefore, bytesAfter] = [await page.textContent('#pack-bytes-before'), await page.textContent('#pack-bytes-after')];
  expect(bytesBefore.startsWith('06FF0  FF FF') && bytesAfter.startsWith('06FF0  FF FF') && bytesBefore !== bytesAfter &&
    await page.$$eval('#pack-bytes-before .free', (runs) => runs.length) > 0, 'the bytes around dest:\n' + bytesBefore + '\n' + bytesAfter);
  await page.click('#pack-free-room');
  expect(await page.inputValue('#pack-room') === '39010', 'the room offered is ' + await page.inputValue('#pack-room'));
  await page.fill('#pack-room', '');
  await page.locator('#pack-bytes').screenshot({ path: join(screenshotDir, 'bytes-around-dest.png') });
  let rows = await tableRows();
  expect(rows.length === 4 && rows.map((row) => row[1]).join() === 'intro.txt,menu.txt,inn.txt,ending.txt', 'rows: ' + rows.join(' | '));
  expect(rows.map((row) => row[STATE]).join() === 'damaged by pack 3 (inn.txt),intact,intact,intact', 'states: ' + rows.map((row) => row[STATE]));
  expect(await page.$eval('#session-table tbody tr', (row) => row.classList.contains('damaged')), 'the damaged row is not marked');
  expect(sameBytes((await downloadOf('#session-save-image')).bytes, nativeImage([intro, menu, inn, ending])),
    'the image of four packs is not that of four console runs');
  expect((await page.textContent('#session-base')).includes('CRC32 ') && (await page.textContent('#session-base')).includes('SHA-1 '),
    'the base line: ' + await page.textContent('#session-base'));
  await page.locator('#session').screenshot({ path: join(screenshotDir, 'session-table.png') });

  // Check of one row says what it found.
  await page.click('#session-table tbody tr:nth-child(1) button[data-action="check"]');
  await page.waitForFunction(() => document.getElementById('session-check-result').textContent.startsWith('Pack 1:'));
  expect((await page.textContent('#session-check-result')).includes('Check failed'), 'Check of the damaged row passed');

  // Remove the first pack: the image is made again from the base without it.
  await page.click('#session-table tbody tr:nth-child(1) button[data-action="remove"]');
  await page.waitForFunction(() => document.querySelectorAll('#session-table tbody tr').length === 3);
  rows = await tableRows();
  expect(rows.map((row) => row[STATE]).join() === 'intact,intact,intact', 'states after Remove: ' + rows.map((row) => row[STATE]));
  const withoutIntro = nativeImage([menu, inn, ending]);
  expect(sameBytes((await downloadOf('#session-save-image')).bytes, withoutIntro), 'the image after Remove is not the console runs without it');

  // A reload: the session back, the dest offered out of its blocks.
  await page.fill('#pack-dest', '1010');
  await page.evaluate(() => document.getElementById('pack-dest').dispatchEvent(new Event('input', { bubbles: true })));
  await page.reload();
  await page.waitForFunction(() => document.getElementById('loading').textContent === 'Ready.' &&
    document.querySelectorAll('#session-table tbody tr').length === 3);
  expect(JSON.stringify(await tableRows()) === JSON.stringify(rows), 'the table after a reload: ' + (await tableRows()).join(' | '));
  expect(sameBytes((await downloadOf('#session-save-image')).bytes, withoutIntro), 'the image after a reload differs');
  const offered = parseInt(await page.inputValue('#pack-dest'), 16);
  const blocks = rows.map((row) => [parseInt(row[2].slice(2), 16), parseInt(row[2].slice(2), 16) + parseInt(row[3].slice(2), 16)]);
  expect(blocks.every(([start, end]) => offered < start || offered >= end), 'the dest offered after a reload is in a block: ' + offered);

  // The exports: applied by the tests' own appliers, and the script run with the native repacker.
  const ips = await downloadOf('#session-save-ips');
  const bps = await downloadOf('#session-save-bps');
  expect(ips.name === 'translation-patched.ips' && sameBytes(applyIps(blankImage, ips.bytes), withoutIntro), 'the IPS patch');
  expect(bps.name === 'translation-patched.bps' && sameBytes(applyBps(blankImage, bps.bytes), withoutIntro), 'the BPS patch');
  const script = await downloadOf('#session-save-script');
  const folder = join(work, 'script');
  mkdirSync(folder);
  writeFileSync(join(folder, 'translation.rom'), blankImage);
  for (const { name, bytes } of texts) writeFileSync(join(folder, name), bytes);
  writeFileSync(join(folder, script.name), script.bytes);
  const ran = spawnSync('sh', [script.name], { cwd: folder, encoding: 'latin1', env: { ...process.env, REPACKER: nativeRepacker } });
  expect(ran.status === 0, 'the script failed: ' + ran.stdout + ran.stderr);
  expect(sameBytes(new Uint8Array(readFileSync(join(folder, 'translation-patched.rom'))), withoutIntro), 'the script\'s image differs');

  // The manifest: the session closed, then loaded again from it.
  const manifest = await downloadOf('#session-save-manifest');
  expect(manifest.name === 'translation-session.json', 'the manifest is saved as ' + manifest.name);
  await page.click('#pack-restart');
  expect(!(await page.isVisible('#session')), 'the session stays after closing it');
  await page.setInputFiles('#session-load', write(manifest.name, manifest.bytes));
  await page.waitForFunction(() => document.querySelectorAll('#session-table tbody tr').length === 3);
  expect(sameBytes((await downloadOf('#session-save-image')).bytes, withoutIntro), 'the image of the manifest loaded differs');
  await page.setInputFiles('#session-load', write('not-a-manifest.json', new TextEncoder().encode('{"format":"x"}')));
  await page.waitForFunction(() => document.getElementById('session-check-result').textContent.includes('not a session manifest'));
  await page.locator('#pack').screenshot({ path: join(screenshotDir, 'session-exports.png') });
});

await check('a session asks before another image ends it, and before the tab closes on changes not saved', async () => {
  const warns = () => page.evaluate(() => {
    const event = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  });
  expect(!(await warns()), 'the tab warns though the session was just loaded');
  await packInPage({ data: texts[0].path, image: blankPath, dest: '9000', addTo: true });
  expect(await warns(), 'the tab does not warn on a pack not downloaded');
  await downloadOf('#session-save-bps');
  expect(!(await warns()), 'the tab warns after an export');

  const count = async () => (await tableRows()).length;
  const asked = [];
  page.once('dialog', (dialog) => { asked.push(dialog.message()); dialog.dismiss(); });
  await page.setInputFiles('#pack-image', imagePath);
  await page.waitForFunction(() => document.getElementById('pack-status').textContent.includes('goes on'));
  expect(asked.length === 1 && asked[0].includes('ends the session on translation.rom with 4 blocks') && await count() === 4,
    'declined: ' + asked.join());
  page.once('dialog', (dialog) => { asked.push(dialog.message()); dialog.accept(); });
  await page.setInputFiles('#pack-image', blankPath);
  await page.setInputFiles('#pack-image', imagePath);
  await page.waitForFunction(() => document.getElementById('session').hidden);
  expect(asked.length === 2, 'asked ' + asked.length + ' times');
  await page.reload();
  await page.waitForFunction(() => document.getElementById('loading').textContent === 'Ready.');
  expect(await page.isHidden('#session'), 'a session closed comes back after a reload');
});

// ------------------------------------------------------------ accessibility

// axe-core (from web/package-lock.json), run in the page as the tests' own
// evaluation (the page's policy lets no script in, and needs not).
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

await check('axe-core finds no violation in any state, light, dark and in forced colours', async () => {
  const found = [];
  const scan = async (state) => {
    if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
    for (const colorScheme of ['light', 'dark']) {
      for (const forcedColors of ['none', 'active']) {
        await page.emulateMedia({ colorScheme, forcedColors });
        const { violations } = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
        for (const violation of violations) {
          found.push(`${state}, ${colorScheme}${forcedColors === 'active' ? ', forced colours' : ''}: ${violation.id} at ` +
            violation.nodes.map((node) => node.target.join(' ')).join(', '));
        }
      }
    }
    await page.emulateMedia({ colorScheme: 'light', forcedColors: 'none' });
  };
  await packInPage({ data: texts[0].path, image: blankPath, dest: '1000' });
  await packInPage({ data: texts[3].path, image: blankPath, dest: '1010', addTo: true });
  await scan('a session with a damaged row');
  await page.fill('#pack-dest', '2000');
  await scan('a result out of date');
  await packInPage({ data: texts[1].path, image: blankPath, dest: '3000', room: '1', addTo: true });
  await scan('a refused pack');
  await page.click('#session-table tbody tr:nth-child(2) button[data-action="unpack"]');
  await unpackInPage({ image: null, source: '1010', length: await page.inputValue('#unpack-length') });
  await scan('an unpack with its views');
  await page.emulateMedia({ forcedColors: 'active' });
  await page.screenshot({ path: join(screenshotDir, 'forced-colours.png'), fullPage: true });
  await page.emulateMedia({ forcedColors: 'none' });
  expect(found.length === 0, found.join('\n'));
});

// ------------------------------------------------------------ long work

// 16 MiB of data, the most the page packs: text-like, so that the pack takes
// its time in the tools' worker.
const largeData = Buffer.concat(Array.from({ length: 16 }, () => Buffer.from(sampleData(1024 * 1024, 77))));
const largePath = write('large.bin', largeData);
const hugePath = write('huge.bin', Buffer.alloc(100 * 1000 * 1000, 0x20));

// The longest task the page's thread ran (a long-task observer counts those over 50 ms), from now on.
const watchLongTasks = () => page.evaluate(() => {
  window.longestTask = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
  }).observe({ type: 'longtask' });
});
const longestTask = () => page.evaluate(() => window.longestTask);
let longWork = '';

await check('long work runs in the tools\' worker: Cancel stops it and the next pack works; data over 16 MiB is refused when chosen', async () => {
  await page.click('#pack-restart').catch(() => {});
  await watchLongTasks();
  await page.setInputFiles('#pack-data', hugePath);
  const note = await page.textContent('#pack-data-note');
  expect(note.startsWith('This file is 100,000,000 bytes, more than the 16 MiB'), 'the note on 100 MB of data: ' + note);
  longWork += `choosing 100 MB of data: refused at once, longest task ${(await longestTask()).toFixed(0)} ms; `;
  await page.setInputFiles('#pack-image', write('short.rom', image.subarray(0, 1000)));
  expect((await page.textContent('#pack-image-note')).startsWith('The image is 1,000 bytes') &&
    (await page.textContent('#pack-image-note')).includes('261,160 bytes short'), 'the note on a short image: ' + await page.textContent('#pack-image-note'));

  // A pack of 16 MiB, cancelled once its Cancel shows.
  await page.setInputFiles('#pack-data', largePath);
  await page.setInputFiles('#pack-image', imagePath);
  await page.fill('#pack-dest', '0');
  await page.fill('#pack-room', '');
  // The optimal parse, and a close watch for Cancel: a pack of 16 MiB in the
  // default mode can end before Cancel shows (after a quarter of a second).
  await page.setChecked('#pack-optimal', true);
  await page.$eval('#pack-summary', (summary) => { summary.textContent = ''; });
  await page.click('#pack-run');
  await page.waitForFunction(() => !document.getElementById('pack-cancel').hidden, null, { polling: 10 });
  await page.screenshot({ path: join(screenshotDir, 'progress.png') });
  await page.click('#pack-cancel');
  await page.waitForFunction(() => document.getElementById('pack-summary').textContent !== '');
  expect((await page.textContent('#pack-summary')) === 'Stopped: the run was cancelled, and nothing changed.',
    'after Cancel: ' + await page.textContent('#pack-summary'));
  expect(await page.isHidden('#pack-cancel') && await page.isEnabled('#pack-run'), 'Cancel stays, or Pack stays off');
  const after = await packInPage({ data: smallDataPath, image: imagePath, dest: DEST });
  expect(after === runNative(nativeRepacker, ['small.bin', 'game.rom', DEST], { 'small.bin': smallData, 'game.rom': image }).stdout,
    'a pack after Cancel differs from the console run');

  // The same pack of 16 MiB to its end: the page's thread is measured, not bound.
  await watchLongTasks();
  const started = Date.now();
  await packInPage({ data: largePath, image: imagePath, dest: '0' });
  longWork += `a pack of 16 MiB (${((Date.now() - started) / 1000).toFixed(1)} s in the worker): longest task ` +
    `${(await longestTask()).toFixed(0)} ms`;
});
await check('an error in the tools\' worker stops the run it was on, says so in the alert, and the next pack works', async () => {
  await page.click('#pack-restart').catch(() => {});
  // An error that nothing in the worker catches, thrown where the worker takes its next run.
  // (Workers that Cancel ended may still be listed: each is given it, an ended one refuses.)
  for (const worker of page.workers()) await worker.evaluate(() => {
    const serve = self.onmessage;
    self.onmessage = (event) => {
      if (event.data.call !== 'run') return serve(event);
      self.onmessage = serve;
      setTimeout(() => { throw new RangeError('out of memory'); });
    };
  }).catch(() => {});
  await packInPage({ data: smallDataPath, image: imagePath, dest: DEST });
  const said = await page.textContent('#pack-summary');
  expect(/^Stopped: the tools failed \(.*out of memory\), and nothing changed\.$/.test(said), 'the summary says: ' + said);
  expect(await focused() === 'pack-summary' && await page.isVisible('#pack-advice') &&
    (await page.textContent('#pack-advice')) === 'The page has started its tools again: run it once more.',
    'the alert says: ' + await page.textContent('#pack-advice'));
  expect(!(await page.isVisible('#pack-save-image')), 'an image is offered after the worker failed');
  const after = await packInPage({ data: smallDataPath, image: imagePath, dest: DEST });
  expect(after === runNative(nativeRepacker, ['small.bin', 'game.rom', DEST], { 'small.bin': smallData, 'game.rom': image }).stdout,
    'a pack after the worker failed differs from the console run');
});

console.log('timing: ' + (longWork || 'not measured') + ' (the long-task observer counts tasks over 50 ms; 0: none)');

await check('the page made no network request and broke no rule of its policy', async () => {
  const outside = requests.filter((url) => !(url === pageUrl || url.startsWith('blob:') || url.startsWith('data:')));
  expect(outside.length === 0, 'requests: ' + outside.join(', '));
  expect(policyViolations.length === 0, policyViolations.join('\n'));
  const policy = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
  expect(/default-src 'none'/.test(policy) && !/https?:|\*/.test(policy), 'the policy lets requests out: ' + policy);
});

// A measurement, not a case: the pack of 64 KiB in the page (the run as the
// page times it, the other mode's length, which the page asks for, included)
// next to the native repacker (the whole process, started from Node), the
// median of five runs each.
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  const pageTimes = [];
  const nativeTimes = [];
  for (let i = 0; i < 5; ++i) {
    await packInPage({ data: dataPath, image: imagePath, dest: DEST });
    pageTimes.push(Number(/Time in this page([\d.]+) ms/.exec(await page.textContent('#pack-numbers'))[1]));
    nativeTimes.push(runNative(nativeRepacker, ['level.bin', 'game.rom', DEST], { 'level.bin': data, 'game.rom': image }).milliseconds);
  }
  console.log(`timing: a pack of 64 KiB takes ${median(pageTimes).toFixed(1)} ms in the page (with the other mode's length), ` +
    `${median(nativeTimes).toFixed(1)} ms for the native repacker, process start from Node included (medians of 5)`);
} catch (error) {
  console.log('timing: not measured (' + error.message + ')');
}

await browser.close();
rmSync(work, { recursive: true, force: true });
finish();
