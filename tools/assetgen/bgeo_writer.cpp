/*
 * Serialises a point-and-triangle model into one memory block and saves it to disk. The size is
 * worked out from the counts first, the caller's buffer is checked against it, and then the put
 * helpers append field after field through a ByteSink that does no bounds checks of its own. The
 * size functions and the encoder thus describe the same layout twice, so a field added to one must
 * be added to the other.
 */
#include "tools/assetgen/bgeo_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char *const attribute_names[3] = {"Cd", "uv", "N"};
const char *const triangle_block_name = "Poly";

struct ByteSink {
    uint8_t *data;
    size_t at;
};

void put_u8(ByteSink &s, uint32_t v) { s.data[s.at++] = static_cast<uint8_t>(v); }

void put_u16(ByteSink &s, uint32_t v)
{
    put_u8(s, v >> 8);
    put_u8(s, v);
}

void put_u32(ByteSink &s, uint32_t v)
{
    put_u8(s, v >> 24);
    put_u8(s, v >> 16);
    put_u8(s, v >> 8);
    put_u8(s, v);
}

// The float's bits are copied with memcpy, which breaks no aliasing rule, and then leave through
// put_u32 in the same byte order as the integers.
void put_f32(ByteSink &s, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put_u32(s, bits);
}

void put_bytes(ByteSink &s, const char *text)
{
    size_t n = std::strlen(text);
    std::memcpy(s.data + s.at, text, n);
    s.at += n;
}

size_t attribute_block_size()
{
    size_t n = 0;
    // The 16 covers the type and three defaults. "Cd" and "uv" take 22 bytes each and "N" takes
    // 21, 65 in all.
    for (const char *name : attribute_names)
        n += 2 + std::strlen(name) + 2 + 16;
    return n;
}

size_t triangle_block_header_size() { return 2 + std::strlen(triangle_block_name) + 2 + 12 + 2 + 4; }

}  // namespace

size_t bgeo_encoded_size(int point_count, int triangle_count)
{
    // An empty model takes 41 + 65 + 26 = 132 bytes; three points and one triangle add 156 + 15,
    // giving 303. Counts must not be negative, as the cast to size_t would make them huge.
    return BGEO_HEADER_BYTES + attribute_block_size() + static_cast<size_t>(point_count) * BGEO_POINT_BYTES +
           triangle_block_header_size() + static_cast<size_t>(triangle_count) * BGEO_TRIANGLE_BYTES;
}

size_t bgeo_encode(const BgeoPoint *points, int point_count, const BgeoTriangle *triangles, int triangle_count,
                   uint8_t *out, size_t capacity)
{
    if (point_count < 0 || point_count > BGEO_MAX_POINTS)
        return 0;
    if (triangle_count < 0 || triangle_count > BGEO_MAX_TRIANGLES)
        return 0;
    // Indices are unsigned, so only the upper bound needs a test. A model with triangles but no
    // points fails here, before anything is written to out.
    for (int t = 0; t < triangle_count; t++)
        for (int k = 0; k < 3; k++)
            if (triangles[t].index[k] >= point_count)
                return 0;
    size_t size = bgeo_encoded_size(point_count, triangle_count);
    if (out == nullptr || capacity < size)
        return 0;

    ByteSink s{out, 0};
    put_bytes(s, "Bgeo");
    put_u8(s, 'V');
    put_u32(s, 5);
    put_u32(s, static_cast<uint32_t>(point_count));
    put_u32(s, static_cast<uint32_t>(triangle_count));
    const uint32_t counts[6] = {0, 0, 3, 0, 1, 0};
    for (uint32_t c : counts)
        put_u32(s, c);

    for (const char *name : attribute_names) {
        put_u16(s, static_cast<uint32_t>(std::strlen(name)));
        put_bytes(s, name);
        put_u16(s, 3);
        put_u32(s, 0);
        for (int k = 0; k < 3; k++)
            put_f32(s, 0.0f);
    }

    for (int i = 0; i < point_count; i++) {
        const BgeoPoint &p = points[i];
        for (float v : p.position)
            put_f32(s, v);
        put_f32(s, 1.0f);
        for (float v : p.colour)
            put_f32(s, v);
        put_f32(s, p.uv[0]);
        put_f32(s, p.uv[1]);
        put_f32(s, 0.0f);
        for (float v : p.normal)
            put_f32(s, v);
    }

    put_u16(s, static_cast<uint32_t>(std::strlen(triangle_block_name)));
    put_bytes(s, triangle_block_name);
    put_u16(s, 1);
    put_u32(s, 1);
    put_u32(s, 1);
    put_u32(s, 0);
    put_u16(s, static_cast<uint32_t>(triangle_count));
    put_u32(s, 0);

    for (int t = 0; t < triangle_count; t++) {
        put_u32(s, 3);
        put_u8(s, 1);
        for (uint16_t index : triangles[t].index)
            put_u16(s, index);
        put_u32(s, static_cast<uint32_t>(triangles[t].material));
    }
    return s.at;
}

bool bgeo_write_file(const char *path, const BgeoPoint *points, int point_count, const BgeoTriangle *triangles,
                     int triangle_count)
{
    if (point_count < 0 || point_count > BGEO_MAX_POINTS)
        return false;
    if (triangle_count < 0 || triangle_count > BGEO_MAX_TRIANGLES)
        return false;
    size_t size = bgeo_encoded_size(point_count, triangle_count);
    uint8_t *buffer = static_cast<uint8_t *>(std::malloc(size));
    if (buffer == nullptr)
        return false;
    // No encoding is shorter than 132 bytes, so the encoder's 0 for failure can't be mistaken for
    // size. The file is opened only after this succeeds, so a rejected model leaves an existing
    // file alone.
    bool ok = bgeo_encode(points, point_count, triangles, triangle_count, buffer, size) == size;
    if (ok) {
        FILE *f = std::fopen(path, "wb");
        ok = f != nullptr && std::fwrite(buffer, 1, size, f) == size;
        // Buffered bytes may reach the file only on closing, so a failed fclose counts as a failed
        // write.
        if (f != nullptr && std::fclose(f) != 0)
            ok = false;
    }
    std::free(buffer);
    return ok;
}
