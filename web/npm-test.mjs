// The npm package as a user gets it: the packed tarball installed offline
// into a new, empty project, used from a Node script and from a page bundled
// with esbuild and run in headless Chromium, each compared with the native
// programs on the same files; and its declarations compiled against a small
// TypeScript consumer.
//   node npm-test.mjs TARBALL NATIVE_REPACKER NATIVE_UNPACKER
// esbuild, TypeScript and playwright-core come from web/package-lock.json
// (npm ci); the browser is CHROMIUM, or chromium / chromium-browser on PATH.
// Prints a line per case and last "npm: N passed, N failed".
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { expect, launchChromium, testCases } from './test-cases.mjs';
import { IMAGE_SIZE, randomData, sampleData, sampleImage } from './test-data.mjs';

if (process.argv.length !== 5) {
  console.error('usage: node npm-test.mjs TARBALL NATIVE_REPACKER NATIVE_UNPACKER');
  process.exit(2);
}
const [tarball, nativeRepacker, nativeUnpacker] = process.argv.slice(2).map((path) => resolve(path));
const here = dirname(fileURLToPath(import.meta.url));
const consumers = join(here, 'npm', 'consumers');
const work = mkdtempSync(join(tmpdir(), 'npm-test-'));
const project = join(work, 'project');

const { check, finish } = testCases('npm');
const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

// Runs a command; throws with its output unless it ends with status 0.
function run(command, args, options = {}) {
  const outcome = spawnSync(command, args, { encoding: 'utf8', ...options });
  if (outcome.error) throw outcome.error;
  if (outcome.status !== 0) {
    throw new Error(`${basename(command)} ${args.join(' ')} ended with ${outcome.status}:\n${outcome.stdout}${outcome.stderr}`);
  }
  return outcome.stdout;
}

// A run of a tool in a folder of its own holding `files`: its console text,
// status and the folder's files afterwards.  `command` is the native program
// or the package's Node script; argv[0] is the tool's name either way.
let runs = 0;
function runInFolder(tool, command, args, files) {
  const folder = join(work, `run-${++runs}`);
  mkdirSync(folder);
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
  const outcome = spawnSync(command, args, { cwd: folder, argv0: tool, encoding: 'latin1' });
  if (outcome.error) throw outcome.error;
  const after = Object.fromEntries(readdirSync(folder).map((name) => [name, new Uint8Array(readFileSync(join(folder, name)))]));
  return { stdout: outcome.stdout, status: outcome.status, files: after };
}
const native = { repacker: nativeRepacker, unpacker: nativeUnpacker };
const runNative = (tool, args, files) => runInFolder(tool, native[tool], args, files);

// The package's run gives the native program's text, status and files.
function expectSameRun(ours, theirs) {
  expect(ours.status === theirs.status, `status ${ours.status}, the native program's ${theirs.status}`);
  expect(ours.stdout === theirs.stdout, `the text differs:\n${ours.stdout}\n--- the native program's:\n${theirs.stdout}`);
  const names = (files) => Object.keys(files).sort().join(', ');
  expect(names(ours.files) === names(theirs.files), `files ${names(ours.files)}, the native program's ${names(theirs.files)}`);
  for (const [name, bytes] of Object.entries(theirs.files)) {
    expect(sameBytes(ours.files[name], bytes), `${name} differs from the native program's`);
  }
}

// ------------------------------------------------------------ the project

await check('the tarball installs offline into an empty project', () => {
  mkdirSync(project);
  writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'consumer', private: true }));
  run('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', tarball], { cwd: project });
  const installed = join(project, 'node_modules', 'bitstring-tools');
  const shipped = readdirSync(installed).sort().join(', ');
  expect(shipped === 'LICENSE, README.md, bitstring-tools.d.ts, bitstring-tools.mjs, package.json',
    `the package holds ${shipped}`);
  const manifest = JSON.parse(readFileSync(join(installed, 'package.json'), 'utf8'));
  expect(basename(tarball) === `bitstring-tools-${manifest.version}.tgz`,
    `version ${manifest.version} in ${basename(tarball)}`);
  for (const name of ['run.mjs', 'page.js', 'check-types.mts']) copyFileSync(join(consumers, name), join(project, name));
});

// ------------------------------------------------------------ Node

const data = sampleData(6000, 22);
const image = sampleImage();
const packFiles = { 'level.bin': data, 'game.rom': image };
const packed = runNative('repacker', ['level.bin', 'game.rom', '1A000', '-debug'], packFiles);
const length = /Repacked data size: 0x([0-9A-F]+)/.exec(packed.stdout)?.[1];
const unpackFiles = { 'game.rom': packed.files['game.rom'] };
// A block that ends on the image's last byte.
const endFlags = ['-0', '-optimal'];
const endLength = parseInt(/Repacked data size: 0x([0-9A-F]+)/.exec(
  runNative('repacker', ['level.bin', 'game.rom', '0', ...endFlags], packFiles).stdout)[1], 16);
const endDest = (IMAGE_SIZE - endLength).toString(16).toUpperCase();
const atTheEnd = runNative('repacker', ['level.bin', 'game.rom', endDest, ...endFlags], packFiles);
const nodeCases = [
  ['repacker', 'packs with -debug', ['level.bin', 'game.rom', '1A000', '-debug'], packFiles],
  ['repacker', 'packs with -0 -optimal a block that ends on the image\'s last byte',
    ['level.bin', 'game.rom', endDest, ...endFlags], packFiles],
  ['unpacker', 'unpacks a block that ends on the image\'s last byte', ['game.rom', 'level.out', endDest, endLength.toString(16)],
    { 'game.rom': atTheEnd.files['game.rom'] }],
  ['repacker', 'refuses a block past the end of the image', ['level.bin', 'game.rom', '3FFF0'], packFiles],
  ['repacker', 'refuses an image of the wrong size', ['level.bin', 'game.rom', '0'],
    { 'level.bin': data, 'game.rom': randomData(IMAGE_SIZE - 1, 5) }],
  ['unpacker', 'unpacks with -debug', ['game.rom', 'level.out', '1A000', length, '-debug'], unpackFiles],
  ['unpacker', 'unpacks a length past the cut', ['game.rom', 'level.out', '1A000', '3000'], unpackFiles],
];
for (const [tool, name, args, files] of nodeCases) {
  await check(`Node, importing 'bitstring-tools': ${tool} ${name} as the native one does`, () => {
    const theirs = runNative(tool, args, files);
    // A case that packs or unpacks does so, lest both sides refuse alike.
    expect(name.startsWith('refuses') || theirs.status === 0, `the native ${tool} refused:\n${theirs.stdout}`);
    expectSameRun(runInFolder(tool, process.execPath, [join(project, 'run.mjs'), tool, ...args], files), theirs);
  });
}

// ------------------------------------------------------------ TypeScript

await check('TypeScript: the declarations take a consumer\'s uses and refuse the wrong ones', () => {
  writeFileSync(join(project, 'tsconfig.json'), JSON.stringify({
    compilerOptions: { strict: true, noEmit: true, module: 'nodenext', target: 'es2022', lib: ['es2022'], types: [] },
    files: ['check-types.mts'],
  }));
  run(process.execPath, [join(here, 'node_modules', 'typescript', 'bin', 'tsc'), '-p', project], { cwd: project });
});

// ------------------------------------------------------------ a bundled page

await check('a page bundled with esbuild packs in Chromium as the native repacker does', async () => {
  const bundle = await build({
    entryPoints: [join(project, 'page.js')], bundle: true, format: 'esm', platform: 'browser', minify: true,
    write: false, logLevel: 'silent',
  });
  const script = bundle.outputFiles[0].text;
  expect(!/<\/script/i.test(script), 'the bundle holds </script');
  // An inline module script: Chromium runs no module loaded by src= from file://.
  const pagePath = join(work, 'page.html');
  writeFileSync(pagePath, '<!doctype html>\n<meta charset="utf-8">\n<title>A bundled page</title>\n' +
    `<p id="state">loading</p>\n<script type="module">${script}</script>\n`);
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`file://${pagePath}`);
    await page.waitForFunction(() => document.querySelector('#state').textContent !== 'loading', null, { timeout: 15000 })
      .catch(() => { throw new Error(`the page did not start: ${errors.join('; ') || 'no error shown'}`); });
    const args = ['level.bin', 'game.rom', '1A000', '-debug'];
    const asArrays = Object.fromEntries(Object.entries(packFiles).map(([name, bytes]) => [name, Array.from(bytes)]));
    const ours = await page.evaluate(([argv, files]) => window.runInPage('repacker', argv, files),
      [['repacker', ...args], asArrays]);
    expectSameRun(ours, packed);
    expect(errors.length === 0, `page errors: ${errors.join('; ')}`);
  } finally {
    await browser.close();
  }
});

rmSync(work, { recursive: true, force: true });
finish();
