// The game's font image: 256 glyph cells in a 16 x 16 grid, white with the glyph's
// coverage in alpha. The game measures each glyph's width when it loads the image,
// by walking right from a fixed margin along the run of columns that hold any
// non-zero alpha; the drawn glyph never shows the lowest 1/16 of its cell. So every
// glyph carries, in that hidden strip, a line of nearly transparent pixels (alpha 1)
// from the margin to the end of its advance, and no ink at or beyond its advance.
#pragma once

#include "tools/assetgen/font_face.h"
#include "tools/assetgen/image.h"

constexpr int FONT_GRID_CELLS = 16;
constexpr int FONT_IMAGE_SIZE = 1024;
constexpr int FONT_CELL = FONT_IMAGE_SIZE / FONT_GRID_CELLS;

struct FontGrid {
    Image image;
    // Width in pixels each glyph is meant to advance, measured from the cell's
    // left edge plus one pixel (where the drawn glyph starts). 0 for empty cells.
    int advancePx[256];
};

// Column where the loader's width scan starts, relative to the cell's left edge.
int font_scan_start(int cell);

// Rasterises the printable ASCII codes and the Latin-1 letters of the face.
void font_grid_build(FontGrid &grid, const FontFace &face);
