// A session of packs as data: the base image (the file as it is on disk)
// and one row per pack, in order.  The image of a session is the base with
// each row's pack done in turn, so that a row is undone by replaying the
// others; every row can be checked against the image by unpacking its
// block and comparing it with its data.  Runs go through the tools client.
//   base: { name, bytes }
//   row:  { dataName, data, destWord, dest, roomWord, room, zero, optimal,
//           cacheValue, length, written: [start, end], time }
import { checkOutcome } from './check.js';
import { hexDigits } from './numbers.js';
import { distinctName, packNames } from './names.js';

// The repacker's command line of a row, with the names its files go by
// (and -debug when the row asks for it: a pack on the page may, a row of the
// session never does).
export function packArgv(row, dataName, imageName) {
  const argv = ['repacker', dataName, imageName, row.destWord];
  if (row.zero) argv.push('-0');
  if (row.optimal) argv.push('-optimal');
  if (row.debug) argv.push('-debug');
  if (row.roomWord !== '') argv.push('-max=' + row.roomWord);
  return argv;
}

// The row a successful run makes of its pack.
export function rowOf({ dataName, data, destWord, roomWord, room, zero, optimal }, run, time) {
  const { dest, length, cacheValue, changed } = run.result;
  return { dataName, data, destWord, dest, roomWord, room, zero, optimal, cacheValue, length,
    written: [changed.start, changed.end], time };
}

// One pack of a row into `image`: the run, and the image it leaves.
export async function packRow(tools, row, image, baseName) {
  const { dataName, imageName } = packNames(row.dataName, baseName);
  const run = await tools.run('repacker', packArgv(row, dataName, imageName), { [dataName]: row.data, [imageName]: image });
  return { run, image: run.status === 0 ? run.files[imageName] : null };
}

// The image of the base with the rows packed in turn; a row that no longer
// packs (it cannot, when the same tools packed it before) is an error.
export async function replay(tools, base, rows) {
  let image = base.bytes;
  for (const row of rows) {
    const packed = await packRow(tools, row, image, base.name);
    if (packed.image === null) throw new Error('the pack of ' + row.dataName + ' at ' + row.destWord + ' was refused on replay');
    image = packed.image;
  }
  return image;
}

// The row's block unpacked from the image and compared with its data:
// { kind: passed | empty | partial | failed, sentence } as Check says it.
export async function checkRow(tools, row, image, imageName) {
  const outputName = distinctName('check.bin', [imageName]);
  const run = await tools.run('unpacker', ['unpacker', imageName, outputName, row.destWord, hexDigits(row.length)],
    { [imageName]: image });
  return checkOutcome({ run, back: run.files[outputName], data: row.data, dataName: row.dataName, start: row.dest,
    length: row.length }, tools);
}

// The index of the first pack after row `index` that wrote into its block,
// or -1.
export function damagedBy(rows, index) {
  const { dest, length } = rows[index];
  return rows.findIndex((other, i) => i > index && other.written[0] < dest + length && dest < other.written[1]);
}

// Every row checked against the image: its outcome, and for a failed one
// the pack that wrote over it (an index, or -1).
export async function checkRows(tools, rows, image, imageName) {
  const states = [];
  for (const [index, row] of rows.entries()) {
    const outcome = await checkRow(tools, row, image, imageName);
    states.push({ ...outcome, damagedBy: outcome.kind === 'failed' ? damagedBy(rows, index) : -1 });
  }
  return states;
}

// Whether an offset lies in one of the rows' blocks.
export const inBlock = (rows, offset) => rows.some((row) => row.dest <= offset && offset < row.dest + row.length);

// The dest to offer next: the first byte after the last block of the
// image, or null when no room is left there.
export function nextDest(rows, imageSize) {
  if (rows.length === 0) return null;
  const end = Math.max(...rows.map((row) => row.dest + row.length));
  return end < imageSize ? end : null;
}
