// The module's interface, around the factory of the compiled module
// (createBitstringModule, in scope ahead of this file; make-module.mjs puts
// them together and adds the exports).  Two parts:
//
// - The library: after one `await init()`, pack, unpack and verify are plain
//   functions over the format library's C interface (bitstring/bitstring.h),
//   compiled in; a call the library refuses throws a BitstringError with its
//   code.
// - The console tools: createBitstringTools() makes an instance with runTool,
//   parseHex and the format's constants (run-tool.js, inside the compiled
//   module, does the work).
//
// Neither hands out the compiled module itself: its heap, runtime and file
// system stay inside.

// The C interface's return codes (bitstring.h, without BITSTRING_).
const OK = 0;
const ERROR_ARGUMENT = -1;
const ERROR_CAPACITY = -2;
const ERROR_LENGTH = -3;
const ERROR_MISMATCH = -4;
const ERROR_MEMORY = -5;
const ERROR_INTERNAL = -6;
const ERROR_TOO_LARGE = -7;

const ALLOW_ZERO = 1;
const OPTIMAL = 2;
// The report of pack_reporting (web/entry.cpp): cache value, cache count
// and length, as 32-bit numbers.
const REPORT_SIZE = 12;

// The compiled module of the library's functions, once init() has made it.
let library = null;
let libraryReady = null;

// A call the library refused: `code` is its return code (one of the ERROR_
// constants), the message the library's text for it.
class BitstringError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'BitstringError';
    this.code = code;
  }
}

// Makes the compiled module for pack, unpack and verify; later calls give
// the same promise.  The WebAssembly is inside, so nothing is fetched.
function init() {
  if (libraryReady === null) {
    libraryReady = createBitstringModule().ready.then((compiled) => {
      library = compiled;
    });
  }
  return libraryReady;
}

function compiledLibrary(name) {
  if (library === null) throw new Error(`bitstring-tools: ${name}() before init() has finished; await init() first`);
  return library;
}

function textAt(compiled, address) {
  const heap = compiled.HEAPU8;
  return new TextDecoder().decode(heap.subarray(address, heap.indexOf(0, address)));
}

function check(compiled, code) {
  if (code !== OK) throw new BitstringError(code, textAt(compiled, compiled._bitstring_error_message(code)));
}

function bytesOf(value, name) {
  if (value instanceof Uint8Array) return value;
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (value instanceof ArrayBuffer || (typeof SharedArrayBuffer === 'function' && value instanceof SharedArrayBuffer)) {
    return new Uint8Array(value);
  }
  throw new TypeError(`bitstring-tools: ${name} is no Uint8Array, typed array or ArrayBuffer`);
}

function optionsOf(options, name) {
  if (options === undefined) return {};
  if (options === null || typeof options !== 'object') throw new TypeError(`bitstring-tools: the options of ${name}() are an object`);
  return options;
}

// One block of the module's memory for every call's inputs and outputs,
// kept from call to call and grown when a call needs more: a call then
// allocates nothing of its own in the common case.
let room = { address: 0, size: 0 };

function roomFor(compiled, size) {
  if (size > room.size) {
    compiled._free(room.address);
    room = { address: 0, size: 0 };
    const address = compiled._malloc(size);
    if (address === 0) check(compiled, ERROR_MEMORY);
    room = { address, size };
  }
  return room.address;
}

// pack(data, { optimal, allowZero }): the bitstring of the data, byte for
// byte as the repacker writes it (optimal is its -optimal, allowZero its
// -0; smallest is the earlier name of optimal, and either asks for it),
// checked by decoding it again.  Returns { bitstring, cacheValue,
// cacheCount }.
function pack(data, options) {
  const compiled = compiledLibrary('pack');
  const bytes = bytesOf(data, 'the data');
  const { optimal = false, smallest = false, allowZero = false } = optionsOf(options, 'pack');
  const flags = (optimal || smallest ? OPTIMAL : 0) | (allowZero ? ALLOW_ZERO : 0);
  // (size_t is 32 bits wide in the module.)
  const capacity = compiled._bitstring_pack_bound(bytes.length, flags) >>> 0;
  if (capacity === 0) check(compiled, ERROR_TOO_LARGE);
  const report = roomFor(compiled, REPORT_SIZE + bytes.length + capacity);
  const input = report + REPORT_SIZE;
  const output = input + bytes.length;
  compiled.HEAPU8.set(bytes, input);
  check(compiled, compiled._pack_reporting(input, bytes.length, flags, output, capacity, report));
  // (Read after the call: the memory may have grown, with new views of it.)
  const [cacheValue, cacheCount, length] = new Uint32Array(compiled.HEAPU8.buffer, report, 3);
  return { bitstring: compiled.HEAPU8.slice(output, output + length), cacheValue, cacheCount };
}

// The most room an unpack takes at first: the module's memory ends at 2 GiB.
const MAX_UNPACK_ROOM = 512 * 1024 * 1024;

// unpack(stored, { length }): the data the bitstring at the start of
// `stored` decodes to, `length` bytes long (by default all of `stored`), as
// the unpacker decodes it: the token that loads its last byte may read the
// byte after it, stored[length] when there is one (FF when not).  Unlike the
// console unpacker, no length is cut to 0x2000.
function unpack(stored, options) {
  const compiled = compiledLibrary('unpack');
  const bytes = bytesOf(stored, 'the bitstring');
  const { length = bytes.length } = optionsOf(options, 'unpack');
  if (!Number.isSafeInteger(length) || length < 0) throw new RangeError('bitstring-tools: the length is a whole number, 0 or more');
  // The decoder reads the bitstring and the byte after it, no more.
  const given = bytes.subarray(0, length + 1);
  const bound = compiled._bitstring_unpack_bound(Math.min(length, given.length)) >>> 0;
  const data = unpackInto(compiled, given, length, Math.min(bound, MAX_UNPACK_ROOM));
  // Only a bitstring of more than MAX_UNPACK_ROOM / 37 bytes may need more
  // room than was tried; the library then tells how much.
  return data instanceof Uint8Array ? data : unpackInto(compiled, given, length, data.needed);
}

// The data, or { needed } when `capacity` is too small for it.
function unpackInto(compiled, given, length, capacity) {
  const produced = roomFor(compiled, 4 + given.length + capacity);
  const input = produced + 4;
  const output = input + given.length;
  compiled.HEAPU8.set(given, input);
  const code = compiled._bitstring_unpack(input, given.length, length, output, capacity, produced);
  const heap = compiled.HEAPU8;
  const size = new Uint32Array(heap.buffer, produced, 1)[0];
  if (code === ERROR_CAPACITY) return { needed: size };
  check(compiled, code);
  return heap.slice(output, output + size);
}

// verify(bitstring, data, { byteAfter }): whether the whole bitstring
// decodes, as the unpacker decodes it with byteAfter after it (the image
// byte that follows it; 0xFF, as past an image's end, by default), back to
// the whole data: the repacker's check before it writes.
function verify(bitstring, data, options) {
  const compiled = compiledLibrary('verify');
  const whole = bytesOf(bitstring, 'the bitstring');
  const block = bytesOf(data, 'the data');
  const { byteAfter = 0xff } = optionsOf(options, 'verify');
  if (!Number.isInteger(byteAfter) || byteAfter < 0 || byteAfter > 0xff) {
    throw new RangeError('bitstring-tools: byteAfter is a byte value, 0 to 255');
  }
  const input = roomFor(compiled, whole.length + block.length);
  compiled.HEAPU8.set(whole, input);
  compiled.HEAPU8.set(block, input + whole.length);
  const code = compiled._bitstring_verify(input, whole.length, byteAfter, input + whole.length, block.length, 1);
  if (code === ERROR_MISMATCH) return false;
  check(compiled, code);
  return true;
}

// The library's version, "MAJOR.MINOR.PATCH".
function version() {
  const compiled = compiledLibrary('version');
  return textAt(compiled, compiled._bitstring_version());
}

// An instance of the console tools: runTool, parseHex, IMAGE_SIZE and
// MAX_BITSTRING_LENGTH, each call of it a module of its own.
function createBitstringTools() {
  return createBitstringModule().ready.then((compiled) => Object.freeze({
    runTool: compiled.runTool,
    parseHex: compiled.parseHex,
    IMAGE_SIZE: compiled.IMAGE_SIZE,
    MAX_BITSTRING_LENGTH: compiled.MAX_BITSTRING_LENGTH,
  }));
}
