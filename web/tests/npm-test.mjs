// The npm package as a user gets it: the packed tarball installed offline
// into a new, empty project, used from Node scripts (the library's functions
// alone, the console tools, and both through require()) and from a page
// bundled with esbuild as an ES module and as an IIFE and run in headless
// Chromium, each compared with the native programs on the same files; and its
// declarations compiled against a small TypeScript consumer and against the
// README's examples.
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
const consumers = join(here, 'consumers');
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
  expect(shipped === 'LICENSE, README.md, bitstring-tools.cjs, bitstring-tools.mjs, cli.cjs, cli.d.cts, cli.d.ts, cli.mjs, ' +
    'index.cjs, index.d.cts, index.d.ts, index.mjs, package.json', `the package holds ${shipped}`);
  const manifest = JSON.parse(readFileSync(join(installed, 'package.json'), 'utf8'));
  expect(basename(tarball) === `bitstring-tools-${manifest.version}.tgz`,
    `version ${manifest.version} in ${basename(tarball)}`);
  for (const name of readdirSync(consumers)) copyFileSync(join(consumers, name), join(project, name));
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

// The library's functions alone, as a script uses them: the native
// repacker's bytes (debug.bin) and numbers, and the native unpacker's data.
const libraryBlocks = [['mixed', sampleData(6000, 23)], ['random', randomData(3000, 24)], ['zeros', new Uint8Array(20000)],
  ['a cache token at the end', Uint8Array.of(0x00, 0x01, 0x22, 0x23, 0x24)], ['empty', new Uint8Array(0)]];
for (const [name, block] of libraryBlocks) {
  await check(`Node, pack and unpack alone: ${name} data in each mode as the native programs give it`, () => {
    for (const flags of [[], ['-optimal'], ['-0'], ['-0', '-optimal']]) {
      const files = { 'level.bin': block, 'game.rom': image };
      const theirs = runNative('repacker', ['level.bin', 'game.rom', '1A000', '-debug', ...flags], files);
      const ours = runInFolder('node', process.execPath, [join(project, 'pack.mjs'), 'pack', 'level.bin', 'level.bitstring', ...flags], files);
      const label = `${name} ${flags.join(' ') || 'default'}`;
      expect(ours.status === 0 && theirs.status === 0, `${label}: ${ours.stdout}`);
      expect(sameBytes(ours.files['level.bitstring'], theirs.files['debug.bin']), `${label}: not the native repacker's bytes`);
      const [cacheValue, cacheCount] = ours.stdout.trim().split(' ').map(Number);
      const cache = / Best possible cache value: 0x([0-9A-F]{2}) \((\d+) entries\)/.exec(theirs.stdout);
      expect(cacheValue === parseInt(cache[1], 16) && cacheCount === Number(cache[2]), `${label}: cache ${ours.stdout}`);
      const length = theirs.files['debug.bin'].length.toString(16);
      const unpackArgs = ['game.rom', 'level.out', '1A000', length];
      const unpackedTheirs = runNative('unpacker', unpackArgs, { 'game.rom': theirs.files['game.rom'] });
      const unpackedOurs = runInFolder('node', process.execPath, [join(project, 'pack.mjs'), 'unpack', ...unpackArgs],
        { 'game.rom': theirs.files['game.rom'] });
      expect(sameBytes(unpackedOurs.files['level.out'], unpackedTheirs.files['level.out']), `${label}: not the native unpacker's data`);
      expect(sameBytes(unpackedOurs.files['level.out'], block.length ? block : [0]), `${label}: not the data, whole`);
    }
  });
}

await check('Node, pack and unpack alone: a 64 KiB block comes back whole, with no cut of its bitstring', () => {
  const block = sampleData(65536, 25);
  const packedBlock = runInFolder('node', process.execPath, [join(project, 'pack.mjs'), 'pack', 'level.bin', 'level.bitstring'],
    { 'level.bin': block });
  const bitstring = packedBlock.files['level.bitstring'];
  expect(bitstring.length > 0x2000, `a bitstring of ${bitstring.length} bytes`);
  const back = runInFolder('node', process.execPath,
    [join(project, 'pack.mjs'), 'unpack', 'level.bitstring', 'level.out', '0', bitstring.length.toString(16)],
    { 'level.bitstring': bitstring });
  expect(sameBytes(back.files['level.out'], block), `${back.stdout.trim()} bytes, not the 65536 of the block`);
});

await check('Node, require(): both entries from a CommonJS script', () => {
  const said = run(process.execPath, [join(project, 'require.cjs')], { cwd: project });
  const version = JSON.parse(readFileSync(join(project, 'node_modules', 'bitstring-tools', 'package.json'), 'utf8')).version;
  expect(said === `05bd87 050505050505 ${version} ERROR_LENGTH 1\n`, said);
});

// ------------------------------------------------------------ TypeScript

// tsc over the files named, strict; Node's types from web/node_modules.
function typeCheck(files, lib) {
  writeFileSync(join(project, 'tsconfig.json'), JSON.stringify({
    compilerOptions: { strict: true, noEmit: true, module: 'nodenext', target: 'es2022', lib, types: ['node'],
      typeRoots: [join(here, '..', 'node_modules', '@types')] },
    files,
  }));
  run(process.execPath, [join(here, '..', 'node_modules', 'typescript', 'bin', 'tsc'), '-p', project], { cwd: project });
}

await check('TypeScript: the declarations take a consumer\'s uses and refuse the wrong ones', () => {
  typeCheck(['check-types.mts'], ['es2022']);
});

await check('TypeScript: every example of the README type-checks, strict, as it stands', () => {
  const readme = readFileSync(join(project, 'node_modules', 'bitstring-tools', 'README.md'), 'utf8');
  const examples = [...readme.matchAll(/```js\n([\s\S]*?)```/g)].map((match) => match[1]);
  expect(examples.length >= 4, `${examples.length} examples`);
  const files = examples.map((code, i) => {
    // A CommonJS example is checked as one.
    const name = `readme-${i + 1}.${code.includes('require(') ? 'cts' : 'mts'}`;
    writeFileSync(join(project, name), code);
    return name;
  });
  typeCheck(files, ['es2022', 'dom', 'dom.iterable']);
});

// ------------------------------------------------------------ a bundled page

// The page's script bundled in a format, inline in a page opened in
// Chromium: the console repacker's run and the library's pack, against the
// native repacker's.
for (const [format, scriptTag] of [['esm', '<script type="module">'], ['iife', '<script>']]) {
  await check(`a page bundled with esbuild as ${format === 'esm' ? 'an ES module' : 'an IIFE'} packs in Chromium as the native repacker does`, async () => {
    const bundle = await build({
      entryPoints: [join(project, 'page.js')], bundle: true, format, platform: 'browser', minify: true,
      write: false, logLevel: 'silent',
    });
    const script = bundle.outputFiles[0].text;
    expect(!/<\/script/i.test(script), 'the bundle holds </script');
    // Inline: Chromium runs no module loaded by src= from file://.
    const pagePath = join(work, `page-${format}.html`);
    writeFileSync(pagePath, '<!doctype html>\n<meta charset="utf-8">\n<title>A bundled page</title>\n' +
      `<p id="state">loading</p>\n${scriptTag}${script}</script>\n`);
    const browser = await launchChromium();
    try {
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(`file://${pagePath}`);
      await page.waitForFunction(() => document.querySelector('#state').textContent !== 'loading', null, { timeout: 15000 })
        .catch(() => { throw new Error(`the page did not start: ${errors.join('; ') || 'no error shown'}`); });
      const state = await page.evaluate(() => document.querySelector('#state').textContent);
      expect(state === 'ready', state);
      const args = ['level.bin', 'game.rom', '1A000', '-debug'];
      const asArrays = Object.fromEntries(Object.entries(packFiles).map(([name, bytes]) => [name, Array.from(bytes)]));
      const ours = await page.evaluate(([argv, files]) => window.runInPage('repacker', argv, files),
        [['repacker', ...args], asArrays]);
      expectSameRun(ours, packed);
      const library = await page.evaluate((bytes) => window.packInPage(bytes, {}), Array.from(data));
      expect(sameBytes(library.bitstring, packed.files['debug.bin']), 'the library\'s pack is not the native repacker\'s');
      expect(sameBytes(library.unpacked, data), 'the library\'s unpack is not the data');
      expect(errors.length === 0, `page errors: ${errors.join('; ')}`);
    } finally {
      await browser.close();
    }
  });
}

rmSync(work, { recursive: true, force: true });
finish();
