/*
 * Splits fuzz input into tagged records, writes input to a scratch file for loaders that want a
 * path, and offers two small checks on values, with the scratch path built on first use and kept
 * until exit.
 */
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

bool fuzz_next_record(FuzzCursor &cursor, FuzzRecord &out)
{
    if (cursor.at + 3 > cursor.size)
        return false;
    const uint8_t *p = cursor.data + cursor.at;
    out.tag = p[0];
    size_t length = (size_t)p[1] | ((size_t)p[2] << 8);
    cursor.at += 3;
    // A record cut off by the end of the input is shortened: length 500 with 20 bytes left gives
    // 20.
    if (length > cursor.size - cursor.at)
        length = cursor.size - cursor.at;
    out.data = cursor.data + cursor.at;
    out.length = (int)length;
    cursor.at += length;
    return true;
}

namespace {

std::string scratch_path;

void remove_scratch()
{
    if (!scratch_path.empty())
        unlink(scratch_path.c_str());
}

}  // namespace

const char *fuzz_scratch_file(const uint8_t *data, size_t size, const char *suffix)
{
    if (scratch_path.empty()) {
        const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        // Only the first call's suffix counts; later calls overwrite the same file.
        scratch_path = std::string(dir) + "/rink-fuzz-" + std::to_string(getpid()) + suffix;
        std::atexit(remove_scratch);
    }
    std::FILE *f = std::fopen(scratch_path.c_str(), "wb");
    if (f == nullptr)
        return nullptr;
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::fclose(f);
        return nullptr;
    }
    std::fclose(f);
    return scratch_path.c_str();
}

bool fuzz_finite(float v) { return std::isfinite(v); }

bool fuzz_terminated(const char *text, size_t capacity) { return std::memchr(text, 0, capacity) != nullptr; }
