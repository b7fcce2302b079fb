// A Node script as a user writes it, importing the installed package by its
// name: runs a tool on the files of the working directory as its console
// program would, and writes the run's files back.
//   node run.mjs TOOL ARG...
import createBitstringTools from 'bitstring-tools/cli';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';

const [tool, ...args] = process.argv.slice(2);
const files = Object.fromEntries(readdirSync('.').filter((name) => statSync(name).isFile())
  .map((name) => [name, readFileSync(name)]));
const tools = await createBitstringTools();
const run = tools.runTool(tool, [tool, ...args], files);
for (const [name, bytes] of Object.entries(run.files)) writeFileSync(name, bytes);
process.stdout.write(run.stdout);
process.exitCode = run.status;
