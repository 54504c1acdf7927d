// Models written by the asset generator's writer read back unchanged by the loader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/client/temp_file.h"
#include "client/model.h"
#include "tools/assetgen/bgeo_writer.h"

namespace {

// Builds point and triangle lists in memory, writes them to a temporary file, loads that file into
// one model slot and compares the mesh with the input. The tests differ only in size, from an
// empty model to the format's limits, and share expect_round_trip, which clears the slot at its
// end. Floats are compared exactly, so none may change on the way.
constexpr int MODEL = 11;

// Numbers the points so that a lost or swapped one shows up. Dividing by 65536 is exact in a
// float: point 3 gets position (3, -3, 1.5) and u = 3/65536.
std::vector<BgeoPoint> numbered_points(int count)
{
    std::vector<BgeoPoint> points((size_t)count);
    for (int i = 0; i < count; i++) {
        const float f = (float)i;
        points[i] = BgeoPoint{{f, -f, f * 0.5f}, {0.1f, 0.2f, f}, {f / 65536, 1 - f / 65536}, {0, 1, -f}};
    }
    return points;
}

void expect_round_trip(const std::vector<BgeoPoint> &points, const std::vector<BgeoTriangle> &triangles)
{
    const std::string path = temp_file("round_trip.bgeo");
    ASSERT_TRUE(
        bgeo_write_file(path.c_str(), points.data(), (int)points.size(), triangles.data(), (int)triangles.size()));
    const bool loaded = load_model(MODEL, path.c_str());
    // Removed before the result is checked, because a failing ASSERT_TRUE returns at once and
    // would leave the file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(loaded);
    const Mesh &m = meshes[MODEL];
    ASSERT_EQ(m.vertexCount, (int)points.size());
    ASSERT_EQ(m.triangleCount, (int)triangles.size());
    for (size_t i = 0; i < points.size(); i++) {
        const float *v = m.vertices + i * MESH_VERTEX_STRIDE;
        const BgeoPoint &p = points[i];
        // A mesh vertex holds position, uv, colour and normal, in that order.
        const float expected[11] = {p.position[0], p.position[1], p.position[2], p.uv[0],     p.uv[1],    p.colour[0],
                                    p.colour[1],   p.colour[2],   p.normal[0],   p.normal[1], p.normal[2]};
        for (int k = 0; k < 11; k++)
            ASSERT_EQ(v[k], expected[k]) << "point " << i << " float " << k;
    }
    for (size_t t = 0; t < triangles.size(); t++)
        for (int k = 0; k < 3; k++)
            ASSERT_EQ(m.triangles[t * 3 + k], (int32_t)triangles[t].index[k]) << "triangle " << t;
    clear_model(MODEL);
}

TEST(BgeoRoundTrip, SmallModel) { expect_round_trip(numbered_points(4), {{{0, 1, 2}, 0}, {{2, 3, 0}, 7}}); }

TEST(BgeoRoundTrip, EmptyModel) { expect_round_trip({}, {}); }

TEST(BgeoRoundTrip, LargestModelTheFormatHolds)
{
    // 65536 points (16-bit indices up to 65535) and 65535 triangles (16-bit count).
    std::vector<BgeoPoint> points = numbered_points(BGEO_MAX_POINTS);
    std::vector<BgeoTriangle> triangles((size_t)BGEO_MAX_TRIANGLES);
    // No index wraps: the last triangle, t = 65534, gets 65534, 65535 and 1, so the highest point
    // is used too.
    for (int t = 0; t < BGEO_MAX_TRIANGLES; t++)
        triangles[t] = BgeoTriangle{{(uint16_t)t, (uint16_t)(t + 1), (uint16_t)(65535 - t)}, 0};
    expect_round_trip(points, triangles);
}

}  // namespace
