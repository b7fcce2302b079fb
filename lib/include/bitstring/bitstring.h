/* The bitstring format's encoder and decoder behind a plain C interface
 * (C99), for programs in any language that can call C.
 *
 *     size_t room = bitstring_pack_bound(size, 0);   // or BITSTRING_PACK_BOUND(size)
 *     uint8_t *out = malloc(room);
 *     bitstring_info info;
 *     int code = bitstring_pack(data, size, 0, out, room, &info);
 *     if (code != BITSTRING_OK) puts(bitstring_error_message(code));
 *     // out[0 .. info.length - 1]: cache byte, token bytes, final byte
 *
 * The shared library is libbitstring.so.1 (bitstring.dll on Windows), the
 * static one libbitstring.a; pkg-config and CMake (find_package(bitstring),
 * target bitstring::bitstring) give the flags for either.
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

/* The version of this header; bitstring_version_number() gives the
 * library's, which a program may compare with it at run time. */
#define BITSTRING_VERSION_MAJOR 1
#define BITSTRING_VERSION_MINOR 0
#define BITSTRING_VERSION_PATCH 0
#define BITSTRING_VERSION_NUMBER \
    (BITSTRING_VERSION_MAJOR * 10000 + BITSTRING_VERSION_MINOR * 100 + BITSTRING_VERSION_PATCH)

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
    BITSTRING_ERROR_INTERNAL = -6,
    /* The data is larger than BITSTRING_MAX_INPUT_SIZE. */
    BITSTRING_ERROR_TOO_LARGE = -7
};

/* The most data bytes one call packs: a little under 0.4 * SIZE_MAX, so
 * that BITSTRING_PACK_BOUND of it still fits in a size_t (and, on 64-bit
 * systems, in an int64_t). */
#define BITSTRING_MAX_INPUT_SIZE ((SIZE_MAX / 2 - 2) / 5 * 4)

/* Room for the bitstring that `size` bytes of data pack to, in any mode:
 * every delta costs at most 10 bits (a literal), and the cache byte and the
 * final byte come around them, so at most 1 + ceil(10 * size / 8) bytes, and
 * 2 for empty data; this bound rounds that up to size + size / 4 + 2.  For a
 * size up to BITSTRING_MAX_INPUT_SIZE; a constant expression for a constant
 * size (arrays on the stack). */
#define BITSTRING_PACK_BOUND(size) ((size) + (size) / 4 + 2)

/* Flags of bitstring_pack. */
enum {
    /* 0x00 may be chosen as the cache value (may give a larger bitstring). */
    BITSTRING_ALLOW_ZERO = 1u << 0,
    /* The optimal parse (-optimal): the smallest bitstring the format
     * allows, which decodes back whole (slower), instead of the greedy
     * parse. */
    BITSTRING_OPTIMAL = 1u << 1,
    /* The earlier name of BITSTRING_OPTIMAL, the same flag, kept for the
     * programs that use it. */
    BITSTRING_SMALLEST = BITSTRING_OPTIMAL
};

/* What bitstring_pack reports. */
typedef struct bitstring_info {
    uint8_t cache_value;  /* the bitstring's first byte */
    size_t cache_count;   /* occurrences of the cache value among the data's deltas (the
                           * repacker prints this count modulo 0x10000) */
    size_t length;        /* bytes of the whole bitstring, cache byte and final byte included */
} bitstring_info;

/* BITSTRING_PACK_BOUND(size) for the flags given: a capacity with which
 * bitstring_pack never reports BITSTRING_ERROR_CAPACITY.  0 when `size` is
 * above BITSTRING_MAX_INPUT_SIZE or a flag is unknown. */
BITSTRING_API size_t bitstring_pack_bound(size_t size, unsigned flags);

/* The most bytes that a bitstring of `length` bytes (cache byte included)
 * decodes to with bitstring_unpack, whatever its bytes: every token that
 * starts up to the first bit of the last byte is decoded, and the most
 * deltas come from copy tokens of 65 deltas in 14 bits, with cache tokens
 * of one bit before them where fewer than 14 bits remain.  So an output
 * buffer of this size is decoded into at the first call.  0 for a length of
 * 1 or less; SIZE_MAX when the bound does not fit in a size_t.  (A
 * bitstring that bitstring_pack made from n bytes decodes to n bytes; this
 * is for stored bytes whose size is not known.) */
BITSTRING_API size_t bitstring_unpack_bound(size_t length);

/* Packs `size` bytes of `data` into a bitstring in `out`, byte for byte as
 * the repacker does with the same flags (BITSTRING_ALLOW_ZERO for -0,
 * BITSTRING_OPTIMAL for -optimal), and checks it by decoding it again as
 * the repacker does before it writes.  Empty data packs to 00 FF.
 *
 * `info`, when not NULL, receives the cache value, its count and the length.
 * Returns BITSTRING_OK, with the bitstring in out[0 .. length - 1];
 * BITSTRING_ERROR_CAPACITY when `capacity` is below the length (info then
 * holds the length needed; a capacity of bitstring_pack_bound(size, flags)
 * is always enough, so the data need not be packed twice);
 * BITSTRING_ERROR_TOO_LARGE when `size` is above BITSTRING_MAX_INPUT_SIZE;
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
 * (produced then holds the size needed; a capacity of
 * bitstring_unpack_bound(length) is always enough); BITSTRING_ERROR_ARGUMENT
 * or BITSTRING_ERROR_MEMORY. */
BITSTRING_API int bitstring_unpack(const uint8_t *stored, size_t stored_size, size_t length, uint8_t *out,
                                   size_t capacity, size_t *produced);

/* Decodes the whole `bitstring` (cache byte to final byte, its size as its
 * length) as the unpacker does, with `byte_after` standing right after it
 * (the image byte that follows it, or 0xFF when it ends the image), and
 * compares the result with the `size` bytes of `data`, which must come back
 * whole.  Empty data passes.  This is the check the repacker makes before it
 * writes.  `exact` is kept for existing callers and changes nothing: earlier
 * versions let a 0 accept data lacking up to 7 trailing bytes.
 * Returns BITSTRING_OK, BITSTRING_ERROR_MISMATCH, BITSTRING_ERROR_ARGUMENT,
 * BITSTRING_ERROR_TOO_LARGE (`size` above BITSTRING_MAX_INPUT_SIZE) or
 * BITSTRING_ERROR_MEMORY. */
BITSTRING_API int bitstring_verify(const uint8_t *bitstring, size_t bitstring_size, uint8_t byte_after,
                                   const uint8_t *data, size_t size, int exact);

/* The library's version, "MAJOR.MINOR.PATCH": a static string. */
BITSTRING_API const char *bitstring_version(void);

/* The library's version as BITSTRING_VERSION_NUMBER gives the header's:
 * MAJOR * 10000 + MINOR * 100 + PATCH. */
BITSTRING_API unsigned bitstring_version_number(void);

/* A one-line English text for a return code, without a final newline: a
 * static string, also for a code this library does not know. */
BITSTRING_API const char *bitstring_error_message(int code);

#ifdef __cplusplus
}
#endif

#endif /* BITSTRING_BITSTRING_H */
