// RGBA images for the generated textures, rows stored top row first (as an image
// viewer shows them), with the few painting operations the generators need.
#pragma once

#include <cstdint>
#include <vector>

struct Colour {
    float r, g, b, a;
};

struct Image {
    int width;
    int height;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, top row first
};

Colour rgb(float r, float g, float b);
Colour rgba(float r, float g, float b, float a);
Colour rgb255(int r, int g, int b);
Colour colour_mix(const Colour &a, const Colour &b, float t);
Colour colour_scale(const Colour &c, float s);

void image_create(Image &img, int width, int height, const Colour &fill);
Colour image_get(const Image &img, int x, int y);
void image_set(Image &img, int x, int y, const Colour &c);
// Paints c over the pixel with coverage (0 to 1) times c's alpha.
void image_blend(Image &img, int x, int y, const Colour &c, float coverage);
void image_fill_rect(Image &img, int x0, int y0, int x1, int y1, const Colour &c);
// Anti-aliased shapes in pixel coordinates (pixel centres at +0.5).
void image_fill_disc(Image &img, float cx, float cy, float radius, const Colour &c);
void image_fill_ring(Image &img, float cx, float cy, float inner, float outer, const Colour &c);
void image_fill_box(Image &img, float x0, float y0, float x1, float y1, const Colour &c);
void image_fill_rounded_box(Image &img, float x0, float y0, float x1, float y1, float radius, const Colour &c);
void image_fill_triangle(Image &img, const float *xy, const Colour &c);
// Polygon (convex or not, not self-crossing) of n corners (x, y pairs).
void image_fill_polygon(Image &img, const float *xy, int n, const Colour &c);
// Straight bar of the given width from (xa, ya) to (xb, yb).
void image_fill_bar(Image &img, float xa, float ya, float xb, float yb, float width, const Colour &c);
// Vertical gradient from top to bottom over the rectangle.
void image_vertical_gradient(Image &img, int x0, int y0, int x1, int y1, const Colour &top, const Colour &bottom);
// Copies src into dst with its top-left corner at (x, y).
void image_paste(Image &dst, const Image &src, int x, int y);

// Small deterministic noise source, so generated files are identical on every run.
uint32_t noise_hash(uint32_t a, uint32_t b, uint32_t c);
float noise_unit(uint32_t a, uint32_t b, uint32_t c);  // 0 to 1
// Smooth value noise over the plane, period-free, about 0 to 1.
float noise_smooth(float x, float y, uint32_t seed);

bool image_write_png(const Image &img, const char *path);
// 32-bit BMP with alpha, bottom row first, as window systems load icons.
bool image_write_bmp(const Image &img, const char *path);
