// Textures: PNG images decoded into 32-bit RGBA pixels (bytes in memory red,
// green, blue, alpha; rows bottom row first, so v = 1 is the picture's top),
// optionally reduced into a mipmap chain and uploaded to GL.
#pragma once

#include <cstdint>

#include <GL/gl.h>

constexpr int MAX_TEXTURES = 1024;
constexpr int MAX_TEXTURE_LEVELS = 16;
// Fixed slots: a font's image lives at FONT_TEXTURE_SLOT + font index.
constexpr int FONT_TEXTURE_SLOT = 1000;
constexpr int CURSOR_TEXTURE_SLOT = 1008;

struct Texture {
    int32_t width;
    int32_t height;
    int32_t levelCount;
    GLenum pixelFormat;
    GLenum internalFormat;
    GLenum wrapS, wrapT;
    GLenum magFilter, minFilter;
    GLuint glName;
    uint32_t *levels[MAX_TEXTURE_LEVELS];  // level L: (width >> L) x (height >> L)
};

extern Texture textures[MAX_TEXTURES];

// One decoded image at a time, at most this many pixels a side.
constexpr int STAGING_MAX_SIDE = 4096;
extern uint32_t staging_pixels[STAGING_MAX_SIDE * STAGING_MAX_SIDE];
extern int32_t staging_width;
extern int32_t staging_height;

// Decodes a PNG into the staging area as RGBA, flipped so the bottom row comes
// first. False when the file cannot be decoded or is larger than the staging area.
bool decode_image(const char *path);
int load_texture(int slot, const char *path, int mipmaps, GLenum wrap_s, GLenum wrap_t, GLenum mag_filter,
                 GLenum min_filter);
// The same without the power-of-two test.
int load_texture_any_size(int slot, const char *path, int mipmaps, GLenum wrap_s, GLenum wrap_t, GLenum mag_filter,
                          GLenum min_filter);
// Rebuilds levels 1.. by a 2x2 box filter from level 0 (RGBA and RGB records only).
void build_mipmaps(int slot);
// Binds the slot's GL name, sets its parameters and uploads every level.
// Without a current GL context nothing is sent to GL. Returns levelCount.
int upload_texture(int slot);
// Generates the GL texture name of every slot (needs a current GL context).
void generate_texture_names();

// Pixel word helpers: the bytes in memory are always red, green, blue, alpha.
uint32_t pack_pixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
uint8_t pixel_alpha(uint32_t pixel);
