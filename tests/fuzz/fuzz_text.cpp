// draw_text's formatter (the part without GL): a format and up to sixteen
// arguments of any kind. The text stays within its 1024-byte buffer and 1000
// characters, its length is what the formatter reports, a format without
// slashes comes out unchanged, and text_width adds one advance per character.
#include <cstring>
#include <string>
#include <vector>

#include "client/font.h"
#include "client/text.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Pieces separated by zero bytes: the format, then one piece per argument
    // whose first byte picks its kind (integer, double, text).
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back().push_back((char)data[i]);
    }
    std::vector<TextArg> args;
    for (size_t p = 1; p < pieces.size() && args.size() < (size_t)TEXT_MAX_ARGS; p++) {
        const std::string &piece = pieces[p];
        const int kind = piece.empty() ? 0 : (uint8_t)piece[0] % 3;
        const char *rest = piece.empty() ? "" : piece.c_str() + 1;
        const size_t rest_size = piece.empty() ? 0 : piece.size() - 1;
        if (kind == 2) {
            args.emplace_back(rest);
        } else if (kind == 1) {
            double v = 0;
            std::memcpy(&v, rest, rest_size < sizeof v ? rest_size : sizeof v);
            args.emplace_back(v);
        } else {
            int32_t v = 0;
            std::memcpy(&v, rest, rest_size < sizeof v ? rest_size : sizeof v);
            args.emplace_back((int)v);
        }
    }
    // Exactly the buffer's size, so any write past it is seen.
    char *out = new char[TEXT_BUFFER_SIZE];
    const int length = format_text(out, pieces[0].c_str(), args.data(), (int)args.size());
    FUZZ_CHECK(length >= 0 && length <= TEXT_MAX_CHARS);
    FUZZ_CHECK(std::strlen(out) == (size_t)length);
    if (pieces[0].find('/') == std::string::npos)
        FUZZ_CHECK(pieces[0].compare(0, (size_t)length, out) == 0 &&
                   (size_t)length ==
                       (pieces[0].size() < (size_t)TEXT_MAX_CHARS ? pieces[0].size() : (size_t)TEXT_MAX_CHARS));

    Font &f = font();
    for (float &a : f.advance)
        a = 1.0f;
    FUZZ_CHECK(text_width(out, 2.0f) == 2.0f * (float)length);
    delete[] out;
    return 0;
}
