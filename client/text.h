// Formatted text and the 2D primitives, all in UI space (1024 x 640, y down)
// with the current font. Every quad is emitted top-left, top-right,
// bottom-right, bottom-left, which is clockwise on screen and survives the
// face culling left on by the 3D pass.
//
// The format language: a slash followed by a letter takes the next argument:
//   //  a slash        /i  signed decimal      /u  unsigned decimal
//   /x  hexadecimal    /I  decimal grouped by thousands with commas
//   /f  3 decimals     /s  a text, unchanged   /c  a character (0: nothing)
// A slash before any other character is dropped. An escape with no argument
// left produces nothing.
//
// Text that comes from players (names, server names, chat, typed text) must
// never be given as the format: pass it to "/s" or draw it with TEXT_LITERAL.
#pragma once

#include <cstdint>

// Alignment and drawing flags.
enum TextFlags {
    TEXT_CENTRE_X = 1,
    TEXT_RIGHT = 2,
    TEXT_CENTRE_Y = 4,
    TEXT_BOTTOM = 8,
    TEXT_SHADOW = 32,
    TEXT_LITERAL = 64,
};

constexpr int TEXT_BUFFER_SIZE = 1024;
constexpr int TEXT_MAX_CHARS = 1000;
constexpr int TEXT_MAX_ARGS = 16;

// The integer view of a double argument: 0 when the value has none (NaN,
// infinities, beyond 32 bits), where a plain conversion is undefined.
inline int32_t text_arg_int(double v) { return v >= -2147483648.0 && v < 2147483648.0 ? (int32_t)v : 0; }

// One argument of a format, whatever its type; each escape reads the field it needs.
struct TextArg {
    int32_t i;
    double f;
    const char *s;
    TextArg(int v) : i(v), f(v), s(nullptr) {}
    TextArg(unsigned v) : i((int32_t)v), f(v), s(nullptr) {}
    TextArg(double v) : i(text_arg_int(v)), f(v), s(nullptr) {}
    TextArg(const char *v) : i(0), f(0), s(v) {}
};

// Formats into out (TEXT_BUFFER_SIZE bytes); at most TEXT_MAX_CHARS characters.
// Returns the length.
int format_text(char *out, const char *format, const TextArg *args, int arg_count);
// Sum of size x advance over the text's characters.
float text_width(const char *text, float size);

void draw_text_args(const char *format, float x, float y, float size, int flags, float r, float g, float b, float a,
                    const TextArg *args, int arg_count);

template <typename... Args>
void draw_text(const char *format, float x, float y, float size, int flags, float r, float g, float b, float a,
               Args... args)
{
    static_assert(sizeof...(Args) <= TEXT_MAX_ARGS, "too many text arguments");
    const TextArg list[sizeof...(Args) + 1] = {TextArg(args)..., TextArg(0)};
    draw_text_args(format, x, y, size, flags, r, g, b, a, list, (int)sizeof...(Args));
}

// Switches into the 2D pass for the rest of the frame.
void begin_2d();
// A quad; slot -1 draws it untextured, otherwise the texture spans it with v = 1 at the top.
void draw_rect(int slot, float x, float y, float w, float h, int flags, float r, float g, float b, float a);
// Untextured; alpha a along the top edge, a/2 along the bottom.
void draw_gradient_rect(float x, float y, float w, float h, int flags, float r, float g, float b, float a);
// The four edges as separate smoothed lines: top, right, bottom, left.
void draw_outline(float x, float y, float w, float h, int flags, float r, float g, float b, float a);

// Alignment flags 1, 2, 4, 8 applied to a rectangle's corner (text: the width
// is the text's advance, the height its size).
void align_rect(float &x, float &y, float w, float h, int flags);
