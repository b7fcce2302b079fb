/* A C program outside this project that uses the installed C interface
 * (bitstring/bitstring.h, linked to the shared library), for the comparison
 * with the programs in compare.sh:
 *
 *   consumer pack FLAGS DATA OUT       packs DATA into OUT (FLAGS: "-", or
 *                                      letters z for allow zero, o for optimal);
 *                                      prints "cache XX count N length N"
 *   consumer unpack STORED LENGTH OUT  decodes the bitstring at the start of
 *                                      STORED (LENGTH in hex) into OUT
 *   consumer checks                    bad arguments give their codes
 *   consumer out-of-memory MIB         packing MIB mebibytes fails with
 *                                      BITSTRING_ERROR_MEMORY (run under a
 *                                      memory limit: the library's exception
 *                                      must unwind to its handler)
 *
 * Exit status 0 when the call or all checks succeed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <bitstring/bitstring.h>

/* Reads a whole file into a buffer of its own size (NULL when empty). */
static int read_file(const char *name, uint8_t **bytes, size_t *size) {
    /* Binary mode keeps the bytes as they are stored, with no line-end translation on platforms
       that have one. */
    FILE *file = fopen(name, "rb");
    uint8_t *buffer = NULL;
    /* With used and room both 0, the first pass through the loop allocates before it reads. */
    size_t used = 0, room = 0, got;
    if (file == NULL) return 0;
    for (;;) {
        /* Growing whenever the buffer is full keeps the request to fread above zero, so a result
           of 0 means the end of the file and not a lack of room. A file of exactly 65536 bytes
           fills the first buffer, grows it to 131072, and ends on the next read. */
        if (used == room) {
            uint8_t *grown;
            room = room == 0 ? 65536 : room * 2;
            grown = realloc(buffer, room);
            if (grown == NULL) break;
            buffer = grown;
        }
        got = fread(buffer + used, 1, room - used, file);
        used += got;
        if (got == 0) break;
    }
    fclose(file);
    *bytes = used == 0 ? (free(buffer), NULL) : buffer;
    *size = used;
    return 1;
}

/* Gives 1 only when every byte was accepted and the close succeeded; an existing file of that name
   is replaced. */
static int write_file(const char *name, const uint8_t *bytes, size_t size) {
    FILE *file = fopen(name, "wb");
    int ok;
    if (file == NULL) return 0;
    ok = fwrite(bytes, 1, size, file) == size;
    /* fclose stands first so that the file is closed after a short write too. Its result counts
       because buffered bytes may reach the disk only here, and a full disk may show only now. */
    return fclose(file) == 0 && ok;
}

/* Returns 1 so that callers can write "return fail(...)"; main passes that on as the exit status.
   For file errors, what is the file's name. */
static int fail(const char *what, int code) {
    fprintf(stderr, "%s: %s\n", what, bitstring_error_message(code));
    return 1;
}

static int run_pack(const char *flag_text, const char *data_name, const char *out_name) {
    unsigned flags = 0;
    uint8_t *data = NULL, *out;
    size_t size = 0, bound;
    bitstring_info info;
    int code;
    if (strchr(flag_text, 'z') != NULL) flags |= BITSTRING_ALLOW_ZERO;
    if (strchr(flag_text, 'o') != NULL) flags |= BITSTRING_OPTIMAL;
    if (!read_file(data_name, &data, &size)) return fail(data_name, BITSTRING_ERROR_ARGUMENT);
    /* Room for the largest bitstring of this size: one call packs it. */
    bound = bitstring_pack_bound(size, flags);
    out = malloc(bound);
    if (out == NULL) return fail("pack", BITSTRING_ERROR_MEMORY);
    code = bitstring_pack(data, size, flags, out, bound, &info);
    if (code != BITSTRING_OK) return fail("pack", code);
    if (!write_file(out_name, out, info.length)) return fail(out_name, BITSTRING_ERROR_ARGUMENT);
    printf("cache %02X count %lu length %lu\n", info.cache_value, (unsigned long)info.cache_count,
           (unsigned long)info.length);
    free(out);
    free(data);
    return 0;
}

static int run_unpack(const char *stored_name, const char *length_text, const char *out_name) {
    uint8_t *stored = NULL, *out;
    size_t stored_size = 0, produced = 0;
    size_t length = (size_t)strtoul(length_text, NULL, 16);
    int code;
    if (!read_file(stored_name, &stored, &stored_size)) return fail(stored_name, BITSTRING_ERROR_ARGUMENT);
    /* Room for the most this length decodes to: one call decodes it. */
    out = malloc(bitstring_unpack_bound(length) + 1);
    if (out == NULL) return fail("unpack", BITSTRING_ERROR_MEMORY);
    code = bitstring_unpack(stored, stored_size, length, out, bitstring_unpack_bound(length), &produced);
    if (code != BITSTRING_OK) return fail("unpack", code);
    if (!write_file(out_name, out, produced)) return fail(out_name, BITSTRING_ERROR_ARGUMENT);
    free(out);
    free(stored);
    return 0;
}

/* Counted by expect; run_checks derives its last line and the exit status from it. */
static int failures = 0;

/* Reports a wrong code and goes on, so one run shows all failed checks. Conditions that are not
   codes are reported with the fixed pair 1 and 0, which always differ. */
static void expect(const char *what, int code, int expected) {
    if (code == expected) return;
    printf("FAILED: %s gave %d (%s), not %d\n", what, code, bitstring_error_message(code), expected);
    failures++;
}

/* Blocks whose greedy bitstring would end on cache tokens that the unpacker
 * takes for fill: the last one is a literal instead, and every block comes
 * back whole.  The last two need no such literal and keep their bytes. */
struct packed_example {
    const char *name;
    uint8_t data[16];
    uint8_t repeated; /* when not 0, the data is `size` bytes of it instead */
    size_t size;
    unsigned flags;
    uint8_t bitstring[8];
    size_t length;
};

static const struct packed_example packed_examples[] = {
    {"01 02 .. 08", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 8, 0, {0x01, 0xFE, 0x00, 0xFF}, 4},
    {"01 02 .. 0E", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 0, 14, 0, {0x01, 0xFF, 0xF8, 0x03}, 4},
    {"00 00 00 00 with 0x00 allowed", {0}, 0, 4, BITSTRING_ALLOW_ZERO, {0x00, 0xE0, 0x07}, 3},
    {"seventy 07 with 0x00 allowed", {0}, 7, 70, BITSTRING_ALLOW_ZERO, {0x00, 0x01, 0xD0, 0x7D, 0xF8, 0x01}, 6},
    {"00 01 22 23 24", {0x00, 0x01, 0x22, 0x23, 0x24}, 0, 5, 0, {0x01, 0x00, 0x21, 0x0C, 0x01}, 5},
    {"six 05", {0}, 5, 6, 0, {0x05, 0xBD, 0x87}, 3},
    {"41 42 50", {0x41, 0x42, 0x50}, 0, 3, 0, {0x01, 0x10, 0x60, 0x77}, 4},
};

static void check_packed_example(const struct packed_example *example) {
    uint8_t data[80];
    uint8_t out[16] = {0};
    uint8_t back[80] = {0};
    size_t produced = 0;
    bitstring_info info = {0, 0, 0};
    if (example->repeated != 0) {
        memset(data, example->repeated, example->size);
    } else {
        memcpy(data, example->data, example->size);
    }
    expect(example->name, bitstring_pack(data, example->size, example->flags, out, sizeof out, &info), BITSTRING_OK);
    if (info.length != example->length || memcmp(out, example->bitstring, example->length) != 0) {
        printf("FAILED: %s packs to other bytes\n", example->name);
        failures++;
    }
    expect(example->name, bitstring_unpack(out, info.length, info.length, back, sizeof back, &produced), BITSTRING_OK);
    if (produced != example->size || memcmp(back, data, example->size) != 0) {
        printf("FAILED: %s does not come back whole\n", example->name);
        failures++;
    }
}

/* The header's version is the library's, in both forms. */
static void check_versions(void) {
    char text[32];
    sprintf(text, "%d.%d.%d", BITSTRING_VERSION_MAJOR, BITSTRING_VERSION_MINOR, BITSTRING_VERSION_PATCH);
    if (strcmp(bitstring_version(), text) != 0 || bitstring_version_number() != (unsigned)BITSTRING_VERSION_NUMBER ||
        BITSTRING_VERSION_NUMBER != BITSTRING_VERSION_MAJOR * 10000 + BITSTRING_VERSION_MINOR * 100 +
                                        BITSTRING_VERSION_PATCH) {
        expect("the version macros give the library's version", 1, 0);
    }
}

/* A pseudo-random byte sequence (a linear congruential generator). */
static uint8_t next_random(uint32_t *state) {
    *state = *state * 1103515245u + 12345u;
    return (uint8_t)(*state >> 16);
}

/* Packs the data with every flag into a buffer of exactly the bound (so a
 * bitstring over it would be a capacity error), and checks it comes back
 * whole; returns the smallest room left below the bound. */
static size_t pack_within_bound(const uint8_t *data, size_t size, uint8_t *out, uint8_t *back) {
    static const unsigned every_flag[4] = {0, BITSTRING_ALLOW_ZERO, BITSTRING_OPTIMAL,
                                           BITSTRING_ALLOW_ZERO | BITSTRING_OPTIMAL};
    size_t k, produced = 0, least_room = (size_t)-1;
    for (k = 0; k < 4; k++) {
        size_t bound = bitstring_pack_bound(size, every_flag[k]);
        bitstring_info info = {0, 0, 0};
        if (bound != BITSTRING_PACK_BOUND(size)) expect("bitstring_pack_bound is BITSTRING_PACK_BOUND", 1, 0);
        expect("pack into the bound", bitstring_pack(data, size, every_flag[k], out, bound, &info), BITSTRING_OK);
        if (info.length > bound) expect("the bitstring fits in the bound", 1, 0);
        if (bound - info.length < least_room) least_room = bound - info.length;
        if (size > 0) {
            expect("unpack", bitstring_unpack(out, info.length, info.length, back, size, &produced), BITSTRING_OK);
            if (produced != size || memcmp(back, data, size) != 0) expect("it comes back whole", 1, 0);
        }
    }
    return least_room;
}

/* The pack bound holds for every flag on data made to cost the most: deltas
 * that never repeat (no cache value pays, no copy is found), bytes of no
 * pattern, and runs; and it is tight within 2 bytes. */
static void check_pack_bound(void) {
    enum { MOST = 3000 };
    static uint8_t data[MOST], out[BITSTRING_PACK_BOUND(MOST)], back[MOST];
    uint32_t state = 7;
    size_t size, i, least_room = (size_t)-1, room;
    for (size = 0; size <= 300; size++) {
        for (i = 0; i < size; i++) data[i] = (uint8_t)(i * (i + 1) / 2); /* deltas 0, 1, 2, ... */
        room = pack_within_bound(data, size, out, back);
        if (room < least_room) least_room = room;
        for (i = 0; i < size; i++) data[i] = next_random(&state);
        room = pack_within_bound(data, size, out, back);
        if (room < least_room) least_room = room;
    }
    for (i = 0; i < MOST; i++) data[i] = next_random(&state);
    room = pack_within_bound(data, MOST, out, back);
    if (room < least_room) least_room = room;
    memset(data, 0x42, MOST);
    (void)pack_within_bound(data, MOST, out, back);
    if (least_room > 2) expect("some data comes within 2 bytes of the pack bound", 1, 0);
    printf("pack bound: the least room left was %lu bytes\n", (unsigned long)least_room);

    if (bitstring_pack_bound(0, 0) != 2 || bitstring_pack_bound(3, 0) != 5) expect("the pack bound of 0 and 3", 1, 0);
    if (bitstring_pack_bound(10, 1u << 5) != 0) expect("no pack bound for an unknown flag", 1, 0);
    if (bitstring_pack_bound(BITSTRING_MAX_INPUT_SIZE, 0) != BITSTRING_PACK_BOUND(BITSTRING_MAX_INPUT_SIZE) ||
        bitstring_pack_bound(BITSTRING_MAX_INPUT_SIZE + 1, 0) != 0 || bitstring_pack_bound(SIZE_MAX, 0) != 0) {
        expect("the pack bound up to BITSTRING_MAX_INPUT_SIZE and none past it", 1, 0);
    }
    if (BITSTRING_PACK_BOUND(BITSTRING_MAX_INPUT_SIZE) < BITSTRING_MAX_INPUT_SIZE) {
        expect("the largest pack bound does not wrap", 1, 0);
    }
}

/* Writes `count` bits of `value`, most significant first, at bit `*at` of
 * `bytes` (which start as all ones). */
static void put_bits(uint8_t *bytes, size_t *at, unsigned value, unsigned count) {
    while (count-- > 0) {
        if (((value >> count) & 1u) == 0) bytes[*at / 8] = (uint8_t)(bytes[*at / 8] & ~(0x80u >> (*at % 8)));
        ++*at;
    }
}

/* The unpack bound is reached exactly by the bitstring it describes: cache
 * tokens for the bits that cannot hold a copy, then copies of 65 deltas, the
 * last one starting at the first bit of the last byte and reading the byte
 * after it; bytes of no pattern never decode to more. */
static void check_unpack_bound(void) {
    enum { LONGEST = 200 };
    static uint8_t stored[LONGEST + 2], out[65 * LONGEST];
    uint32_t state = 11;
    size_t length, i, produced = 0;
    for (length = 2; length <= LONGEST; length++) {
        size_t last_start = 8 * (length - 2), at = 8;
        memset(stored, 0xFF, sizeof stored);
        stored[0] = 0x00;
        at += last_start % 14; /* cache tokens: the ones already there */
        while (at <= 8 + last_start) put_bits(stored, &at, 0x1000u | 0x3Fu, 14); /* copy from slot 0, 65 deltas */
        expect("unpack of the largest", bitstring_unpack(stored, length + 1, length, out, sizeof out, &produced),
               BITSTRING_OK);
        if (produced != bitstring_unpack_bound(length)) {
            printf("FAILED: length %lu decodes to %lu bytes, the bound is %lu\n", (unsigned long)length,
                   (unsigned long)produced, (unsigned long)bitstring_unpack_bound(length));
            failures++;
        }
        for (i = 0; i < length + 1; i++) stored[i] = next_random(&state);
        expect("unpack into the bound",
               bitstring_unpack(stored, length + 1, length, out, bitstring_unpack_bound(length), &produced),
               BITSTRING_OK);
    }
    if (bitstring_unpack_bound(0) != 0 || bitstring_unpack_bound(1) != 0 || bitstring_unpack_bound(2) != 65 ||
        bitstring_unpack_bound(SIZE_MAX) != SIZE_MAX) {
        expect("the unpack bound of 0, 1, 2 and SIZE_MAX", 1, 0);
    }
}

/* Data larger than BITSTRING_MAX_INPUT_SIZE has its own code (the library
 * reads none of it), and the true cache count is given past 0xFFFF. */
static void check_sizes(void) {
    static uint8_t ones[70000], out[BITSTRING_PACK_BOUND(70000)];
    static const uint8_t some[4] = {1, 2, 3, 4};
    bitstring_info info = {0, 0, 0};
    size_t i;
    expect("pack of SIZE_MAX bytes", bitstring_pack(some, SIZE_MAX, 0, out, sizeof out, &info),
           BITSTRING_ERROR_TOO_LARGE);
    expect("pack of SIZE_MAX / 2 bytes", bitstring_pack(some, SIZE_MAX / 2, 0, out, sizeof out, &info),
           BITSTRING_ERROR_TOO_LARGE);
    expect("pack past BITSTRING_MAX_INPUT_SIZE",
           bitstring_pack(some, BITSTRING_MAX_INPUT_SIZE + 1, BITSTRING_OPTIMAL, out, sizeof out, &info),
           BITSTRING_ERROR_TOO_LARGE);
    expect("verify of SIZE_MAX bytes", bitstring_verify(out, 2, 0xFF, some, SIZE_MAX, 1), BITSTRING_ERROR_TOO_LARGE);
    if (strcmp(bitstring_error_message(BITSTRING_ERROR_TOO_LARGE), "the data is too large to pack") != 0) {
        expect("the message of BITSTRING_ERROR_TOO_LARGE", 1, 0);
    }
    for (i = 0; i < sizeof ones; i++) ones[i] = (uint8_t)(i + 1); /* 70000 deltas of 1 */
    expect("pack of 70000 ones", bitstring_pack(ones, sizeof ones, 0, out, sizeof out, &info), BITSTRING_OK);
    if (info.cache_value != 1 || info.cache_count != 70000) expect("the true cache count past 0xFFFF", 1, 0);
}

static int run_checks(void) {
    static const uint8_t sixes[6] = {5, 5, 5, 5, 5, 5};
    static const uint8_t sixes_packed[3] = {0x05, 0xBD, 0x87};
    uint8_t out[16] = {0};
    size_t produced = 99;
    bitstring_info info = {0, 0, 0};

    /* The flag's earlier name is the same flag. */
    if (BITSTRING_SMALLEST != BITSTRING_OPTIMAL) expect("BITSTRING_SMALLEST is BITSTRING_OPTIMAL", 1, 0);

    /* Empty data may come as a null pointer; it packs to 00 FF, which decodes to one 00. */
    expect("pack of no data", bitstring_pack(NULL, 0, 0, out, sizeof out, &info), BITSTRING_OK);
    if (info.length != 2 || out[0] != 0x00 || out[1] != 0xFF) expect("no data packs to 00 FF", 1, 0);
    expect("unpack of 00 FF", bitstring_unpack(out, 2, 2, out + 2, 1, &produced), BITSTRING_OK);
    if (produced != 1 || out[2] != 0x00) expect("00 FF unpacks to one 00", 1, 0);

    expect("pack", bitstring_pack(sixes, sizeof sixes, 0, out, sizeof out, &info), BITSTRING_OK);
    if (info.length != 3 || memcmp(out, sixes_packed, 3) != 0 || info.cache_value != 5 || info.cache_count != 1) {
        expect("six equal bytes pack to 05 BD 87", 1, 0);
    }
    expect("pack with capacity 2", bitstring_pack(sixes, sizeof sixes, 0, out, 2, &info), BITSTRING_ERROR_CAPACITY);
    if (info.length != 3) expect("the capacity error gives the length needed", 1, 0);
    expect("pack without info", bitstring_pack(sixes, sizeof sixes, 0, out, sizeof out, NULL), BITSTRING_OK);
    expect("pack of null data with a size", bitstring_pack(NULL, 6, 0, out, sizeof out, &info),
           BITSTRING_ERROR_ARGUMENT);
    expect("pack into null with a capacity", bitstring_pack(sixes, 6, 0, NULL, 16, &info), BITSTRING_ERROR_ARGUMENT);
    expect("pack with an unknown flag", bitstring_pack(sixes, 6, 1u << 5, out, sizeof out, &info),
           BITSTRING_ERROR_ARGUMENT);

    expect("unpack of nothing", bitstring_unpack(NULL, 0, 0, NULL, 0, &produced), BITSTRING_OK);
    if (produced != 0) expect("nothing unpacks to nothing", 1, 0);
    expect("unpack with a length past the buffer", bitstring_unpack(sixes_packed, 3, 4, out, sizeof out, &produced),
           BITSTRING_ERROR_LENGTH);
    expect("unpack with capacity 0", bitstring_unpack(sixes_packed, 3, 3, NULL, 0, &produced),
           BITSTRING_ERROR_CAPACITY);
    if (produced != 6) expect("the capacity error gives the size needed", 1, 0);
    expect("unpack of null with a size", bitstring_unpack(NULL, 3, 3, out, sizeof out, &produced),
           BITSTRING_ERROR_ARGUMENT);
    expect("unpack", bitstring_unpack(sixes_packed, 3, 3, out, sizeof out, NULL), BITSTRING_OK);
    if (memcmp(out, sixes, 6) != 0) expect("05 BD 87 unpacks to six 05", 1, 0);

    expect("verify", bitstring_verify(sixes_packed, 3, 0xFF, sixes, 6, 1), BITSTRING_OK);
    expect("verify of other data", bitstring_verify(sixes_packed, 3, 0xFF, sixes, 5, 1), BITSTRING_ERROR_MISMATCH);
    expect("verify of no data", bitstring_verify(NULL, 0, 0xFF, NULL, 0, 0), BITSTRING_OK);
    expect("verify of null with a size", bitstring_verify(NULL, 3, 0xFF, sixes, 6, 0), BITSTRING_ERROR_ARGUMENT);

    {
        /* 01 FF decodes to the one byte 01: data short of its last 7 bytes
         * fails verification, whatever `exact` says. */
        static const uint8_t ramp[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        static const uint8_t short_bitstring[2] = {0x01, 0xFF};
        size_t k;
        expect("verify of a short bitstring", bitstring_verify(short_bitstring, 2, 0xFF, ramp, 8, 0),
               BITSTRING_ERROR_MISMATCH);
        for (k = 0; k < sizeof packed_examples / sizeof packed_examples[0]; k++) {
            check_packed_example(&packed_examples[k]);
        }
    }

    if (strcmp(bitstring_error_message(BITSTRING_ERROR_CAPACITY), "the output buffer is too small") != 0 ||
        strcmp(bitstring_error_message(12345), "unknown error code") != 0) {
        expect("error messages", 1, 0);
    }
    check_versions();
    check_pack_bound();
    check_unpack_bound();
    check_sizes();
    printf("version %s\n", bitstring_version());
    printf("checks: %s\n", failures == 0 ? "all passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}

static int run_out_of_memory(const char *mebibytes_text) {
    size_t size = (size_t)strtoul(mebibytes_text, NULL, 10) << 20;
    uint8_t *data = malloc(size);
    int code;
    if (data == NULL) return fail("the data's own buffer", BITSTRING_ERROR_MEMORY);
    memset(data, 7, size);
    code = bitstring_pack(data, size, 0, NULL, 0, NULL);
    printf("pack under a memory limit: %s\n", bitstring_error_message(code));
    free(data);
    return code == BITSTRING_ERROR_MEMORY ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc == 5 && strcmp(argv[1], "pack") == 0) return run_pack(argv[2], argv[3], argv[4]);
    if (argc == 5 && strcmp(argv[1], "unpack") == 0) return run_unpack(argv[2], argv[3], argv[4]);
    if (argc == 2 && strcmp(argv[1], "checks") == 0) return run_checks();
    if (argc == 3 && strcmp(argv[1], "out-of-memory") == 0) return run_out_of_memory(argv[2]);
    fprintf(stderr, "usage: consumer pack FLAGS DATA OUT | unpack STORED LENGTH OUT | checks | out-of-memory MIB\n");
    return 2;
}
