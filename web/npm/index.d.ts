// The types of bitstring-tools: the format library's functions.  The
// console tools are in bitstring-tools/cli (cli.d.ts).

/** Bytes to read: a Uint8Array, any other typed array or DataView (its bytes), or an ArrayBuffer or SharedArrayBuffer. */
export type BytesIn = ArrayBufferView | ArrayBufferLike;

/**
 * Compiles the module (the WebAssembly is inside; nothing is fetched).  The
 * other functions may be called once it has resolved; later calls give the
 * same promise.
 */
export function init(): Promise<void>;

export interface PackOptions {
  /** The optimal parse: the smallest bitstring the format allows (the repacker's -optimal); slower. */
  readonly optimal?: boolean;
  /** The earlier name of `optimal`; either asks for the optimal parse. */
  readonly smallest?: boolean;
  /** 0x00 may be chosen as the cache value (the repacker's -0). */
  readonly allowZero?: boolean;
}

export interface Packed {
  /** The whole bitstring: cache byte, token bytes, final byte. */
  bitstring: Uint8Array;
  /** The cache value, the bitstring's first byte. */
  cacheValue: number;
  /** How often the cache value occurs among the data's deltas: the true count (the repacker prints it modulo 0x10000). */
  cacheCount: number;
}

/**
 * Packs the data into a bitstring, byte for byte as the repacker writes it,
 * checked by decoding it again.  In every mode the bitstring decodes back to
 * the whole data; empty data, the one exception, packs to 00 FF, which
 * decodes to the one byte 00.
 */
export function pack(data: BytesIn, options?: PackOptions): Packed;

export interface UnpackOptions {
  /** The bitstring's length in bytes, cache byte included; by default all of `stored`. */
  readonly length?: number;
}

/**
 * Decodes the bitstring at the start of `stored` as the unpacker does: the
 * token that loads its last byte may read the byte after it, `stored[length]`
 * when there is one (FF when not).  A length of 1 or less gives no data.
 * Unlike the console unpacker, no length is cut to 0x2000.  Throws a
 * BitstringError (ERROR_LENGTH) for a length past `stored`, a RangeError for
 * one that is no whole number of 0 or more.
 */
export function unpack(stored: BytesIn, options?: UnpackOptions): Uint8Array;

export interface VerifyOptions {
  /** The image byte that follows the bitstring; 0xFF, as past an image's end, by default. */
  readonly byteAfter?: number;
}

/**
 * Whether the whole bitstring decodes, as the unpacker decodes it, back to
 * the whole data: the repacker's check before it writes.  Empty data passes.
 */
export function verify(bitstring: BytesIn, data: BytesIn, options?: VerifyOptions): boolean;

/** The library's version, "MAJOR.MINOR.PATCH". */
export function version(): string;

/** A return code of the library (bitstring.h); the ERROR_ constants name them. */
export type ErrorCode = number;

/** A call the library refused. */
export class BitstringError extends Error {
  /** The library's return code: one of the ERROR_ constants. */
  readonly code: ErrorCode;
  readonly name: 'BitstringError';
}

/** Success. */
export const OK: 0;
/** An argument the library does not take. */
export const ERROR_ARGUMENT: -1;
/** An output buffer too small (the functions here always give enough). */
export const ERROR_CAPACITY: -2;
/** unpack: the length runs past the stored bytes. */
export const ERROR_LENGTH: -3;
/** The bitstring does not decode to the data (verify answers false instead). */
export const ERROR_MISMATCH: -4;
/** The module could not get the memory the call needs. */
export const ERROR_MEMORY: -5;
/** The encoder caught a fault of its own. */
export const ERROR_INTERNAL: -6;
/** pack: the data is larger than the library takes. */
export const ERROR_TOO_LARGE: -7;
