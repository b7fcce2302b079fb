// Runs a tool of the web module as if it were the native program, for the
// command-line test suite:
//   node node-runner.mjs MODULE TOOL [ARGUMENT...]
// MODULE is bitstring-tools.mjs (or .cjs); TOOL ends in "repacker" or "unpacker" and is
// the run's argv[0].  The regular files of the current directory are the
// run's files; afterwards the directory holds the files the run left (new,
// replaced and removed ones alike), the run's stdout is printed and its status
// is the process's.  Nothing else in the directory is seen or touched.
import { lstatSync, readdirSync, readFileSync, unlinkSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [modulePath, invocation, ...argumentsAfter] = process.argv.slice(2);
if (modulePath === undefined || invocation === undefined) {
  process.stderr.write('usage: node node-runner.mjs MODULE TOOL [ARGUMENT...]\n');
  process.exit(2);
}
const tool = ['repacker', 'unpacker'].find((name) => invocation.endsWith(name));
if (tool === undefined) {
  process.stderr.write(`node-runner: ${invocation} is neither repacker nor unpacker\n`);
  process.exit(2);
}

function regularFiles() {
  const files = {};
  for (const name of readdirSync('.')) {
    if (lstatSync(name).isFile()) files[name] = readFileSync(name);
  }
  return files;
}

function sameBytes(a, b) {
  return a.length === b.length && Buffer.compare(a, b) === 0;
}

const { createBitstringTools } = await import(pathToFileURL(resolve(modulePath)).href);
const tools = await createBitstringTools();
const before = regularFiles();
const result = tools.runTool(tool, [invocation, ...argumentsAfter], before);

for (const name of Object.keys(before)) {
  if (!(name in result.files)) unlinkSync(name);
}
for (const [name, bytes] of Object.entries(result.files)) {
  if (!(name in before) || !sameBytes(before[name], bytes)) writeFileSync(name, bytes);
}
process.stderr.write(result.stderr);
process.stdout.write(result.stdout);
process.exitCode = result.status;
