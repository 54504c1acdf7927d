/*
 * Loads the interface font and works out from its pixels how wide each glyph is and where it lies
 * in the texture. load_interface_font creates the texture names, selects font 0 and calls
 * load_font, which loads the image, lets measure_font fill advance and glyphUv, then builds
 * mipmaps and uploads. Measuring must precede those last two steps, because it paints glyph 0
 * white in the base level.
 */
#include "client/font.h"

#include <cstring>

#include "client/texture.h"

Font fonts[MAX_FONTS];
int32_t current_font;

void init_font(int index)
{
    if (index < 0 || index >= MAX_FONTS)
        return;
    fonts[index].uiWidth = 1024;
    fonts[index].uiHeight = 640;
}

int measure_font(Font &f, int slot)
{
    Texture &t = textures[slot];
    const int cell = t.width >> 4;
    // The grid needs 16 rows of cells; a cell of 0 pixels holds nothing.
    if (cell <= 0 || t.height < 16 * cell || t.levels[0] == nullptr)
        return 0;
    uint32_t *pixels = t.levels[0];
    const int width = t.width;
    const float fw = (float)t.width, fh = (float)t.height, fcell = (float)cell;

    for (int i = 0; i < FONT_GLYPHS; i++) {
        float advance = 2;
        const int x0 = (i % 16) * cell;
        // Glyph rows count down from the highest pixel rows. In a 512-pixel-wide texture a cell is
        // 32 pixels, so glyph 65 has x0 = 32 and y0 = 352.
        const int y0 = (15 - i / 16) * cell;
        if (i != 0) {
            int column = x0 + 2;
            for (int k = 0; k < (cell >> 4); k++) {
                advance += 2;
                column += 2;
            }
            // The glyph's width is the run of inked columns from the fixed left margin.
            int taken = 0;
            // With a 32-pixel cell the margin leaves advance at 6, and ten inked columns make it
            // 16. The first blank column ends the glyph, so a gap inside one cuts it short.
            while (advance < cell - 1 && taken < cell && column < width) {
                bool inked = false;
                for (int y = y0; y < y0 + cell; y++) {
                    if (pixel_alpha(pixels[(size_t)y * width + column]) != 0) {
                        inked = true;
                        break;
                    }
                }
                if (!inked)
                    break;
                advance += 1;
                column += 1;
                taken++;
            }
        } else {
            for (int y = y0; y < y0 + cell; y++)
                for (int x = x0; x < x0 + cell; x++)
                    pixels[(size_t)y * width + x] = 0xFFFFFFFFu;
            advance += fcell;
        }
        // A space has no ink to measure, so it gets a fixed width.
        if (i == 32)
            advance = 0.375f * fcell;
        advance = advance / fcell;

        float(*uv)[2] = f.glyphUv[i];
        if (i != 0) {
            const float gx = (float)(x0 + 1), gy = (float)(y0 + 1);
            const float left = gx + 1.0f / 32, right = gx + fcell * advance - 1.0f / 32;
            const float top = gy + fcell - 1.0f / 32, bottom = gy + fcell / 16 + 1.0f / 32;
            uv[GLYPH_TOP_LEFT][0] = left;
            uv[GLYPH_TOP_LEFT][1] = top;
            uv[GLYPH_TOP_RIGHT][0] = right;
            uv[GLYPH_TOP_RIGHT][1] = top;
            uv[GLYPH_BOTTOM_RIGHT][0] = right;
            uv[GLYPH_BOTTOM_RIGHT][1] = bottom;
            uv[GLYPH_BOTTOM_LEFT][0] = left;
            uv[GLYPH_BOTTOM_LEFT][1] = bottom;
        } else {
            for (int c = 0; c < 4; c++) {
                // All four corners meet at one point inside the white cell, so sampling yields
                // plain white.
                uv[c][0] = fcell / 2;
                uv[c][1] = fh - fcell / 2;
            }
        }
        for (int c = 0; c < 4; c++) {
            uv[c][0] /= fw;
            uv[c][1] /= fh;
        }
        // The quad covers about 15/16 of the cell's height, and widths are scaled to match: 16 /
        // 32 = 0.5 becomes 0.533.
        f.advance[i] = advance / 0.9375f;
    }
    return 1;
}

int load_font(int slot, const char *path)
{
    Font &f = font();
    f.textureSlot = slot;
    load_texture(slot, path, 1, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
    if (slot < 0 || slot >= MAX_TEXTURES || textures[slot].width == 0 || !measure_font(f, slot))
        return 0;
    build_mipmaps(slot);
    upload_texture(slot);
    return 1;
}

void load_interface_font()
{
    generate_texture_names();
    current_font = 0;
    init_font(0);
    load_font(FONT_TEXTURE_SLOT, "texture/font01.png");
    load_texture(CURSOR_TEXTURE_SLOT, "texture/mouse01.png", 0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR,
                 GL_LINEAR);
}
