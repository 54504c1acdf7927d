// Writer for the game's binary model files (".bgeo").
//
// Layout, every multi-byte value big-endian:
//   header (41 bytes): "Bgeo", 'V', version 5, point count, triangle count, then six
//     counts (point groups 0, triangle groups 0, point attributes 3, vertex
//     attributes 0, triangle attributes 1, detail attributes 0);
//   three point-attribute definitions, each: u16 name length, name, u16 size 3,
//     i32 type 0 (float), three f32 defaults. The names are "Cd" (colour), "uv"
//     (texture coordinates, the third value unused) and "N" (normal);
//   the points, 52 bytes each: f32 x, y, z, w = 1, Cd (3 f32), uv (3 f32), N (3 f32);
//   the triangle block header: u16 name length, "Poly", u16 attribute count 1,
//     i32 type 1 (integer), i32 size 1, i32 default 0, u16 triangle count, u32 0;
//   the triangles, 15 bytes each: i32 vertex count 3, u8 closed 1, three u16 point
//     indices, i32 material number.
// Triangles are stored as given; models wind them clockwise as seen from outside.
#pragma once

#include <cstddef>
#include <cstdint>

struct BgeoPoint {
    float position[3];
    float colour[3];
    float uv[2];
    float normal[3];
};

struct BgeoTriangle {
    uint16_t index[3];
    int32_t material;
};

// Point indices are 16 bits, and so is the triangle count of the block.
constexpr int BGEO_MAX_POINTS = 65536;
constexpr int BGEO_MAX_TRIANGLES = 65535;

constexpr int BGEO_HEADER_BYTES = 41;
constexpr int BGEO_POINT_BYTES = 52;
constexpr int BGEO_TRIANGLE_BYTES = 15;

// Size in bytes of the encoding of a model with these counts.
size_t bgeo_encoded_size(int point_count, int triangle_count);

// Encodes a model into out, which holds capacity bytes. Returns the number of bytes
// written, or 0 when a count is out of range, a triangle names a point at or beyond
// point_count, or the buffer is too small.
size_t bgeo_encode(const BgeoPoint *points, int point_count, const BgeoTriangle *triangles, int triangle_count,
                   uint8_t *out, size_t capacity);

// Encodes and writes a model file. Returns false when the model cannot be encoded
// or the file cannot be written.
bool bgeo_write_file(const char *path, const BgeoPoint *points, int point_count, const BgeoTriangle *triangles,
                     int triangle_count);
