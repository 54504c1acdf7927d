/*
 * Loads image files into the texture table, builds their mipmap chains on the CPU and sends them
 * to GL. Pixels go from the file through one shared staging area into a heap copy owned by the
 * slot, and from there to the slot's GL name. Each successful decode overwrites the staging area,
 * so a picture must be stored before the next one is decoded. generate_texture_names has to run
 * before the uploads, because they bind the name it puts in the slot.
 */
#include "client/texture.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include <stb_image.h>

#include "client/window.h"

Texture textures[MAX_TEXTURES];
uint32_t staging_pixels[STAGING_MAX_SIDE * STAGING_MAX_SIDE];
int32_t staging_width;
int32_t staging_height;

// For r, g, b, a of 0x11, 0x22, 0x33, 0x44 the word is 0x44332211 with byte_order_flag clear,
// which a little-endian machine stores as 11 22 33 44. With the flag set it is 0x11223344, which
// gives the same bytes on a big-endian one.
uint32_t pack_pixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (byte_order_flag)
        return ((uint32_t)r << 24) | ((uint32_t)g << 16) | ((uint32_t)b << 8) | a;
    return ((uint32_t)a << 24) | ((uint32_t)b << 16) | ((uint32_t)g << 8) | r;
}

uint8_t pixel_alpha(uint32_t pixel) { return byte_order_flag ? (uint8_t)(pixel & 0xFF) : (uint8_t)(pixel >> 24); }

bool decode_image(const char *path)
{
    int width = 0, height = 0, channels = 0;
    // Always four channels: grey and grey-alpha files come out as RGBA too.
    stbi_uc *data = stbi_load(path, &width, &height, &channels, 4);
    if (data == nullptr)
        return false;
    // Tested before anything is written, so a refused picture leaves the staging pixels and sizes
    // as they were.
    if (width <= 0 || height <= 0 || width > STAGING_MAX_SIDE || height > STAGING_MAX_SIDE) {
        stbi_image_free(data);
        return false;
    }
    // channels is the count in the file itself, not the four requested above; 2 is grey with
    // alpha.
    const bool has_alpha = channels == 4 || channels == 2;
    for (int i = 0; i < height; i++) {
        const stbi_uc *row = data + (size_t)i * width * 4;
        // Flips the rows: in a picture 4 high, source row 0 lands in row 3 and source row 3 in row
        // 0.
        uint32_t *out = staging_pixels + (size_t)(height - 1 - i) * width;
        for (int c = 0; c < width; c++) {
            const stbi_uc *p = row + c * 4;
            out[c] = pack_pixel(p[0], p[1], p[2], has_alpha ? p[3] : 255);
        }
    }
    staging_width = width;
    staging_height = height;
    stbi_image_free(data);
    return true;
}

// A power of two shares no bit with the number below it: 256 & 255 is 0, while 96 & 95 is 64.
static bool power_of_two(int v) { return v > 0 && (v & (v - 1)) == 0; }

static void free_levels(Texture &t, int from)
{
    for (int l = from; l < MAX_TEXTURE_LEVELS; l++) {
        std::free(t.levels[l]);
        t.levels[l] = nullptr;
    }
}

static int store_staged(int slot, int mipmaps, GLenum wrap_s, GLenum wrap_t, GLenum mag_filter, GLenum min_filter)
{
    Texture &t = textures[slot];
    const size_t count = (size_t)staging_width * staging_height;
    // Allocated before the old levels are freed, so when memory runs out the slot keeps its
    // previous picture.
    uint32_t *base = (uint32_t *)std::malloc(count * sizeof(uint32_t));
    if (base == nullptr)
        return 0;
    std::memcpy(base, staging_pixels, count * sizeof(uint32_t));
    free_levels(t, 0);
    t.levels[0] = base;
    t.width = staging_width;
    t.height = staging_height;
    t.levelCount = 1;
    t.pixelFormat = GL_RGBA;
    t.internalFormat = GL_RGBA;
    t.wrapS = wrap_s;
    t.wrapT = wrap_t;
    t.magFilter = mag_filter;
    t.minFilter = min_filter;
    // Must come before the upload, which sends levelCount levels. Values of mipmaps other than 1
    // leave the single base level.
    if (mipmaps == 1)
        build_mipmaps(slot);
    upload_texture(slot);
    return 1;
}

int load_texture(int slot, const char *path, int mipmaps, GLenum wrap_s, GLenum wrap_t, GLenum mag_filter,
                 GLenum min_filter)
{
    if (slot < 0 || slot >= MAX_TEXTURES || !decode_image(path))
        return 0;
    // A refusal here leaves the slot untouched, though the staging area already holds the new
    // picture.
    if (!power_of_two(staging_width) || !power_of_two(staging_height))
        return 0;
    return store_staged(slot, mipmaps, wrap_s, wrap_t, mag_filter, min_filter);
}

int load_texture_any_size(int slot, const char *path, int mipmaps, GLenum wrap_s, GLenum wrap_t, GLenum mag_filter,
                          GLenum min_filter)
{
    if (slot < 0 || slot >= MAX_TEXTURES || !decode_image(path))
        return 0;
    return store_staged(slot, mipmaps, wrap_s, wrap_t, mag_filter, min_filter);
}

void build_mipmaps(int slot)
{
    if (slot < 0 || slot >= MAX_TEXTURES)
        return;
    Texture &t = textures[slot];
    if ((t.pixelFormat != GL_RGBA && t.pixelFormat != GL_RGB) || t.levels[0] == nullptr)
        return;
    // The chain length follows the width alone: 256 gives 9 levels, 256 down to 1.
    int count = 0;
    for (int w = t.width; w > 0; w >>= 1)
        count++;
    if (count > MAX_TEXTURE_LEVELS)
        count = MAX_TEXTURE_LEVELS;
    free_levels(t, 1);
    t.levelCount = 1;
    for (int l = 1; l < count; l++) {
        const int w = t.width >> l, h = t.height >> l;
        const int pw = t.width >> (l - 1);
        // Every level halves both sides; a non-square image gets empty levels
        // once its shorter side reaches 0.
        uint32_t *out = (uint32_t *)std::malloc(((size_t)w * h + 1) * sizeof(uint32_t));
        // levelCount grows only after a level is complete, so stopping here leaves a shorter but
        // consistent chain.
        if (out == nullptr)
            return;
        const uint32_t *in = t.levels[l - 1];
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                // pw is the row length of the level above, so b is the pixel straight below a.
                // With an odd side the last column or row is not sampled: width 5 reduces to 2 and
                // reads columns 0 to 3.
                const uint32_t *a = in + (size_t)(2 * y) * pw + 2 * x;
                const uint32_t *b = a + pw;
                uint32_t result = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // Averages each byte separately, so the order of the channels in the word does
                    // not matter. The sum is at most 1020 and the shift rounds down: 255, 255,
                    // 255, 254 gives 254.
                    uint32_t sum = ((a[0] >> shift) & 0xFF) + ((a[1] >> shift) & 0xFF) + ((b[0] >> shift) & 0xFF) +
                                   ((b[1] >> shift) & 0xFF);
                    result |= (sum >> 2) << shift;
                }
                out[(size_t)y * w + x] = result;
            }
        }
        t.levels[l] = out;
        t.levelCount = l + 1;
    }
}

int upload_texture(int slot)
{
    if (slot < 0 || slot >= MAX_TEXTURES)
        return 0;
    Texture &t = textures[slot];
    // Lets pictures be loaded and reduced without a window; the levels stay in the slot for a
    // later upload.
    if (SDL_GL_GetCurrentContext() == nullptr)
        return t.levelCount;
    glBindTexture(GL_TEXTURE_2D, t.glName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)t.wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)t.wrapT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)t.magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)t.minFilter);
    for (int l = 0; l < t.levelCount; l++) {
        glTexImage2D(GL_TEXTURE_2D, l, (GLint)t.internalFormat, t.width >> l, t.height >> l, 0, t.pixelFormat,
                     GL_UNSIGNED_BYTE, t.levels[l]);
    }
    return t.levelCount;
}

void generate_texture_names()
{
    GLuint names[MAX_TEXTURES];
    glGenTextures(MAX_TEXTURES, names);
    for (int i = 0; i < MAX_TEXTURES; i++)
        textures[i].glName = names[i];
}
