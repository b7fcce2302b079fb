// The patches a session is shared as, made from the base image and the
// image the session made of it: IPS (records of bytes at offsets, runs of
// one byte as RLE records) and BPS (source reads, target reads, and the
// CRC32s of the source, the target and the patch).  Both images have the
// same size, so neither patch changes the size.
import { differingStretches } from './patches.js';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

// The CRC-32 of the bytes (the one of zip and PNG), as an unsigned number.
export function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

const IPS_EOF = 0x454f46;          // "EOF": an offset a record cannot start at
const IPS_MOST = 0xffff;           // the most bytes of one record
const IPS_RLE_FROM = 9;            // a run this long costs less as an RLE record

// The length of the run of equal bytes at `i`, up to `end`.
function runLength(bytes, i, end) {
  let j = i + 1;
  while (j < end && j - i < IPS_MOST && bytes[j] === bytes[i]) ++j;
  return j - i;
}

// Where the IPS record at `i` ends, before `end`: a run of one byte long
// enough, as an RLE record, else the bytes up to the next such run (or the
// record's limit).
function ipsRecordEnd(bytes, i, end) {
  const run = runLength(bytes, i, end);
  if (run >= IPS_RLE_FROM) return { rle: true, to: i + run };
  let j = i + 1;
  while (j < end && j - i < IPS_MOST && runLength(bytes, j, end) < IPS_RLE_FROM) ++j;
  return { rle: false, to: j };
}

// An IPS patch that makes `after` of `before`.
export function ipsPatch(before, after) {
  const out = [0x50, 0x41, 0x54, 0x43, 0x48];  // "PATCH"
  const record = (offset, size) => out.push(offset >> 16, (offset >> 8) & 0xff, offset & 0xff, size >> 8, size & 0xff);
  for (let [i, end] of differingStretches(before, after, 5)) {
    // A record may not start at "EOF": the stretch starts one byte earlier.
    if (i === IPS_EOF) --i;
    while (i < end) {
      let { rle, to } = ipsRecordEnd(after, i, end);
      // Nor may the next record: this one ends a byte earlier (or later).
      if (to === IPS_EOF && to < end) to = rle || to - 1 > i ? to - 1 : to + 1;
      if (rle) {
        record(i, 0);
        out.push((to - i) >> 8, (to - i) & 0xff, after[i]);
      } else {
        record(i, to - i);
        for (let k = i; k < to; ++k) out.push(after[k]);
      }
      i = to;
    }
  }
  out.push(0x45, 0x4f, 0x46);  // "EOF"
  return Uint8Array.from(out);
}

// A BPS number: seven bits a byte, the last byte marked by its top bit.
function bpsNumber(out, value) {
  for (;;) {
    const low = value % 128;
    value = Math.floor(value / 128);
    if (value === 0) {
      out.push(0x80 | low);
      return;
    }
    out.push(low);
    value -= 1;
  }
}

const BPS_SOURCE_READ = 0;
const BPS_TARGET_READ = 1;

function pushCrc(out, crc) {
  out.push(crc & 0xff, (crc >>> 8) & 0xff, (crc >>> 16) & 0xff, crc >>> 24);
}

// A BPS patch that makes `after` of `before`: the bytes the same taken from
// the source where they are, the others written out.
export function bpsPatch(before, after) {
  const out = [0x42, 0x50, 0x53, 0x31];  // "BPS1"
  bpsNumber(out, before.length);
  bpsNumber(out, after.length);
  bpsNumber(out, 0);  // no metadata
  const action = (command, length) => bpsNumber(out, (length - 1) * 4 + command);
  let at = 0;
  for (const [start, end] of differingStretches(before, after, 2)) {
    if (start > at) action(BPS_SOURCE_READ, start - at);
    action(BPS_TARGET_READ, end - start);
    for (let i = start; i < end; ++i) out.push(after[i]);
    at = end;
  }
  if (after.length > at) action(BPS_SOURCE_READ, after.length - at);
  pushCrc(out, crc32(before));
  pushCrc(out, crc32(after));
  pushCrc(out, crc32(out));
  return Uint8Array.from(out);
}
