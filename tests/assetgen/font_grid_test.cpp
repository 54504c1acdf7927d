/*
 * One glyph image is built from DejaVu Sans for the whole suite, and its pixels are checked
 * against the advances stored beside it. A copy of the game's column scan must arrive at the
 * stored advance for each glyph that has one. The other tests read the pixels directly, to make
 * sure that printable characters have solid ink and that nothing visible lies outside the part of
 * a cell that is drawn.
 */
#include <gtest/gtest.h>

#include "tools/assetgen/font_grid.h"

namespace {

// Stored rows count from the bottom and picture rows from the top, so stored row 0 is picture row
// height - 1. The + 3 picks alpha out of the four RGBA bytes.
int alpha_at_stored_row(const Image &img, int x, int stored_row)
{
    int picture_row = img.height - 1 - stored_row;
    return img.rgba[(static_cast<size_t>(picture_row) * img.width + x) * 4 + 3];
}

// The game's width measurement for one glyph, in pixels, before it is scaled.
int measure_glyph(const Image &img, int code)
{
    // The image is a 16 by 16 grid of cells. Code 65 is in column 1, row 4 from the top, so its
    // stored rows start at (15 - 4) * cell.
    int cell = img.width >> 4;
    int x0 = (code % 16) * cell, y0 = (15 - code / 16) * cell;
    int advance = 2, column = x0 + 2;
    // A lead-in of 2 pixels per 16 of cell size is skipped unread: a 64-pixel cell starts its scan
    // at column 10 with advance 10.
    for (int k = 0; k < (cell >> 4); k++) {
        advance += 2;
        column += 2;
    }
    // The scan ends at the first column without alpha in the whole cell height. Alpha 1 is enough
    // to carry it on across a gap in the picture, and the advance stops at cell - 1.
    for (int taken = 0; advance < cell - 1 && taken < cell; taken++) {
        bool inked = false;
        for (int row = y0; row < y0 + cell && !inked; row++)
            inked = alpha_at_stored_row(img, column, row) != 0;
        if (!inked)
            break;
        advance++;
        column++;
    }
    return advance;
}

class FontGridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static FontFace face;
        ASSERT_TRUE(font_face_load(face, DEJAVU_SANS));
        grid = new FontGrid;
        font_grid_build(*grid, face);
    }
    static void TearDownTestSuite() { delete grid; }
    static FontGrid *grid;
};

FontGrid *FontGridTest::grid = nullptr;

}  // namespace

TEST_F(FontGridTest, ScanMeasuresEveryGlyphsIntendedAdvance)
{
    ASSERT_EQ(grid->image.width, FONT_IMAGE_SIZE);
    for (int code = 33; code < 256; code++) {
        if (grid->advancePx[code] == 0)
            continue;
        EXPECT_EQ(measure_glyph(grid->image, code), grid->advancePx[code]) << "code " << code;
    }
}

TEST_F(FontGridTest, EveryPrintableCharacterIsInkedAndSensiblyWide)
{
    for (int code = 33; code <= 126; code++) {
        EXPECT_GT(grid->advancePx[code], font_scan_start(FONT_CELL)) << "code " << code;
        // No row flip here: y0 counts picture rows from the top. Only alpha above 128 counts, so
        // faint width marks cannot pass for ink.
        int x0 = (code % 16) * FONT_CELL, y0 = (code / 16) * FONT_CELL, strong = 0;
        for (int y = y0; y < y0 + FONT_CELL; y++)
            for (int x = x0; x < x0 + FONT_CELL; x++)
                strong += grid->image.rgba[(static_cast<size_t>(y) * FONT_IMAGE_SIZE + x) * 4 + 3] > 128;
        EXPECT_GT(strong, 8) << "code " << code;
    }
    EXPECT_GT(grid->advancePx['W'], grid->advancePx['n']);
    EXPECT_GT(grid->advancePx['m'], grid->advancePx['n']);
    EXPECT_GT(grid->advancePx['n'], grid->advancePx['i']);
    EXPECT_EQ(grid->advancePx['0'], grid->advancePx['8']);
}

TEST_F(FontGridTest, VisibleInkStaysInsideTheDrawnPartOfEachCell)
{
    // Drawn: columns 1 .. advance - 1 of the cell, and rows above the lowest
    // sixteenth; anything stronger than the width marks elsewhere would show.
    const int hidden_from = FONT_CELL - FONT_CELL / 16 - 2;
    for (int code = 0; code < 256; code++) {
        int x0 = (code % 16) * FONT_CELL, y0 = (code / 16) * FONT_CELL;
        int advance = grid->advancePx[code];
        for (int y = 0; y < FONT_CELL; y++)
            for (int x = 0; x < FONT_CELL; x++) {
                int a = grid->image.rgba[(static_cast<size_t>(y0 + y) * FONT_IMAGE_SIZE + x0 + x) * 4 + 3];
                // With an advance of 0 no column counts as drawn, so the entire cell must stay at
                // alpha 1 or less.
                bool drawn = x >= 1 && x < advance && y >= 1 && y < hidden_from;
                if (!drawn) {
                    ASSERT_LE(a, 1) << "code " << code << " at " << x << "," << y;
                }
            }
    }
}
