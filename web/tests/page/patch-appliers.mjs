// Appliers of IPS and BPS patches for the tests, written from the formats'
// descriptions and kept apart from the page's writer, so that a patch the
// page makes is read by code that shares nothing with it.
//   IPS: "PATCH", then records of a 3-byte offset and a 2-byte size (big
//   endian) and that many bytes; size 0 is an RLE record, a 2-byte count and
//   one byte to repeat; "EOF" ends it.
//   BPS: "BPS1", source size, target size, metadata size and metadata, then
//   actions up to the last 12 bytes (source, target and patch CRC32, little
//   endian).  An action is a number: its low two bits the command
//   (SourceRead, TargetRead, SourceCopy, TargetCopy), the rest length - 1.
//   The copies carry a signed move of their own offset (bit 0 the sign).
//   Numbers: seven bits a byte, low first, the top bit ends; each byte after
//   the first adds one more to its place (shift) before the next.

export function applyIps(source, patch) {
  const text = (from, to) => String.fromCharCode(...patch.subarray(from, to));
  if (text(0, 5) !== 'PATCH') throw new Error('not an IPS patch');
  const target = Uint8Array.from(source);
  let at = 5;
  const take = (count) => {
    if (at + count > patch.length) throw new Error('IPS patch cut short');
    let value = 0;
    for (let i = 0; i < count; ++i) value = value * 256 + patch[at + i];
    at += count;
    return value;
  };
  for (;;) {
    if (text(at, at + 3) === 'EOF') return target;
    const offset = take(3);
    const size = take(2);
    if (size === 0) {
      const count = take(2);
      const value = take(1);
      for (let i = 0; i < count; ++i) target[offset + i] = value;
    } else {
      for (let i = 0; i < size; ++i) target[offset + i] = take(1);
    }
  }
}

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

export function applyBps(source, patch) {
  if (String.fromCharCode(...patch.subarray(0, 4)) !== 'BPS1') throw new Error('not a BPS patch');
  let at = 4;
  const number = () => {
    let value = 0;
    let shift = 1;
    for (;;) {
      const byte = patch[at++];
      value += (byte & 0x7f) * shift;
      if (byte & 0x80) return value;
      shift *= 128;
      value += shift;
    }
  };
  const signed = () => {
    const value = number();
    return (value & 1 ? -1 : 1) * Math.floor(value / 2);
  };
  const le32 = (from) => (patch[from] | (patch[from + 1] << 8) | (patch[from + 2] << 16) | (patch[from + 3] << 24)) >>> 0;
  const sourceSize = number();
  const targetSize = number();
  const metadataSize = number();
  at += metadataSize;
  if (sourceSize !== source.length) throw new Error('the source has the wrong size');
  const end = patch.length - 12;
  if (crc32(source) !== le32(end)) throw new Error('the source CRC32 differs');
  if (crc32(patch.subarray(0, end + 8)) !== le32(end + 8)) throw new Error('the patch CRC32 differs');
  const target = new Uint8Array(targetSize);
  let out = 0;
  let sourceOffset = 0;
  let targetOffset = 0;
  while (at < end) {
    const action = number();
    const command = action & 3;
    let length = Math.floor(action / 4) + 1;
    if (command === 0) {
      for (; length > 0; --length, ++out) target[out] = source[out];
    } else if (command === 1) {
      for (; length > 0; --length) target[out++] = patch[at++];
    } else if (command === 2) {
      sourceOffset += signed();
      for (; length > 0; --length) target[out++] = source[sourceOffset++];
    } else {
      targetOffset += signed();
      for (; length > 0; --length) target[out++] = target[targetOffset++];
    }
  }
  if (out !== targetSize) throw new Error('the actions make ' + out + ' bytes, not ' + targetSize);
  if (crc32(target) !== le32(end + 4)) throw new Error('the target CRC32 differs');
  return target;
}
