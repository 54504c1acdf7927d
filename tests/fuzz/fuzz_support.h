// Shared pieces of the fuzz targets. Every target defines LLVMFuzzerTestOneInput;
// built with libFuzzer it is a fuzzer, linked with replay_main.cpp it replays a
// corpus (ctest runs the replayers over the committed corpora in every build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A promise the code under test broke: report and abort, so libFuzzer keeps the
// input and the replayer fails.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                              \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// The stateful targets read their input as records: a tag byte, a 16-bit
// little-endian length, then that many bytes (fewer when the input ends).
struct FuzzRecord {
    uint8_t tag;
    const uint8_t *data;
    int length;
};

struct FuzzCursor {
    const uint8_t *data;
    size_t size;
    size_t at;
};

bool fuzz_next_record(FuzzCursor &cursor, FuzzRecord &out);

// Loaders that take a path read the input from this per-process scratch file
// (in /dev/shm when there is one). Returns the path, or nullptr on failure.
const char *fuzz_scratch_file(const uint8_t *data, size_t size, const char *suffix);

bool fuzz_finite(float v);
// A text of at most `capacity` bytes that holds its terminator.
bool fuzz_terminated(const char *text, size_t capacity);
