/*
 * Loads a TrueType file into memory and paints strings from it into an image through stb_truetype.
 * A face must be loaded first: measuring with an unloaded one gives 0 and drawing does nothing.
 * Measuring and drawing step the pen by the same advances and kerning, which is what keeps centred
 * text centred, so a change to the spacing belongs in both.
 */
#include "tools/assetgen/font_face.h"

#include <cmath>
#include <cstdio>

// Capital height of DejaVu Sans as a share of its em.
constexpr float DEJAVU_CAP_HEIGHT = 0.729f;

bool font_face_load(FontFace &face, const char *path)
{
    face.loaded = false;
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (size <= 0) {
        std::fclose(f);
        return false;
    }
    face.file.resize(static_cast<size_t>(size));
    size_t got = std::fread(face.file.data(), 1, face.file.size(), f);
    std::fclose(f);
    if (got != face.file.size())
        return false;
    // The font info keeps pointing into face.file instead of copying it, so those bytes must stay
    // unchanged and in place while the face is in use.
    if (!stbtt_InitFont(&face.info, face.file.data(), stbtt_GetFontOffsetForIndex(face.file.data(), 0)))
        return false;
    face.loaded = true;
    return true;
}

float text_width(const FontFace &face, const char *text, float em_px)
{
    if (!face.loaded)
        return 0.0f;
    float scale = stbtt_ScaleForMappingEmToPixels(&face.info, em_px);
    float w = 0.0f;
    for (const char *p = text; *p; p++) {
        int advance, lsb;
        // Each byte is taken as one code point, so text is read as Latin-1, not UTF-8. The
        // unsigned cast keeps codes above 127 from turning negative.
        stbtt_GetCodepointHMetrics(&face.info, static_cast<unsigned char>(*p), &advance, &lsb);
        w += advance * scale;
        if (p[1])
            w += scale * stbtt_GetCodepointKernAdvance(&face.info, static_cast<unsigned char>(p[0]),
                                                       static_cast<unsigned char>(p[1]));
    }
    return w;
}

void text_draw(Image &img, const FontFace &face, const char *text, float x, float baseline, float em_px,
               const Colour &c)
{
    if (!face.loaded)
        return;
    float scale = stbtt_ScaleForMappingEmToPixels(&face.info, em_px);
    for (const char *p = text; *p; p++) {
        int code = static_cast<unsigned char>(*p);
        int advance, lsb;
        stbtt_GetCodepointHMetrics(&face.info, code, &advance, &lsb);
        // The pen's fraction goes into the rasteriser and its whole part into the pixel position:
        // x = 10.25 gives column 10 and a shift of 0.25. Spacing thus stays even without rounding
        // each letter to a pixel.
        float fx = std::floor(x), shift = x - fx;
        int x0, y0, x1, y1;
        stbtt_GetCodepointBitmapBoxSubpixel(&face.info, code, scale, scale, shift, 0.0f, &x0, &y0, &x1, &y1);
        int w = x1 - x0, h = y1 - y0;
        // A space has an empty box, so it only moves the pen.
        if (w > 0 && h > 0) {
            std::vector<unsigned char> bits(static_cast<size_t>(w) * h);
            stbtt_MakeCodepointBitmapSubpixel(&face.info, bits.data(), w, h, w, scale, scale, shift, 0.0f, code);
            int bx = static_cast<int>(fx) + x0, by = static_cast<int>(std::lround(baseline)) + y0;
            for (int j = 0; j < h; j++)
                for (int i = 0; i < w; i++) {
                    unsigned char v = bits[static_cast<size_t>(j) * w + i];
                    if (v)
                        image_blend(img, bx + i, by + j, c, v / 255.0f);
                }
        }
        x += advance * scale;
        if (p[1])
            x += scale * stbtt_GetCodepointKernAdvance(&face.info, code, static_cast<unsigned char>(p[1]));
    }
}

void text_draw_centred(Image &img, const FontFace &face, const char *text, float cx, float cy, float cap_px,
                       const Colour &c)
{
    // For capitals 72.9 pixels high the em is 100. Rows count downwards, so a baseline half a
    // capital's height below cy puts the middle of the capitals on cy.
    float em = cap_px / DEJAVU_CAP_HEIGHT;
    float w = text_width(face, text, em);
    text_draw(img, face, text, cx - w * 0.5f, cy + cap_px * 0.5f, em, c);
}
