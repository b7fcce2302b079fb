// The console tools for the tests that need the tools' own scan or runs:
// the web build's module, BITSTRING_TOOLS_MODULE or build/web's.
import { resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const modulePath = process.env.BITSTRING_TOOLS_MODULE ??
  resolve(fileURLToPath(import.meta.url), '../../../../build/web/bitstring-tools.mjs');
export const { createBitstringTools } = await import(pathToFileURL(modulePath).href);
