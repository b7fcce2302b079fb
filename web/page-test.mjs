// The self-contained page in a real, headless Chromium, opened from file://
// and worked through its own controls; its downloads are compared with what
// the native programs make of the same files.
//   node page-test.mjs PAGE NATIVE_REPACKER NATIVE_UNPACKER SCREENSHOT_DIR
// The browser is CHROMIUM, or chromium / chromium-browser on PATH.  Prints a
// line per case, a screenshot of each panel goes to SCREENSHOT_DIR, and last
// comes "browser: N passed, N failed".
import { spawnSync } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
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

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push(true);
    console.log(`ok - ${name}`);
  } catch (error) {
    results.push(false);
    console.log(`FAILED - ${name}\n    ${String(error?.stack || error).split('\n').join('\n    ')}`);
  }
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

function findBrowser() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const directory of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(join(directory, name), constants.X_OK);
        return join(directory, name);
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to the browser)');
}

const browser = await chromium.launch({
  executablePath: findBrowser(),
  headless: true,
  // The sandbox stays on, except as root, where Chromium does not start with it.
  chromiumSandbox: process.getuid?.() !== 0,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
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

// Fills the pack panel and runs it.
async function packInPage({ data, image, dest, zero = false, optimal = false, debug = false, room = '' }) {
  await page.setInputFiles('#pack-data', data);
  await page.setInputFiles('#pack-image', image);
  await page.fill('#pack-dest', dest);
  await page.fill('#pack-room', room);
  await page.setChecked('#pack-zero', zero);
  await page.setChecked('#pack-optimal', optimal);
  await page.setChecked('#pack-debug', debug);
  await page.click('#pack-run');
  await page.waitForFunction(() => !document.getElementById('pack-run').disabled &&
    document.getElementById('pack-output').textContent !== '');
  return page.textContent('#pack-output');
}

async function unpackInPage({ image, source, length, name = 'data.bin' }) {
  await page.setInputFiles('#unpack-image', image);
  await page.fill('#unpack-source', source);
  await page.fill('#unpack-length', length);
  await page.fill('#unpack-name', name);
  await page.click('#unpack-run');
  await page.waitForFunction(() => !document.getElementById('unpack-run').disabled &&
    document.getElementById('unpack-output').textContent !== '');
  return page.textContent('#unpack-output');
}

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
  expect(saved.name === 'game.rom', 'the image is saved as ' + saved.name);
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
  expect(sameBytes(saved.bytes, smallData.subarray(0, saved.bytes.length)) && saved.bytes.length >= smallData.length - 7,
    'the data is no round trip of the packed data');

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
  const firstBytes = Array.from(smallData.subarray(0, 16), (b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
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
    [{ data: dataPath, image: imagePath, dest: '-1' }, 'Destination address error\n'],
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

await check('the pack panel works with the keyboard alone', async () => {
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
const passed = results.filter(Boolean).length;
console.log(`browser: ${passed} passed, ${results.length - passed} failed`);
process.exitCode = passed === results.length ? 0 : 1;
