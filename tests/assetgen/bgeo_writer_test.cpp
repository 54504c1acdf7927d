#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/assetgen/bgeo_writer.h"

namespace {

// Reads the model file the way the game does: big-endian, skipping what it skips.
struct Reader {
    const std::vector<uint8_t> &bytes;
    size_t at;
    uint32_t u8() { return bytes.at(at++); }
    uint32_t u16()
    {
        uint32_t hi = u8();
        return hi << 8 | u8();
    }
    uint32_t u32()
    {
        uint32_t hi = u16();
        return hi << 16 | u16();
    }
    float f32()
    {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    void skip(size_t n) { at += n; }
};

struct ReadModel {
    int32_t pointCount;
    int32_t headerTriangleCount;
    std::vector<float> vertices;  // 11 floats per point, as the game lays them out
    std::vector<int> indices;
    std::vector<int32_t> vertexCounts;
};

ReadModel read_model(const std::vector<uint8_t> &bytes)
{
    ReadModel m;
    Reader r{bytes, 0};
    r.skip(9);
    m.pointCount = static_cast<int32_t>(r.u32());
    m.headerTriangleCount = static_cast<int32_t>(r.u32());
    r.skip(24);
    for (int a = 0; a < 3; a++) {
        uint32_t len = r.u16();
        r.skip(len + 2 + 16);
    }
    for (int p = 0; p < m.pointCount; p++) {
        float v[13];
        for (float &f : v)
            f = r.f32();
        const float vertex[11] = {v[0], v[1], v[2], v[7], v[8], v[4], v[5], v[6], v[10], v[11], v[12]};
        m.vertices.insert(m.vertices.end(), vertex, vertex + 11);
    }
    uint32_t len = r.u16();
    r.skip(len + 2 + 12);
    uint32_t triangles = r.u16();
    r.skip(4);
    for (uint32_t t = 0; t < triangles; t++) {
        m.vertexCounts.push_back(static_cast<int32_t>(r.u32()));
        r.skip(1);
        for (int k = 0; k < 3; k++)
            m.indices.push_back(static_cast<int>(r.u16()));
        r.skip(4);
    }
    EXPECT_EQ(r.at, bytes.size());
    return m;
}

BgeoPoint point(float x, float y, float z, float u, float v)
{
    BgeoPoint p{};
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
    p.colour[0] = 0.5f;
    p.colour[1] = 0.25f;
    p.colour[2] = 0.125f;
    p.uv[0] = u;
    p.uv[1] = v;
    p.normal[1] = 1.0f;
    return p;
}

std::vector<uint8_t> encode(const std::vector<BgeoPoint> &points, const std::vector<BgeoTriangle> &tris)
{
    std::vector<uint8_t> out(bgeo_encoded_size(static_cast<int>(points.size()), static_cast<int>(tris.size())));
    size_t n = bgeo_encode(points.data(), static_cast<int>(points.size()), tris.data(), static_cast<int>(tris.size()),
                           out.data(), out.size());
    out.resize(n);
    return out;
}

const std::vector<BgeoPoint> three_points = {point(1, 2, 3, 0.25f, 0.75f), point(-1, 0, 0.5f, 0, 1),
                                             point(0, 4, -2, 1, 0)};

}  // namespace

TEST(BgeoWriter, HeaderAndFieldsAreBigEndianAtTheirOffsets)
{
    std::vector<uint8_t> b = encode(three_points, {{{0, 2, 1}, 7}});
    ASSERT_EQ(b.size(), bgeo_encoded_size(3, 1));
    // 41 header bytes, definitions "Cd", "uv", "N", 3 points, block header "Poly", 1 triangle.
    EXPECT_EQ(b.size(), 41u + (22 + 22 + 21) + 3 * 52 + 26 + 15);
    EXPECT_EQ(0, std::memcmp(b.data(), "BgeoV", 5));
    const uint8_t point_count[4] = {0, 0, 0, 3}, triangle_count[4] = {0, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(&b[9], point_count, 4));
    EXPECT_EQ(0, std::memcmp(&b[13], triangle_count, 4));
    // First definition: length 2, "Cd", size 3.
    const uint8_t first_definition[6] = {0, 2, 'C', 'd', 0, 3};
    EXPECT_EQ(0, std::memcmp(&b[41], first_definition, 6));
    // First point: x = 1.0f is 3F 80 00 00; w follows z and is 1; u = 0.25 is 3E 80 00 00.
    size_t p0 = 41 + 65;
    const uint8_t one[4] = {0x3F, 0x80, 0, 0}, quarter[4] = {0x3E, 0x80, 0, 0};
    EXPECT_EQ(0, std::memcmp(&b[p0], one, 4));
    EXPECT_EQ(0, std::memcmp(&b[p0 + 12], one, 4));
    EXPECT_EQ(0, std::memcmp(&b[p0 + 28], quarter, 4));
    // The triangle: vertex count 3, closed, indices 0, 2, 1, material 7.
    const uint8_t triangle[15] = {0, 0, 0, 3, 1, 0, 0, 0, 2, 0, 1, 0, 0, 0, 7};
    EXPECT_EQ(0, std::memcmp(&b[b.size() - 15], triangle, 15));
    // The block's 16-bit triangle count sits 6 bytes before the first triangle.
    EXPECT_EQ(b[b.size() - 15 - 6], 0);
    EXPECT_EQ(b[b.size() - 15 - 5], 1);
}

TEST(BgeoWriter, ReadsBackAsTheGameLaysOutVertices)
{
    std::vector<BgeoTriangle> tris = {{{0, 1, 2}, 0}, {{2, 1, 0}, 3}};
    ReadModel m = read_model(encode(three_points, tris));
    ASSERT_EQ(m.pointCount, 3);
    EXPECT_EQ(m.headerTriangleCount, 2);
    ASSERT_EQ(m.vertices.size(), 33u);
    for (int p = 0; p < 3; p++) {
        const float *v = &m.vertices[static_cast<size_t>(p) * 11];
        const BgeoPoint &src = three_points[static_cast<size_t>(p)];
        EXPECT_EQ(v[0], src.position[0]);
        EXPECT_EQ(v[1], src.position[1]);
        EXPECT_EQ(v[2], src.position[2]);
        EXPECT_EQ(v[3], src.uv[0]);
        EXPECT_EQ(v[4], src.uv[1]);
        EXPECT_EQ(v[5], 0.5f);
        EXPECT_EQ(v[7], 0.125f);
        EXPECT_EQ(v[9], 1.0f);
    }
    EXPECT_EQ(m.indices, (std::vector<int>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(m.vertexCounts, (std::vector<int32_t>{3, 3}));
}

TEST(BgeoWriter, RefusesModelsTheFormatCannotHold)
{
    struct Case {
        const char *what;
        int points;
        int triangles;
        uint16_t index;
        size_t capacityCut;
    };
    const Case cases[] = {
        {"index at the point count", 3, 1, 3, 0},
        {"more points than 16-bit indices reach", BGEO_MAX_POINTS + 1, 1, 0, 0},
        {"more triangles than the 16-bit count", 3, BGEO_MAX_TRIANGLES + 1, 0, 0},
        {"buffer one byte short", 3, 1, 2, 1},
    };
    for (const Case &c : cases) {
        std::vector<BgeoPoint> points(static_cast<size_t>(c.points), point(0, 0, 0, 0, 0));
        std::vector<BgeoTriangle> tris(static_cast<size_t>(c.triangles), BgeoTriangle{{0, 1, c.index}, 0});
        std::vector<uint8_t> out(bgeo_encoded_size(c.points, c.triangles));
        EXPECT_EQ(
            0u, bgeo_encode(points.data(), c.points, tris.data(), c.triangles, out.data(), out.size() - c.capacityCut))
            << c.what;
    }
}

TEST(BgeoWriter, FileHoldsExactlyTheEncoding)
{
    std::vector<BgeoTriangle> tris = {{{0, 1, 2}, 1}};
    const char *path = "bgeo_writer_test.bgeo";
    ASSERT_TRUE(bgeo_write_file(path, three_points.data(), 3, tris.data(), 1));
    std::vector<uint8_t> file(4096);
    FILE *f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    file.resize(std::fread(file.data(), 1, file.size(), f));
    std::fclose(f);
    std::remove(path);
    EXPECT_EQ(file, encode(three_points, tris));
    EXPECT_FALSE(bgeo_write_file("no-such-folder/x.bgeo", three_points.data(), 3, tris.data(), 1));
}
