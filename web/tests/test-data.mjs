// The sample files of the web tests, the same bytes on every run: a linear
// congruential generator makes them.

export const IMAGE_SIZE = 262160;

// The generator: each call gives the next 15-bit number.
export function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state >>> 16;
  };
}

// A whole image of random bytes.
export function sampleImage(seed = 20160) {
  const next = generator(seed);
  return Uint8Array.from({ length: IMAGE_SIZE }, () => next() & 0xff);
}

// Text-like data with repeats, runs of zeros and random stretches, so that
// all three kinds of token occur.
export function sampleData(size, seed) {
  const next = generator(seed);
  const words = ['level', 'tile', 'door', 'key', 'wall', ' ', '\n', 'spawn'];
  const bytes = [];
  while (bytes.length < size) {
    const pick = next() % 10;
    if (pick < 8) for (const c of words[pick]) bytes.push(c.charCodeAt(0));
    else if (pick === 8) for (let i = next() % 40; i > 0; --i) bytes.push(0);
    else for (let i = next() % 24; i > 0; --i) bytes.push(next() & 0xff);
  }
  return Uint8Array.from(bytes.slice(0, size));
}

// Random bytes, which no bitstring makes smaller.
export function randomData(size, seed) {
  const next = generator(seed);
  return Uint8Array.from({ length: size }, () => next() & 0xff);
}
