/*
 * Checks the constant tables that skaters are built from: segment masses, offsets, joint anchors,
 * inverse inertias and the stick's points. The fixture builds both tables before each test, and
 * the tests then only read the shared globals, so no world is stepped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/skater/skater.h"
#include "sim/physics/world.h"

namespace {

class SkaterTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        build_skater_templates();
        build_stick_shape();
    }
};

TEST_F(SkaterTemplateTest, WholeSkaterWeighs108Kilograms)
{
    float total = 0;
    for (const SegmentTemplate &t : segment_templates)
        total += t.mass;
    EXPECT_FLOAT_EQ(total, 108.0f);
}

TEST_F(SkaterTemplateTest, SideTwoMirrorsSideOne)
{
    // Each pair is {side two, side one}, and the side two index is three higher.
    const int pairs[][2] = {{6, 3}, {7, 4}, {8, 5}, {12, 9}, {13, 10}, {14, 11}};
    for (const auto &p : pairs) {
        const SegmentTemplate &a = segment_templates[p[0]];
        const SegmentTemplate &b = segment_templates[p[1]];
        SCOPED_TRACE(p[0]);
        // Segments 3 and 9 share their parent with their twins 6 and 12; further down, the parent
        // shifts by three along with the segment.
        EXPECT_EQ(a.parent, p[1] == 3 || p[1] == 9 ? b.parent : b.parent + 3);
        EXPECT_EQ(a.offset.x, -b.offset.x);
        EXPECT_EQ(a.offset.y, b.offset.y);
        EXPECT_EQ(a.jointAnchor.x, -b.jointAnchor.x);
        EXPECT_EQ(a.jointAnchor.z, b.jointAnchor.z);
        EXPECT_EQ(a.mass, b.mass);
        EXPECT_EQ(a.inverseInertia.x, b.inverseInertia.x);
        EXPECT_EQ(a.inverseInertia.z, b.inverseInertia.z);
    }
    // Mirroring alone would still pass with both sides swapped, so these pin side two to positive
    // x.
    EXPECT_EQ(segment_templates[SEG_BICEP2].jointAnchor.x, 0.1875f);
    EXPECT_EQ(segment_templates[SEG_THIGH2].offset.x, 0.125f);
}

TEST_F(SkaterTemplateTest, InverseInertiaFromPaddedBox)
{
    // Foot: extents 0.25, 0.1875, 0.4375 after padding.
    const SegmentTemplate &foot = segment_templates[SEG_FOOT1];
    // Each axis uses the two extents across it, with no mass factor: for x, 12 / (0.03515625 +
    // 0.19140625) is about 52.97.
    EXPECT_FLOAT_EQ(foot.inverseInertia.x, 12.0f / (0.1875f * 0.1875f + 0.4375f * 0.4375f));
    EXPECT_FLOAT_EQ(foot.inverseInertia.y, 12.0f / (0.25f * 0.25f + 0.4375f * 0.4375f));
    EXPECT_FLOAT_EQ(foot.inverseInertia.z, 12.0f / (0.25f * 0.25f + 0.1875f * 0.1875f));
}

TEST_F(SkaterTemplateTest, StickBladeIsMirroredAndCentred)
{
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(stick_points[6 + i].x, -stick_points[i].x);
        EXPECT_EQ(stick_points[6 + i].y, stick_points[i].y);
        EXPECT_EQ(stick_points[6 + i].z, stick_points[i].z);
    }
    EXPECT_EQ(stick_blade_centre.x, 0.0f);
    // About 0.1268; the next line's z comes to about -0.6982.
    EXPECT_NEAR(stick_blade_centre.y, -0.05 + 0.25 * std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(stick_blade_centre.z, 0.5 * std::sqrt(0.5) - 0.875 - 0.25 * std::sqrt(0.5), 1e-6);
    // The blade runs 0.5 m along the blade frame's -z: points 1 and 2 differ by it.
    EXPECT_NEAR(vec3_distance(stick_points[1], stick_points[2]), 0.5, 1e-6);
    EXPECT_NEAR(vec3_distance(stick_points[1], stick_points[4]), 0.25, 1e-6);
}

}  // namespace
