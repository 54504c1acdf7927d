// Glyph measurement of a font image: the column scan, glyph 0 and the corners.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "tests/client/temp_file.h"
#include "client/font.h"
#include "client/texture.h"
#include "client/window.h"

namespace {

constexpr int SLOT = 901;

class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        probe_byte_order();
        saved = font();
    }
    void TearDown() override
    {
        for (int l = 0; l < MAX_TEXTURE_LEVELS; l++) {
            free(textures[SLOT].levels[l]);
            textures[SLOT].levels[l] = nullptr;
        }
        textures[SLOT] = Texture{};
        font() = saved;
    }
    // A blank image of w x h pixels in the slot.
    void blank(int w, int h)
    {
        Texture &t = textures[SLOT];
        t.width = w;
        t.height = h;
        t.pixelFormat = GL_RGBA;
        t.levels[0] = (uint32_t *)calloc((size_t)w * h, sizeof(uint32_t));
    }
    // Inks columns [from, to] of a glyph's cell, in the cell's lower rows.
    void ink(int code, int from, int to)
    {
        Texture &t = textures[SLOT];
        const int cell = t.width >> 4;
        const int x0 = (code % 16) * cell, y0 = (15 - code / 16) * cell;
        for (int x = x0 + from; x <= x0 + to; x++)
            t.levels[0][(size_t)(y0 + 1) * t.width + x] = pack_pixel(255, 255, 255, 255);
    }
    Font saved;
};

TEST_F(FontTest, ColumnScanOnA1024WideImage)
{
    blank(1024, 1024);
    ink('A', 10, 12);  // ink exactly at columns x0+10 .. x0+12
    ink('B', 14, 30);  // column x0+10 empty: ink further right does not count
    ink('C', 10, 63);  // runs to the cell's edge: stops at cell - 1
    Font f{};
    ASSERT_EQ(measure_font(f, SLOT), 1);
    EXPECT_FLOAT_EQ(f.advance['A'], (2 + 8 + 3) / 64.0f / 0.9375f);
    EXPECT_FLOAT_EQ(f.advance['B'], (2 + 8) / 64.0f / 0.9375f);
    EXPECT_FLOAT_EQ(f.advance['C'], 63 / 64.0f / 0.9375f);
    EXPECT_FLOAT_EQ(f.advance[' '], 0.4f);
    EXPECT_FLOAT_EQ(f.advance[0], (2 + 64) / 64.0f / 0.9375f);
}

TEST_F(FontTest, GlyphCornersAndSolidGlyphZero)
{
    blank(1024, 1024);
    ink('A', 10, 12);
    Font f{};
    ASSERT_EQ(measure_font(f, SLOT), 1);
    const float cell = 64, x0 = (65 % 16) * cell, y0 = (15 - 65 / 16) * cell;
    const float adv = 13 / 64.0f;
    const float left = (x0 + 1 + 1 / 32.0f) / 1024, right = (x0 + 1 + cell * adv - 1 / 32.0f) / 1024;
    const float top = (y0 + 1 + cell - 1 / 32.0f) / 1024, bottom = (y0 + 1 + 4 + 1 / 32.0f) / 1024;
    const float expected[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (int c = 0; c < 4; c++) {
        EXPECT_FLOAT_EQ(f.glyphUv['A'][c][0], expected[c][0]) << c;
        EXPECT_FLOAT_EQ(f.glyphUv['A'][c][1], expected[c][1]) << c;
    }
    // Glyph 0: the top-left cell is opaque white, every corner at its centre.
    const Texture &t = textures[SLOT];
    for (int y = 1024 - 64; y < 1024; y++)
        for (int x = 0; x < 64; x++)
            ASSERT_EQ(t.levels[0][(size_t)y * 1024 + x], 0xFFFFFFFFu);
    EXPECT_EQ(t.levels[0][(size_t)(1024 - 65) * 1024], 0u);
    for (int c = 0; c < 4; c++) {
        EXPECT_FLOAT_EQ(f.glyphUv[0][c][0], 32 / 1024.0f);
        EXPECT_FLOAT_EQ(f.glyphUv[0][c][1], (1024 - 32) / 1024.0f);
    }
}

TEST_F(FontTest, ImagesThatAreNoGridFail)
{
    struct Case {
        int w, h;
    } cases[] = {{1024, 512}, {8, 8}};
    for (const Case &c : cases) {
        blank(c.w, c.h);
        Font f{};
        EXPECT_EQ(measure_font(f, SLOT), 0) << c.w << "x" << c.h;
        free(textures[SLOT].levels[0]);
        textures[SLOT].levels[0] = nullptr;
    }
}

TEST_F(FontTest, LoadFontFromFile)
{
    const int size = 256, cell = 16;
    std::vector<unsigned char> rgba((size_t)size * size * 4, 0);
    // 'x' (code 120): ink in the picture's rows of its cell, columns x0+4 .. x0+9.
    const int x0 = (120 % 16) * cell, top = (120 / 16) * cell;
    for (int x = x0 + 4; x <= x0 + 9; x++)
        for (int y = top + 4; y < top + 12; y++)
            for (int k = 0; k < 4; k++)
                rgba[((size_t)y * size + x) * 4 + k] = 255;
    std::string path = temp_file("font.png");
    ASSERT_NE(stbi_write_png(path.c_str(), size, size, 4, rgba.data(), size * 4), 0);

    ASSERT_EQ(load_font(SLOT, path.c_str()), 1);
    EXPECT_EQ(font().textureSlot, SLOT);
    EXPECT_FLOAT_EQ(font().advance['x'], (4 + 6) / 16.0f / 0.9375f);
    EXPECT_EQ(textures[SLOT].levelCount, 9);

    std::string missing = temp_file("no-font.png");
    Font &f = font();
    f = Font{};
    EXPECT_EQ(load_font(FONT_TEXTURE_SLOT + 3, missing.c_str()), 0);
    EXPECT_EQ(f.advance['x'], 0.0f);
}

}  // namespace
