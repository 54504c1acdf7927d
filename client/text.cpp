/*
 * Expands slash-coded format strings, measures the result with the font's advances and draws it,
 * along with plain, textured and outlined rectangles, in UI units. begin_2d has to run first,
 * because the drawing functions set neither projection nor blending themselves. They also count on
 * texturing being enabled on entry, so each one that switches it off switches it on again before
 * returning. Positions pass through align_rect, which turns an anchor point into a top-left
 * corner.
 */
#include "client/text.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "client/font.h"
#include "client/texture.h"
#include "client/window.h"

// Appends a piece of text, cut at the character limit.
struct TextWriter {
    // Needs room for TEXT_MAX_CHARS characters plus the terminating zero, which format_text adds
    // at the end.
    char *out;
    int length;
    void put(char c)
    {
        if (length < TEXT_MAX_CHARS)
            out[length++] = c;
    }
    void put(const char *s)
    {
        while (*s != 0 && length < TEXT_MAX_CHARS)
            out[length++] = *s++;
    }
};

// Writes thousands separators by emitting up to three groups, zero-padding those after the first:
// 1234567 becomes "1," then "234," then "567", and 1005 becomes "1,005". Negative values take the
// last branch and get no commas.
static void put_grouped(TextWriter &w, int32_t v)
{
    char piece[32];
    if (v > 999999) {
        std::snprintf(piece, sizeof(piece), "%d,", v / 1000000);
        w.put(piece);
    }
    if (v > 999) {
        std::snprintf(piece, sizeof(piece), v >= 1000000 ? "%03d," : "%d,", (v / 1000) % 1000);
        w.put(piece);
    }
    std::snprintf(piece, sizeof(piece), v < 1000 ? "%d" : "%03d", v < 1000 ? v : v % 1000);
    w.put(piece);
}

// Codes take the arguments in order. "/i of /i" with 3 and 5 gives "3 of 5"; with only the 3 it
// gives "3 of ", since a code without an argument prints nothing.
int format_text(char *out, const char *format, const TextArg *args, int arg_count)
{
    TextWriter w{out, 0};
    int next = 0;
    const char *p = format;
    while (*p != 0 && w.length < TEXT_MAX_CHARS) {
        if (*p != '/') {
            w.put(*p++);
            continue;
        }
        const char letter = p[1];
        // Must come before the strchr test: strchr also finds the terminating zero, and stepping
        // two characters on would then pass the end of the format.
        if (letter == 0) {
            p++;
            continue;
        }
        if (letter == '/') {
            w.put('/');
            p += 2;
            continue;
        }
        if (std::strchr("iuxIfsc", letter) == nullptr) {
            p++;  // the slash is dropped; the letter is taken as it stands
            continue;
        }
        p += 2;
        if (next >= arg_count)
            continue;
        const TextArg &arg = args[next++];
        char piece[64];
        switch (letter) {
        case 'i':
            std::snprintf(piece, sizeof(piece), "%d", arg.i);
            w.put(piece);
            break;
        case 'u':
            std::snprintf(piece, sizeof(piece), "%u", (uint32_t)arg.i);
            w.put(piece);
            break;
        case 'x':
            std::snprintf(piece, sizeof(piece), "%X", (uint32_t)arg.i);
            w.put(piece);
            break;
        case 'I':
            put_grouped(w, arg.i);
            break;
        case 'f':
            std::snprintf(piece, sizeof(piece), "%.3f", arg.f);
            w.put(piece);
            break;
        case 's':
            if (arg.s != nullptr)
                w.put(arg.s);
            break;
        case 'c':
            // A zero character would end the string early and make it disagree with the returned
            // length.
            if ((char)arg.i != 0)
                w.put((char)arg.i);
            break;
        }
    }
    out[w.length] = 0;
    return w.length;
}

// Advances are fractions of the text size: at size 20, advances of 0.5 and 0.25 add up to 15. The
// unsigned cast keeps bytes above 127 from becoming negative indices.
float text_width(const char *text, float size)
{
    const Font &f = font();
    float width = 0;
    for (int i = 0; text[i] != 0 && i < TEXT_MAX_CHARS; i++)
        width += size * f.advance[(unsigned char)text[i]];
    return width;
}

// Call between glBegin(GL_QUADS) and glEnd, with the font texture already bound.
static void emit_glyphs(const char *text, int length, float x, float y, float size)
{
    const Font &f = font();
    float px = x;
    for (int i = 0; i < length; i++) {
        const unsigned char c = (unsigned char)text[i];
        const float w = size * f.advance[c];
        const float(*uv)[2] = f.glyphUv[c];
        glTexCoord2fv(uv[GLYPH_TOP_LEFT]);
        glVertex2f(px, y);
        glTexCoord2fv(uv[GLYPH_TOP_RIGHT]);
        glVertex2f(px + w, y);
        glTexCoord2fv(uv[GLYPH_BOTTOM_RIGHT]);
        glVertex2f(px + w, y + size);
        glTexCoord2fv(uv[GLYPH_BOTTOM_LEFT]);
        glVertex2f(px, y + size);
        px += w;
    }
}

void draw_text_args(const char *format, float x, float y, float size, int flags, float r, float g, float b, float a,
                    const TextArg *args, int arg_count)
{
    if (format == nullptr)
        return;
    // One buffer serves every call, so text is drawn before the next call overwrites it; calls
    // must not overlap.
    static char text[TEXT_BUFFER_SIZE];
    int length;
    if (flags & TEXT_LITERAL) {
        // Literal text skips format_text, so its slashes are drawn as they are.
        length = (int)strnlen(format, TEXT_MAX_CHARS);
        std::memcpy(text, format, (size_t)length);
        text[length] = 0;
    } else {
        length = format_text(text, format, args, arg_count);
    }
    // Alignment needs the width of the expanded text, so it waits until formatting is done. The
    // shadow and the text then share one origin.
    align_rect(x, y, text_width(text, size), size, flags);

    const Font &f = font();
    if (f.textureSlot >= 0 && f.textureSlot < MAX_TEXTURES)
        glBindTexture(GL_TEXTURE_2D, textures[f.textureSlot].glName);
    // Drawn first so the text covers it, as depth testing is off in 2D. It fades with the text's
    // alpha.
    if (flags & TEXT_SHADOW) {
        glColor4f(0, 0, 0, a);
        glBegin(GL_QUADS);
        emit_glyphs(text, length, x + 1, y + 1, size);
        glEnd();
    }
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    emit_glyphs(text, length, x, y, size);
    glEnd();
}

void begin_2d()
{
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    // The depth mask also governs glClear, so depth writes must be turned on again before the next
    // depth clear.
    glDepthMask(GL_FALSE);
    const WindowPixels pixels = window_pixels();
    glViewport(0, 0, pixels.width, pixels.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped to put y = 0 at the top edge with y growing downwards. The UI
    // area stretches over the whole window whatever its pixel size.
    glOrtho(0, font().uiWidth, font().uiHeight, 0, -16, 16);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Moves x and y in place. For x = 100 and w = 40, centring gives 80 and right alignment 60.
// Centring wins if both flags are set; with neither, the coordinate stays the left or top edge.
void align_rect(float &x, float &y, float w, float h, int flags)
{
    if (flags & TEXT_CENTRE_X)
        x -= w / 2;
    else if (flags & TEXT_RIGHT)
        x -= w;
    if (flags & TEXT_CENTRE_Y)
        y -= h / 2;
    else if (flags & TEXT_BOTTOM)
        y -= h;
}

void draw_rect(int slot, float x, float y, float w, float h, int flags, float r, float g, float b, float a)
{
    align_rect(x, y, w, h, flags);
    // A slot outside the table, such as -1, gives a rectangle of plain colour.
    const bool textured = slot >= 0 && slot < MAX_TEXTURES;
    if (textured)
        glBindTexture(GL_TEXTURE_2D, textures[slot].glName);
    else
        glDisable(GL_TEXTURE_2D);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    // Texture v runs against UI y: the top edge samples v = 1 and the bottom edge v = 0.
    glTexCoord2f(0, 1);
    glVertex2f(x, y);
    glTexCoord2f(1, 1);
    glVertex2f(x + w, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + w, y + h);
    glTexCoord2f(0, 0);
    glVertex2f(x, y + h);
    glEnd();
    if (!textured)
        glEnable(GL_TEXTURE_2D);
}

void draw_gradient_rect(float x, float y, float w, float h, int flags, float r, float g, float b, float a)
{
    align_rect(x, y, w, h, flags);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glColor4f(r, g, b, a);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    // Halves the alpha for the bottom corners, so 0.8 at the top fades to 0.4 under smooth
    // shading, GL's default.
    glColor4f(r, g, b, a / 2);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

void draw_outline(float x, float y, float w, float h, int flags, float r, float g, float b, float a)
{
    align_rect(x, y, w, h, flags);
    glDisable(GL_TEXTURE_2D);
    // Smoothed lines get their soft edges through alpha, so they rely on the blending begin_2d
    // enables.
    glEnable(GL_LINE_SMOOTH);
    glColor4f(r, g, b, a);
    // GL_LINES takes vertices in pairs, which is why each corner appears twice.
    glBegin(GL_LINES);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glVertex2f(x, y + h);
    glVertex2f(x, y);
    glEnd();
    glDisable(GL_LINE_SMOOTH);
    glEnable(GL_TEXTURE_2D);
}
