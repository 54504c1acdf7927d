#include "tools/assetgen/font_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rows inside a cell, counted from its top in the picture. The drawn glyph shows
// the cell from one pixel above its top down to the row just above the hidden
// strip; ink stays one row clear of both ends so filtering does not cut it.
constexpr int INK_TOP = 1;
constexpr int INK_BOTTOM = FONT_CELL - FONT_CELL / 16 - 3;  // last inked row
// Row of the hidden strip that carries the width marks, away from the rows that
// filtering blends with the glyph above or below.
constexpr int MARK_ROW = FONT_CELL - 3;
// Height of ascender-to-descender in pixels.
constexpr float LINE_PX = INK_BOTTOM - INK_TOP + 1;

bool wanted(int code) { return (code >= 33 && code <= 126) || (code >= 161 && code <= 255); }

}  // namespace

int font_scan_start(int cell) { return 2 + 2 * (cell >> 4); }

void font_grid_build(FontGrid &grid, const FontFace &face)
{
    image_create(grid.image, FONT_IMAGE_SIZE, FONT_IMAGE_SIZE, rgba(1, 1, 1, 0));
    for (int &a : grid.advancePx)
        a = 0;
    if (!face.loaded)
        return;

    int ascent, descent, line_gap;
    stbtt_GetFontVMetrics(&face.info, &ascent, &descent, &line_gap);
    float scale = LINE_PX / static_cast<float>(ascent - descent);
    int baseline = INK_TOP + static_cast<int>(std::lround(ascent * scale));
    const int first_scan = font_scan_start(FONT_CELL);
    std::vector<unsigned char> bits;

    for (int code = 0; code < 256; code++) {
        if (!wanted(code))
            continue;
        int glyph = stbtt_FindGlyphIndex(&face.info, code);
        if (glyph == 0)
            continue;
        int cell_x = (code % FONT_GRID_CELLS) * FONT_CELL;
        int cell_y = (code / FONT_GRID_CELLS) * FONT_CELL;

        int advance_units, lsb;
        stbtt_GetGlyphHMetrics(&face.info, glyph, &advance_units, &lsb);
        int advance = static_cast<int>(std::lround(advance_units * scale));
        advance = std::max(first_scan, std::min(FONT_CELL - 2, advance));
        grid.advancePx[code] = advance;

        // The glyph's pen starts where the drawn glyph starts: one pixel into the cell.
        int x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBox(&face.info, glyph, scale, scale, &x0, &y0, &x1, &y1);
        int w = x1 - x0, h = y1 - y0;
        if (w > 0 && h > 0) {
            bits.assign(static_cast<size_t>(w) * h, 0);
            stbtt_MakeGlyphBitmap(&face.info, bits.data(), w, h, w, scale, scale, glyph);
            // Glyphs that reach left of the pen are moved right so nothing is cut.
            int pen = 1 + std::max(0, -x0);
            for (int j = 0; j < h; j++) {
                int row = baseline + y0 + j;
                if (row < INK_TOP || row > INK_BOTTOM)
                    continue;
                for (int i = 0; i < w; i++) {
                    int col = pen + x0 + i;
                    if (col < 1 || col >= advance)
                        continue;  // ink stays before the advance
                    unsigned char v = bits[static_cast<size_t>(j) * w + i];
                    if (v)
                        image_set(grid.image, cell_x + col, cell_y + row, rgba(1, 1, 1, v / 255.0f));
                }
            }
        }
        // Width marks: alpha 1 out of 255, invisible when blended.
        for (int col = first_scan; col < advance; col++) {
            uint8_t *p =
                &grid.image.rgba[(static_cast<size_t>(cell_y + MARK_ROW) * FONT_IMAGE_SIZE + cell_x + col) * 4];
            p[3] = 1;
        }
    }
}
