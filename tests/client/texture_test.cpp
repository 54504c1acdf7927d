// Image decoding, the power-of-two rule and mipmap chains.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "tests/client/temp_file.h"
#include "client/texture.h"
#include "client/window.h"

namespace {

// Every test in the fixture that loads a texture uses this one entry of the shared table, and
// TearDown empties it again.
constexpr int SLOT = 900;

// Writes a PNG whose top row is 10 in every channel, alpha included, and whose other rows hold
// `fill`. Rows are packed without padding, so the stride is w * channels.
std::string temp_png(const char *name, int w, int h, int channels, unsigned char fill = 128)
{
    std::string path = temp_file(name);
    std::vector<unsigned char> data((size_t)w * h * channels, fill);
    // Top row distinct so the flip can be checked.
    for (int c = 0; c < w * channels; c++)
        data[c] = 10;
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, channels, data.data(), w * channels), 0);
    return path;
}

// Reads the byte at offset k in memory instead of shifting, so the checks mean the same on either
// byte order.
uint8_t byte_of(uint32_t pixel, int k) { return ((const uint8_t *)&pixel)[k]; }

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override { probe_byte_order(); }
    void TearDown() override
    {
        // Levels are heap blocks owned by the slot. They must be released before the Texture is
        // overwritten below, which would lose the pointers.
        for (int l = 0; l < MAX_TEXTURE_LEVELS; l++) {
            free(textures[SLOT].levels[l]);
            textures[SLOT].levels[l] = nullptr;
        }
        textures[SLOT] = Texture{};
    }
};

TEST_F(TextureTest, RgbImageGetsOpaqueAlphaAndFullMipChain)
{
    std::string path = temp_png("rgb256.png", 256, 256, 3);
    ASSERT_EQ(load_texture(SLOT, path.c_str(), 1, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR), 1);
    const Texture &t = textures[SLOT];
    EXPECT_EQ(t.width, 256);
    // Halving 256 down to 1 gives 256, 128, 64, 32, 16, 8, 4, 2, 1: nine levels, the last at index
    // 8.
    EXPECT_EQ(t.levelCount, 9);
    EXPECT_EQ(t.pixelFormat, (GLenum)GL_RGBA);
    EXPECT_EQ(t.wrapS, (GLenum)GL_REPEAT);
    EXPECT_EQ(t.minFilter, (GLenum)GL_LINEAR_MIPMAP_LINEAR);
    // The source has three channels, so an alpha of 255 has to come from the loader. ASSERT stops
    // at the first bad pixel instead of reporting up to 65536 of them.
    for (int i = 0; i < 256 * 256; i++)
        ASSERT_EQ(byte_of(t.levels[0][i], 3), 255) << i;
    // The picture's top row is stored last; bytes in memory are r, g, b, a.
    EXPECT_EQ(byte_of(t.levels[0][255 * 256], 0), 10);
    EXPECT_EQ(byte_of(t.levels[0][0], 0), 128);
    ASSERT_NE(t.levels[8], nullptr);
    EXPECT_EQ(byte_of(t.levels[8][0], 3), 255);
}

TEST_F(TextureTest, GreyImagesDecodeAsRgba)
{
    std::string grey = temp_png("grey.png", 4, 4, 1, 200);
    ASSERT_TRUE(decode_image(grey.c_str()));
    // decode_image leaves its result in staging_pixels. Pixel 0 belongs to the picture's bottom
    // row, so it holds the fill of 200 and not the top row's 10.
    EXPECT_EQ(byte_of(staging_pixels[0], 0), 200);
    EXPECT_EQ(byte_of(staging_pixels[0], 2), 200);
    EXPECT_EQ(byte_of(staging_pixels[0], 3), 255);

    std::string grey_alpha = temp_png("greyalpha.png", 4, 4, 2, 60);
    ASSERT_TRUE(decode_image(grey_alpha.c_str()));
    // With two channels the first spreads over the colour bytes and the second becomes alpha, so
    // both read 60 here.
    EXPECT_EQ(byte_of(staging_pixels[0], 1), 60);
    EXPECT_EQ(byte_of(staging_pixels[0], 3), 60);
}

TEST_F(TextureTest, PowerOfTwoRuleAndAnySize)
{
    std::string path = temp_png("odd.png", 300, 256, 4);
    // 300 is no power of two, so load_texture returns 0 and leaves the slot empty.
    // load_texture_any_size takes the same file, and with mipmaps off it stores a single level.
    EXPECT_EQ(load_texture(SLOT, path.c_str(), 0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR), 0);
    EXPECT_EQ(textures[SLOT].width, 0);
    EXPECT_EQ(load_texture_any_size(SLOT, path.c_str(), 0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR),
              1);
    EXPECT_EQ(textures[SLOT].width, 300);
    EXPECT_EQ(textures[SLOT].levelCount, 1);
}

TEST_F(TextureTest, FailuresLeaveTheSlotAlone)
{
    std::string good = temp_png("good.png", 8, 8, 4);
    ASSERT_EQ(load_texture(SLOT, good.c_str(), 0, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR), 1);
    // Comparing this pointer after each failure shows that the old pixels were neither released
    // nor replaced.
    uint32_t *base = textures[SLOT].levels[0];

    std::string wide = temp_png("wide.png", 4097, 1, 4);
    std::string junk = temp_file("junk.png");
    FILE *f = fopen(junk.c_str(), "wb");
    fputs("not a picture", f);
    fclose(f);
    // Three ways to fail: a valid PNG that is too wide, a file that is not an image, and a path
    // with no file, since temp_file only makes up a name.
    const std::string paths[] = {wide, junk, temp_file("missing.png")};
    for (const std::string &p : paths) {
        EXPECT_FALSE(decode_image(p.c_str())) << p;
        EXPECT_EQ(load_texture_any_size(SLOT, p.c_str(), 0, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR), 0) << p;
        EXPECT_EQ(textures[SLOT].width, 8);
        EXPECT_EQ(textures[SLOT].levels[0], base);
    }
}

TEST_F(TextureTest, MipLevelAveragesEachByteOfFourPixels)
{
    Texture &t = textures[SLOT];
    t.width = t.height = 2;
    t.pixelFormat = GL_RGBA;
    // TearDown passes the levels to free, so they have to come from malloc.
    t.levels[0] = (uint32_t *)malloc(4 * sizeof(uint32_t));
    t.levels[0][0] = pack_pixel(0, 255, 1, 3);
    t.levels[0][1] = pack_pixel(4, 255, 1, 3);
    t.levels[0][2] = pack_pixel(8, 255, 1, 3);
    t.levels[0][3] = pack_pixel(13, 254, 0, 3);
    build_mipmaps(SLOT);
    ASSERT_EQ(t.levelCount, 2);
    // Each byte is averaged by itself and rounded down: (0 + 4 + 8 + 13) / 4 = 6.25 gives 6, (3 *
    // 255 + 254) / 4 = 254.75 gives 254, 3 / 4 gives 0 and 12 / 4 gives 3. No remainder may carry
    // into the neighbouring byte.
    EXPECT_EQ(t.levels[1][0], pack_pixel(6, 254, 0, 3));

    t.pixelFormat = GL_LUMINANCE;  // only colour images get a chain
    t.levelCount = 1;
    build_mipmaps(SLOT);
    EXPECT_EQ(t.levelCount, 1);
}

}  // namespace
