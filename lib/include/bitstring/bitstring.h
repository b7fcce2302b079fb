/* The bitstring format's encoder and decoder behind a plain C interface
 * (C99), for programs in any language that can call C: the shared library
 * libbitstring.so.1 (bitstring.dll on Windows).
 *
 *     uint8_t out[4096];
 *     bitstring_info info;
 *     int code = bitstring_pack(data, size, 0, out, sizeof out, &info);
 *     if (code != BITSTRING_OK) puts(bitstring_error_message(code));
 *     // out[0 .. info.length - 1]: cache byte, token bytes, final byte
 *
 * Memory: the caller owns every buffer.  No call allocates anything the
 * caller must free, keeps a pointer it was given, or reads or writes outside
 * the buffers and sizes it was given, whatever their contents.  A pointer may
 * be NULL when its size is 0.  On an error no output buffer is written.
 *
 * Failures: every call returns a code (BITSTRING_OK or a negative
 * BITSTRING_ERROR_ value); none aborts the process or lets a C++ exception
 * out.  Running out of memory is one of the codes.
 *
 * Threads: the calls keep no state between them, so any number of threads
 * may call any of them at once (on different output buffers).
 */
#ifndef BITSTRING_BITSTRING_H
#define BITSTRING_BITSTRING_H

#include <stddef.h>
#include <stdint.h>

/* On Windows the functions come from bitstring.dll; define BITSTRING_STATIC
 * when the library's code is linked into the program itself instead. */
#if defined(_WIN32) && defined(BITSTRING_BUILDING_LIBRARY)
#define BITSTRING_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(BITSTRING_STATIC)
#define BITSTRING_API __declspec(dllimport)
#elif defined(BITSTRING_BUILDING_LIBRARY)
#define BITSTRING_API __attribute__((visibility("default")))
#else
#define BITSTRING_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Return codes. */
enum {
    BITSTRING_OK = 0,
    /* A NULL pointer with a size above 0, or a flag this library does not know. */
    BITSTRING_ERROR_ARGUMENT = -1,
    /* The output buffer is too small; the size it needs is reported (see each call). */
    BITSTRING_ERROR_CAPACITY = -2,
    /* bitstring_unpack: the length runs past the stored bytes given. */
    BITSTRING_ERROR_LENGTH = -3,
    /* bitstring_verify: the bitstring does not decode back to the data. */
    BITSTRING_ERROR_MISMATCH = -4,
    /* The library could not get the memory the call needs. */
    BITSTRING_ERROR_MEMORY = -5,
    /* The encoder caught a fault of its own; nothing of the result is given. */
    BITSTRING_ERROR_INTERNAL = -6
};

/* Flags of bitstring_pack. */
enum {
    /* 0x00 may be chosen as the cache value (may give a larger bitstring). */
    BITSTRING_ALLOW_ZERO = 1u << 0,
    /* The smallest bitstring the format allows, which decodes back whole
     * (slower), instead of the greedy parse. */
    BITSTRING_SMALLEST = 1u << 1
};

/* What bitstring_pack reports. */
typedef struct bitstring_info {
    uint8_t cache_value;  /* the bitstring's first byte */
    uint16_t cache_count; /* occurrences of the cache value among the data's deltas, modulo 0x10000 */
    size_t length;        /* bytes of the whole bitstring, cache byte and final byte included */
} bitstring_info;

/* Packs `size` bytes of `data` into a bitstring in `out`, byte for byte as
 * the repacker does with the same flags (BITSTRING_ALLOW_ZERO for -0,
 * BITSTRING_SMALLEST for -optimal), and checks it by decoding it again as
 * the repacker does before it writes.  Empty data packs to 00 FF.
 *
 * `info`, when not NULL, receives the cache value, its count and the length.
 * Returns BITSTRING_OK, with the bitstring in out[0 .. length - 1];
 * BITSTRING_ERROR_CAPACITY when `capacity` is below the length (info then
 * holds the length needed, so a call with capacity 0 asks for it);
 * BITSTRING_ERROR_ARGUMENT, BITSTRING_ERROR_MEMORY or
 * BITSTRING_ERROR_INTERNAL.
 *
 * In every mode the bitstring decodes back to the whole data, as the
 * unpacker reads it; empty data is the one exception: 00 FF decodes to the
 * one byte 00. */
BITSTRING_API int bitstring_pack(const uint8_t *data, size_t size, unsigned flags, uint8_t *out,
                                 size_t capacity, bitstring_info *info);

/* Decodes the bitstring whose cache byte is stored[0], given its `length`
 * in bytes (cache byte included), exactly as the unpacker decodes the image
 * bytes from source on: tokens are decoded while fewer than length - 1 token
 * bytes have been loaded, and the token that loads stored[length - 1] still
 * completes, so it may read the byte after the bitstring, stored[length].
 * When `stored_size` is exactly `length` that byte reads as FF, as past the
 * end of an image.  A length of 1 or less decodes nothing.  Unlike the
 * unpacker's command line, a length above 0x2000 is not cut down: any length
 * the encoder gives decodes.
 *
 * `produced`, when not NULL, receives the number of bytes decoded.
 * Returns BITSTRING_OK, with the data in out[0 .. produced - 1];
 * BITSTRING_ERROR_LENGTH when `length` is above `stored_size`;
 * BITSTRING_ERROR_CAPACITY when `capacity` is below the decoded size
 * (produced then holds the size needed); BITSTRING_ERROR_ARGUMENT or
 * BITSTRING_ERROR_MEMORY. */
BITSTRING_API int bitstring_unpack(const uint8_t *stored, size_t stored_size, size_t length, uint8_t *out,
                                   size_t capacity, size_t *produced);

/* Decodes the whole `bitstring` (cache byte to final byte, its size as its
 * length) as the unpacker does, with `byte_after` standing right after it
 * (the image byte that follows it, or 0xFF when it ends the image), and
 * compares the result with the `size` bytes of `data`, which must come back
 * whole.  Empty data passes.  This is the check the repacker makes before it
 * writes.  `exact` is kept for existing callers and changes nothing: earlier
 * versions let a 0 accept data lacking up to 7 trailing bytes.
 * Returns BITSTRING_OK, BITSTRING_ERROR_MISMATCH, BITSTRING_ERROR_ARGUMENT
 * or BITSTRING_ERROR_MEMORY. */
BITSTRING_API int bitstring_verify(const uint8_t *bitstring, size_t bitstring_size, uint8_t byte_after,
                                   const uint8_t *data, size_t size, int exact);

/* The library's version, "MAJOR.MINOR.PATCH": a static string. */
BITSTRING_API const char *bitstring_version(void);

/* A one-line English text for a return code, without a final newline: a
 * static string, also for a code this library does not know. */
BITSTRING_API const char *bitstring_error_message(int code);

#ifdef __cplusplus
}
#endif

#endif /* BITSTRING_BITSTRING_H */
