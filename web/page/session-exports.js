// A session written out to share or resume it: a shell script of the
// repacker commands that rebuild the image from the base with the console
// tools, and a manifest (JSON) that holds the base, the rows and their data,
// which the page reads back.
import { crc32 } from './patch-formats.js';
import { commandLine, fileName, shellQuoted } from './names.js';
import { hexDigits } from './numbers.js';
import { packArgv } from './session.js';

// The script: copies the base to `outputName` and packs the rows into it in
// turn, with the data files by their names beside it; REPACKER names the
// program when it is not on PATH.
export function sessionScript(base, rows, outputName) {
  const lines = [
    '#!/bin/sh',
    '# Rebuilds ' + outputName + ' from ' + base.name + ' (' + base.bytes.length + ' bytes, CRC32 ' +
      hexDigits(crc32(base.bytes), 8) + ') with the repacker,',
    '# pack by pack as the page did.  Run it in the folder of the image and the data files.',
    'set -e',
    'repacker=${REPACKER:-repacker}',
    'cp -- ' + shellQuoted(base.name) + ' ' + shellQuoted(outputName),
  ];
  for (const row of rows) {
    const [, ...words] = packArgv(row, row.dataName, outputName);
    lines.push('"$repacker" ' + commandLine(words));
  }
  return lines.join('\n') + '\n';
}

const MANIFEST_FORMAT = 'bitstring-tools session';
const MANIFEST_VERSION = 1;

function toBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

const ROW_NUMBERS = ['dest', 'room', 'cacheValue', 'length'];

// The manifest's text.
export function sessionManifest(base, rows) {
  return JSON.stringify({
    format: MANIFEST_FORMAT,
    version: MANIFEST_VERSION,
    base: { name: base.name, size: base.bytes.length, crc32: hexDigits(crc32(base.bytes), 8), bytes: toBase64(base.bytes) },
    blocks: rows.map(({ data, ...row }) => ({ ...row, data: toBase64(data), dataCrc32: hexDigits(crc32(data), 8) })),
  }, null, 1) + '\n';
}

// The session a manifest holds, { base, rows }, or { error } in words.
export function readManifest(text) {
  let manifest;
  try {
    manifest = JSON.parse(text);
  } catch {
    return { error: 'This file is not a session manifest: it is not JSON.' };
  }
  if (manifest?.format !== MANIFEST_FORMAT) return { error: 'This file is not a session manifest of this page.' };
  if (manifest.version !== MANIFEST_VERSION) return { error: 'This manifest is of version ' + manifest.version + ', which this page does not read.' };
  try {
    const base = { name: String(manifest.base.name), bytes: fromBase64(manifest.base.bytes) };
    if (hexDigits(crc32(base.bytes), 8) !== manifest.base.crc32) return { error: 'The manifest\'s base image is damaged (its CRC32 differs).' };
    const rows = manifest.blocks.map((block) => {
      const data = fromBase64(block.data);
      if (hexDigits(crc32(data), 8) !== block.dataCrc32) throw new Error('the data of ' + block.dataName + ' is damaged (its CRC32 differs)');
      for (const name of ROW_NUMBERS) {
        if (block[name] !== null && !Number.isInteger(block[name])) throw new Error('a block\'s ' + name + ' is not a number');
      }
      return {
        dataName: fileName(String(block.dataName), 'data.bin'), data,
        destWord: String(block.destWord), dest: block.dest, roomWord: String(block.roomWord), room: block.room,
        zero: block.zero === true, optimal: block.optimal === true, cacheValue: block.cacheValue, length: block.length,
        written: [Number(block.written[0]), Number(block.written[1])], time: String(block.time),
      };
    });
    return { base, rows };
  } catch (error) {
    return { error: 'The manifest does not read: ' + (error.message ?? error) + '.' };
  }
}
