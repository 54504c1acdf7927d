// Loading ".bgeo" models: layout, replacement and the files that are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/client/temp_file.h"
#include "client/model.h"

namespace {

// Writes the narrow big-endian layout the loader reads.
struct BgeoBytes {
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back((uint8_t)v); }
    // High byte first; u8 keeps only the low eight bits, so callers need not mask. u32(0x7f4e5347)
    // passes its whole value on for the low half and still writes 7f 4e 53 47.
    void u16(uint32_t v)
    {
        u8(v >> 8);
        u8(v);
    }
    void u32(uint32_t v)
    {
        u16(v >> 16);
        u16(v);
    }
    void f32(float f)
    {
        uint32_t v;
        // Copies the bit pattern, not the number: 1.0f goes out as 3f 80 00 00.
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    // A two-byte length and then the characters without a terminating zero: "uv" becomes 00 02 'u'
    // 'v'.
    void name(const char *s)
    {
        u16((uint32_t)std::strlen(s));
        for (const char *p = s; *p; p++)
            u8(*p);
    }
};

// a1, a2 and a3 are the values for "N", "uv" and "Cd", in the order bgeo() names them.
struct Point {
    float pos[3], a1[3], a2[3], a3[3];
};
// count is written as given but three indices always follow, so a test can claim a quad without
// supplying a fourth corner.
struct Triangle {
    int32_t count;
    uint32_t index[3];
};

// Builds a whole file in memory. point_count and header_primitives are independent of the two
// vectors, so a test can make the header disagree with the data that follows.
std::vector<uint8_t> bgeo(int32_t point_count, const std::vector<Point> &points, uint32_t header_primitives,
                          const std::vector<Triangle> &triangles)
{
    BgeoBytes w;
    w.u32(0x7f4e5347);  // magic
    w.u8('V');
    w.u32(5);
    w.u32((uint32_t)point_count);
    w.u32(header_primitives);
    for (int i = 0; i < 6; i++)
        w.u32(i == 3 ? 3 : 0);
    const char *names[3] = {"N", "uv", "Cd"};
    for (const char *n : names) {
        w.name(n);
        w.u16(3);
        w.u32(5);
        w.f32(0);
        w.f32(0);
        w.f32(0);
    }
    for (const Point &p : points) {
        w.f32(p.pos[0]);
        w.f32(p.pos[1]);
        w.f32(p.pos[2]);
        // A fourth position component follows x, y and z, making 13 floats per point; it has no
        // place in the loaded vertex.
        w.f32(1);
        for (float v : p.a1)
            w.f32(v);
        for (float v : p.a2)
            w.f32(v);
        for (float v : p.a3)
            w.f32(v);
    }
    w.name("Poly");
    w.u16(0);
    w.u32(0);
    w.u32(0);
    w.u32(0);
    // The block carries its own triangle count, apart from header_primitives.
    w.u16((uint32_t)triangles.size());
    w.u32(0);
    // Each triangle takes 15 bytes: 4 for the count, 1, three indices of 2, and 4 at the end. The
    // truncated files below rely on these sizes.
    for (const Triangle &t : triangles) {
        w.u32((uint32_t)t.count);
        w.u8(1);
        for (uint32_t i : t.index)
            w.u16(i);
        w.u32(0);
    }
    return w.b;
}

std::string write_file(const char *name, const std::vector<uint8_t> &bytes)
{
    std::string path = temp_file(name);
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// The values differ enough to show where each one lands. The 9 that ends every uv must not turn up
// in the mesh.
const std::vector<Point> three_points = {
    {{0, 0, 0}, {0, 1, 0}, {0.25f, 0.75f, 9}, {1, 2, 3}},
    {{1, 0, 0}, {0, 1, 0}, {1, 0, 9}, {4, 5, 6}},
    {{0, 0, 1}, {0, 1, 0}, {0, 1, 9}, {7, 8, 9}},
};

constexpr int MODEL = 7;

class ModelTest : public ::testing::Test {
protected:
    // meshes is global, so the slot is emptied for the next test, which may expect no mesh there.
    void TearDown() override { clear_model(MODEL); }
};

TEST_F(ModelTest, OneTriangleLayout)
{
    std::string path = write_file("tri.bgeo", bgeo(3, three_points, 1, {{3, {0, 1, 2}}}));
    ASSERT_TRUE(load_model(MODEL, path.c_str()));
    const Mesh &m = meshes[MODEL];
    ASSERT_EQ(m.vertexCount, 3);
    EXPECT_EQ(m.vertexStride, 11);
    ASSERT_EQ(m.triangleCount, 1);
    EXPECT_EQ(m.triangles[0], 0);
    EXPECT_EQ(m.triangles[2], 2);
    // A vertex is 11 floats: position, two of uv, N, then Cd. The file has N before uv, so the
    // loader reorders them. Index 11 is therefore the x of the second vertex, and 22 + 4 the
    // second uv value of the third.
    const float expected[11] = {0, 0, 0, 0.25f, 0.75f, 0, 1, 0, 1, 2, 3};
    for (int k = 0; k < 11; k++)
        EXPECT_EQ(m.vertices[k], expected[k]) << k;
    EXPECT_EQ(m.vertices[11], 1.0f);
    EXPECT_EQ(m.vertices[22 + 4], 1.0f);
}

TEST_F(ModelTest, BlockTriangleCountGoverns)
{
    // The header claims 7 primitives but the block lists 2, and the 2 must win.
    std::string path = write_file("count.bgeo", bgeo(3, three_points, 7, {{3, {0, 1, 2}}, {3, {2, 1, 0}}}));
    ASSERT_TRUE(load_model(MODEL, path.c_str()));
    EXPECT_EQ(meshes[MODEL].triangleCount, 2);
}

TEST_F(ModelTest, RefusedFilesLeaveTheMeshAsItWas)
{
    std::vector<uint8_t> good = bgeo(3, three_points, 1, {{3, {0, 1, 2}}});
    // Seven bytes from the end fall inside the indices: the closing 4 bytes, the third index and
    // half of the second are gone. Fifteen remove the whole triangle, so the file stops where its
    // count should begin.
    std::vector<uint8_t> cut_in_last_triangle(good.begin(), good.end() - 7);
    std::vector<uint8_t> cut_before_count(good.begin(), good.end() - 15);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    // The quad comes after a valid triangle, so the refusal happens with part of the block already
    // read. With three points the valid indices are 0 to 2, which makes 3 the first bad one.
    const Case cases[] = {
        {"quad primitive", bgeo(3, three_points, 2, {{3, {0, 1, 2}}, {4, {0, 1, 2}}})},
        {"negative point count", bgeo(-1, {}, 1, {{3, {0, 1, 2}}})},
        {"point count beyond staging", bgeo(MODEL_STAGING_POINTS + 1, {}, 1, {})},
        {"index at point count", bgeo(3, three_points, 1, {{3, {0, 1, 3}}})},
        {"cut inside last triangle", cut_in_last_triangle},
        {"cut before vertex count", cut_before_count},
    };
    // Runs once with an empty slot and once with a loaded mesh. A load must succeed completely
    // before it touches the slot: the vertex pointer and the triangle count have to stay the same
    // after every refusal.
    for (bool loaded_before : {false, true}) {
        clear_model(MODEL);
        if (loaded_before) {
            std::string path = write_file("before.bgeo", bgeo(3, three_points, 1, {{3, {2, 1, 0}}}));
            ASSERT_TRUE(load_model(MODEL, path.c_str()));
        }
        const float *vertices = meshes[MODEL].vertices;
        for (const Case &c : cases) {
            std::string path = write_file("bad.bgeo", c.bytes);
            EXPECT_FALSE(load_model(MODEL, path.c_str())) << c.what;
            EXPECT_EQ(meshes[MODEL].vertices, vertices) << c.what;
            EXPECT_EQ(meshes[MODEL].triangleCount, loaded_before ? 1 : 0) << c.what;
        }
    }
}

TEST_F(ModelTest, MissingFileAndReloadReplace)
{
    EXPECT_FALSE(load_model(MODEL, "no/such/model.bgeo"));
    EXPECT_EQ(meshes[MODEL].vertexCount, 0);
    std::string one = write_file("one.bgeo", bgeo(3, three_points, 1, {{3, {0, 1, 2}}}));
    std::string two = write_file("two.bgeo", bgeo(3, three_points, 2, {{3, {0, 1, 2}}, {3, {0, 2, 1}}}));
    ASSERT_TRUE(load_model(MODEL, one.c_str()));
    ASSERT_TRUE(load_model(MODEL, two.c_str()));  // the sanitizer build reports a leak if the first stays
    // 2 and not 3: the second load replaces the mesh and does not add to it.
    EXPECT_EQ(meshes[MODEL].triangleCount, 2);
    // Valid model numbers run from 0 to MAX_MESHES - 1. The file itself is good, so only the
    // number can cause these refusals.
    EXPECT_FALSE(load_model(-1, one.c_str()));
    EXPECT_FALSE(load_model(MAX_MESHES, one.c_str()));
}

}  // namespace
