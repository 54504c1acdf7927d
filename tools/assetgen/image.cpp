/*
 * Holds the drawing kit for 8-bit RGBA pictures: colours as floats, pixel access, antialiased
 * shapes, repeatable noise, and PNG and BMP output. Pixels are stored row by row from the top,
 * with alpha kept separate from colour. The curved and slanted shapes work out a signed distance
 * at each pixel centre, turn it into coverage and pass it to image_blend, while rectangles,
 * gradients and pastes overwrite pixels through image_set. Both of these clip to the picture, so
 * shapes may hang over its edges.
 */
#include "tools/assetgen/image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "stb_image_write.h"

namespace {

// Clamping comes first because a value outside 0 to 1 would wrap in the cast; rounding then takes
// 0.5 to 128.
uint8_t to_byte(float v)
{
    v = std::min(1.0f, std::max(0.0f, v));
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Coverage of a pixel by a shape whose signed distance at the pixel centre is d
// (negative inside): a one-pixel linear ramp.
float coverage_from_distance(float d) { return clamp01(0.5f - d); }

void put_le16(FILE *f, uint32_t v)
{
    std::fputc(static_cast<int>(v & 255), f);
    std::fputc(static_cast<int>((v >> 8) & 255), f);
}

void put_le32(FILE *f, uint32_t v)
{
    put_le16(f, v & 0xFFFF);
    put_le16(f, v >> 16);
}

}  // namespace

Colour rgb(float r, float g, float b) { return Colour{r, g, b, 1.0f}; }
Colour rgba(float r, float g, float b, float a) { return Colour{r, g, b, a}; }
Colour rgb255(int r, int g, int b) { return Colour{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

// Alpha is mixed too, and t is not clamped, so callers keep it within 0 to 1.
Colour colour_mix(const Colour &a, const Colour &b, float t)
{
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Alpha is left alone. Channels may go above 1 here and are clamped only when stored in a pixel.
Colour colour_scale(const Colour &c, float s) { return Colour{c.r * s, c.g * s, c.b * s, c.a}; }

void image_create(Image &img, int width, int height, const Colour &fill)
{
    img.width = width;
    img.height = height;
    // Widening to size_t before the multiplication keeps large pictures from overflowing int.
    // Earlier contents are dropped.
    img.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            image_set(img, x, y, fill);
}

Colour image_get(const Image &img, int x, int y)
{
    // Unlike image_set and image_blend, this has no bounds check, so x and y must lie inside the
    // picture.
    const uint8_t *p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
    return Colour{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void image_set(Image &img, int x, int y, const Colour &c)
{
    if (x < 0 || y < 0 || x >= img.width || y >= img.height)
        return;
    uint8_t *p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
    p[0] = to_byte(c.r);
    p[1] = to_byte(c.g);
    p[2] = to_byte(c.b);
    p[3] = to_byte(c.a);
}

void image_blend(Image &img, int x, int y, const Colour &c, float coverage)
{
    if (x < 0 || y < 0 || x >= img.width || y >= img.height)
        return;
    float a = clamp01(c.a * coverage);
    if (a <= 0.0f)
        return;
    Colour d = image_get(img, x, y);
    float out_a = a + d.a * (1.0f - a);
    Colour o;
    if (out_a <= 0.0f) {
        o = Colour{c.r, c.g, c.b, 0.0f};
    } else {
        // Source-over blending for colours not multiplied by alpha, hence the division by the new
        // alpha. An opaque colour at coverage 0.5 over a fully transparent pixel keeps its own hue
        // with alpha 0.5 and is not darkened by the hidden colour below.
        o.r = (c.r * a + d.r * d.a * (1.0f - a)) / out_a;
        o.g = (c.g * a + d.g * d.a * (1.0f - a)) / out_a;
        o.b = (c.b * a + d.b * d.a * (1.0f - a)) / out_a;
        o.a = out_a;
    }
    image_set(img, x, y, o);
}

// The right and bottom limits are exclusive, and alpha is overwritten, not blended.
void image_fill_rect(Image &img, int x0, int y0, int x1, int y1, const Colour &c)
{
    for (int y = std::max(0, y0); y < std::min(img.height, y1); y++)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); x++)
            image_set(img, x, y, c);
}

void image_fill_disc(Image &img, float cx, float cy, float radius, const Colour &c)
{
    // An inner radius of -1 keeps the hole's distance at -1 or less, so it never lowers coverage.
    // With 0, a pixel centred exactly on the middle would be only half covered.
    image_fill_ring(img, cx, cy, -1.0f, radius, c);
}

void image_fill_ring(Image &img, float cx, float cy, float inner, float outer, const Colour &c)
{
    int x0 = static_cast<int>(std::floor(cx - outer - 1)), x1 = static_cast<int>(std::ceil(cx + outer + 1));
    int y0 = static_cast<int>(std::floor(cy - outer - 1)), y1 = static_cast<int>(std::ceil(cy + outer + 1));
    for (int y = std::max(0, y0); y < std::min(img.height, y1); y++)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); x++) {
            // Adding 0.5 measures from the pixel's centre. The larger of the two distances is
            // negative only between the inner and outer circles.
            float r = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            float d = std::max(r - outer, inner - r);
            float cov = coverage_from_distance(d);
            if (cov > 0.0f)
                image_blend(img, x, y, c, cov);
        }
}

void image_fill_box(Image &img, float x0, float y0, float x1, float y1, const Colour &c)
{
    image_fill_rounded_box(img, x0, y0, x1, y1, 0.0f, c);
}

void image_fill_rounded_box(Image &img, float x0, float y0, float x1, float y1, float radius, const Colour &c)
{
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    // The box is shrunk by the radius and the distance to that core is then reduced by the same
    // radius, which rounds the corners. The radius must not exceed half the shorter side, or the
    // core turns negative.
    float hx = (x1 - x0) * 0.5f - radius, hy = (y1 - y0) * 0.5f - radius;
    for (int y = std::max(0, static_cast<int>(y0) - 1); y < std::min(img.height, static_cast<int>(y1) + 2); y++)
        for (int x = std::max(0, static_cast<int>(x0) - 1); x < std::min(img.width, static_cast<int>(x1) + 2); x++) {
            float qx = std::fabs(x + 0.5f - cx) - hx, qy = std::fabs(y + 0.5f - cy) - hy;
            float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
            // For a box from 0 to 10 with radius 2, the core's half size is 3. Corner pixel (0, 0)
            // has qx = qy = 1.5, so d is 2.12 - 2 = 0.12 and coverage about 0.38; pixel (0, 5)
            // gets d = -0.5 and full coverage.
            float d = outside + std::min(std::max(qx, qy), 0.0f) - radius;
            float cov = coverage_from_distance(d);
            if (cov > 0.0f)
                image_blend(img, x, y, c, cov);
        }
}

// Takes n corners as x, y pairs, n at least 1, in either winding; the last joins the first. Each
// pixel is checked against each edge, so the cost grows with the bounding box times n.
void image_fill_polygon(Image &img, const float *xy, int n, const Colour &c)
{
    float minx = xy[0], maxx = xy[0], miny = xy[1], maxy = xy[1];
    for (int i = 0; i < n; i++) {
        minx = std::min(minx, xy[i * 2]);
        maxx = std::max(maxx, xy[i * 2]);
        miny = std::min(miny, xy[i * 2 + 1]);
        maxy = std::max(maxy, xy[i * 2 + 1]);
    }
    for (int y = std::max(0, static_cast<int>(miny) - 1); y < std::min(img.height, static_cast<int>(maxy) + 2); y++)
        for (int x = std::max(0, static_cast<int>(minx) - 1); x < std::min(img.width, static_cast<int>(maxx) + 2);
             x++) {
            float px = x + 0.5f, py = y + 0.5f, nearest = 1e9f;
            bool inside = false;
            for (int e = 0; e < n; e++) {
                int k = (e + 1) % n;
                float ax = xy[e * 2], ay = xy[e * 2 + 1], bx = xy[k * 2], by = xy[k * 2 + 1];
                // Even-odd test: each edge crossed to the right of the pixel flips inside.
                // Comparing both ends with the same strict test counts a shared corner once and
                // skips level edges, so by - ay is never zero in the division.
                if ((ay > py) != (by > py) && px < ax + (py - ay) * (bx - ax) / (by - ay))
                    inside = !inside;
                float ex = bx - ax, ey = by - ay, len2 = ex * ex + ey * ey;
                // Two equal neighbouring corners give an edge of no length; t = 0 then measures to
                // the point itself and avoids dividing by zero.
                float t = len2 > 0 ? std::min(1.0f, std::max(0.0f, ((px - ax) * ex + (py - ay) * ey) / len2)) : 0.0f;
                nearest = std::min(nearest, std::hypot(px - ax - ex * t, py - ay - ey * t));
            }
            float cov = coverage_from_distance(inside ? -nearest : nearest);
            if (cov > 0.0f)
                image_blend(img, x, y, c, cov);
        }
}

void image_fill_triangle(Image &img, const float *xy, const Colour &c) { image_fill_polygon(img, xy, 3, c); }

void image_fill_bar(Image &img, float xa, float ya, float xb, float yb, float width, const Colour &c)
{
    float dx = xb - xa, dy = yb - ya, len = std::hypot(dx, dy);
    if (len <= 0.0f)
        return;
    // Half the width along the normal, to either side of the line. From (0, 0) to (10, 0) with
    // width 2 the corners are (0, 1), (10, 1), (10, -1) and (0, -1), so the ends are cut square.
    float nx = -dy / len * width * 0.5f, ny = dx / len * width * 0.5f;
    float q[8] = {xa + nx, ya + ny, xb + nx, yb + ny, xb - nx, yb - ny, xa - nx, ya - ny};
    image_fill_polygon(img, q, 4, c);
}

void image_vertical_gradient(Image &img, int x0, int y0, int x1, int y1, const Colour &top, const Colour &bottom)
{
    for (int y = std::max(0, y0); y < std::min(img.height, y1); y++) {
        // The share comes from the unclipped limits, so a gradient hanging over the edge keeps its
        // slope. Rows 0 to 4 of a five-row gradient get 0, 0.25, 0.5, 0.75 and 1; a single row
        // gets the top colour.
        float t = y1 - y0 > 1 ? static_cast<float>(y - y0) / (y1 - y0 - 1) : 0.0f;
        Colour c = colour_mix(top, bottom, t);
        for (int x = std::max(0, x0); x < std::min(img.width, x1); x++)
            image_set(img, x, y, c);
    }
}

void image_paste(Image &dst, const Image &src, int x, int y)
{
    for (int j = 0; j < src.height; j++)
        for (int i = 0; i < src.width; i++)
            image_set(dst, x + i, y + j, image_get(src, i, j));
}

// Relies on unsigned wraparound, so equal inputs give equal results on every run. Changing a
// constant changes all noise built on it.
uint32_t noise_hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float noise_unit(uint32_t a, uint32_t b, uint32_t c)
{
    // The top 24 bits fit a float exactly, so the result reaches 0 but stays below 1. Using all 32
    // bits could round up to 1.
    return static_cast<float>(noise_hash(a, b, c) >> 8) / 16777216.0f;
}

float noise_smooth(float x, float y, uint32_t seed)
{
    // Floor, not truncation, keeps the cells even across zero. Negative grid numbers wrap when
    // cast, but a grid point gets the same number from each cell that shares it, so no seam
    // appears.
    float fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    // Easing flattens the slope at grid points, which hides the grid: 0.25 becomes 0.156 and 0.5
    // stays 0.5.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float v00 = noise_unit(static_cast<uint32_t>(ix), static_cast<uint32_t>(iy), seed);
    float v10 = noise_unit(static_cast<uint32_t>(ix + 1), static_cast<uint32_t>(iy), seed);
    float v01 = noise_unit(static_cast<uint32_t>(ix), static_cast<uint32_t>(iy + 1), seed);
    float v11 = noise_unit(static_cast<uint32_t>(ix + 1), static_cast<uint32_t>(iy + 1), seed);
    return (v00 * (1 - tx) + v10 * tx) * (1 - ty) + (v01 * (1 - tx) + v11 * tx) * ty;
}

bool image_write_png(const Image &img, const char *path)
{
    return stbi_write_png(path, img.width, img.height, 4, img.rgba.data(), img.width * 4) != 0;
}

bool image_write_bmp(const Image &img, const char *path)
{
    FILE *f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;
    uint32_t pixel_bytes = static_cast<uint32_t>(img.width) * img.height * 4;
    std::fputc('B', f);
    std::fputc('M', f);
    // The headers take 54 bytes, so a 2 x 2 picture makes a file of 70.
    put_le32(f, 14 + 40 + pixel_bytes);
    put_le32(f, 0);
    put_le32(f, 14 + 40);
    put_le32(f, 40);
    put_le32(f, static_cast<uint32_t>(img.width));
    put_le32(f, static_cast<uint32_t>(img.height));
    put_le16(f, 1);
    put_le16(f, 32);
    put_le32(f, 0);  // uncompressed: blue, green, red, alpha bytes
    put_le32(f, pixel_bytes);
    put_le32(f, 2835);
    put_le32(f, 2835);
    put_le32(f, 0);
    put_le32(f, 0);
    // A positive height in a BMP means that the bottom row comes first. At four bytes a pixel,
    // rows already end on the four-byte boundary the format asks for, so no padding is written.
    for (int y = img.height - 1; y >= 0; y--)
        for (int x = 0; x < img.width; x++) {
            const uint8_t *p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
            std::fputc(p[2], f);
            std::fputc(p[1], f);
            std::fputc(p[0], f);
            std::fputc(p[3], f);
        }
    return std::fclose(f) == 0;
}
