// bitstring-tools/cli: the console tools, run as their programs run (see cli.d.ts).
export { createBitstringTools as default, createBitstringTools } from './bitstring-tools.mjs';
