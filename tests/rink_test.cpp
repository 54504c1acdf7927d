#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics_world.h"

namespace {

void expect_vec(const Vec3 &v, float x, float y, float z, float tol = 1e-5f) { expect_vec_near(v, x, y, z, tol); }

using Rink = PhysicsWorldTest;

TEST_F(Rink, LayoutIsRebuiltWholeEachTime)
{
    build_rink();
    build_rink();
    EXPECT_EQ(goal_point_count, 16);
    EXPECT_EQ(goal_bar_count, 12);
    EXPECT_EQ(rink_plane_count, 5);
    EXPECT_EQ(rink_corner_count, 4);
    expect_vec(goal_points[0], 16.2f, 0, 4);
    expect_vec(goal_points[1], 13.8f, 0, 4);
    expect_vec(goal_points[6], 13.8f, 1.2f, 3.25f);
    expect_vec(goal_points[8], 13.8f, 0, 57);
    expect_vec(goal_points[10], 16.2f, 0, 58);
    expect_vec(goal_points[14], 16.2f, 1.2f, 57.75f);
    EXPECT_EQ(goal_bars[4].first, 4);
    EXPECT_EQ(goal_bars[4].second, 5);
    EXPECT_FLOAT_EQ(goal_bars[3].radius, 0.09375f);
    EXPECT_FLOAT_EQ(goal_bars[11].radius, 0.0625f);
    expect_vec(rink_planes[1].point, 0, 0, 61);
    expect_vec(rink_corners[2].centre, 21.5f, 0, 52.5f);
    expect_vec(rink_corners[2].quadrant, 1, 0, 1);
}

TEST_F(Rink, PointContactFindsTheDeepestSurface)
{
    const float h = std::sqrt(0.5f);
    struct Case {
        Vec3 q;
        bool found;
        Vec3 n;
        float e;
    } cases[] = {
        {{15, -0.1f, 30}, true, {0, 1, 0}, 0.1f},                                // under the ice mid-rink
        {{15, 0.5f, 30}, false, {0, 0, 0}, 0},                                   // in the playing area
        {{1, 0.5f, 1}, true, {h, 0, h}, 7.5f * std::sqrt(2.0f) - 8.5f},          // beyond corner 0's arc
        {{15, -0.2f, -0.3f}, true, {0, 0, 1}, 0.3f},                             // deeper beyond the end board
        {{15, -0.4f, -0.3f}, true, {0, 1, 0}, 0.4f},                             // deeper under the ice
        {{30.5f, 0.5f, 30}, true, {-1, 0, 0}, 0.5f},                             // beyond the side board x = W
        {{29, 0.5f, 60}, true, {-h, 0, -h}, std::sqrt(2 * 7.5f * 7.5f) - 8.5f},  // corner 2
    };
    for (const auto &c : cases) {
        RinkContact r;
        ASSERT_EQ(rink_point_contact(c.q, r), c.found) << c.q.x << " " << c.q.y << " " << c.q.z;
        if (!c.found)
            continue;
        expect_vec(r.normal, c.n.x, c.n.y, c.n.z);
        EXPECT_NEAR(r.depth, c.e, 1e-5f);
        Vec3 back;
        vec3_add_scaled(back, c.q, c.n, c.e);
        expect_vec(r.point, back.x, back.y, back.z);
    }
}

TEST_F(Rink, SphereContactCorrectsTheCentre)
{
    RinkContact r;
    ASSERT_TRUE(rink_sphere_contact(Vec3{15, 0.05f, 30}, 0.1f, r));
    EXPECT_NEAR(r.depth, 0.05f, 1e-6f);
    expect_vec(r.point, 15, 0.1f, 30);
    EXPECT_FALSE(rink_sphere_contact(Vec3{15, 0.15f, 30}, 0.1f, r));
    // Near the corner's arc but inside it.
    ASSERT_TRUE(rink_sphere_contact(Vec3{2.6f, 0.5f, 2.6f}, 0.3f, r));
    EXPECT_NEAR(r.depth, std::sqrt(2 * 5.9f * 5.9f) + 0.3f - 8.5f, 1e-5f);
}

TEST_F(Rink, FloorCrossingOfASegment)
{
    RinkContact r;
    ASSERT_TRUE(rink_floor_crossing(Vec3{15, 1, 30}, Vec3{15, -0.5f, 31.5f}, r));
    expect_vec(r.point, 15, 0, 31);
    expect_vec(r.normal, 0, 1, 0);
    EXPECT_NEAR(r.depth, 0.5f, 1e-6f);
    EXPECT_FALSE(rink_floor_crossing(Vec3{15, 1, 30}, Vec3{15, 0.5f, 30}, r));       // b above the ice
    EXPECT_FALSE(rink_floor_crossing(Vec3{15, -0.1f, 30}, Vec3{15, -0.5f, 30}, r));  // a below it
    EXPECT_FALSE(rink_floor_crossing(Vec3{15, 0, 30}, Vec3{16, 0, 30}, r));          // along the ice
}

TEST_F(Rink, SweepAgainstARoundBar)
{
    const Vec3 a{10, 0, 10}, b{10, 2, 10};
    SweepHit s;
    // Head-on toward the axis: hits at the cylinder's surface.
    ASSERT_TRUE(sweep_point_cylinder(Vec3{10, 1, 12}, Vec3{10, 1, 9}, a, b, 0.5f, s));
    EXPECT_NEAR(s.fraction, 0.5f, 1e-6f);
    expect_vec(s.point, 10, 1, 10.5f);
    expect_vec(s.normal, 0, 0, 1);
    struct Miss {
        Vec3 p0, p1;
    } misses[] = {
        {{10, 1, 10.2f}, {10, 1, 8}},      // starts inside the cylinder
        {{10.2f, 0, 12}, {10.2f, 2, 12}},  // parallel to the axis
        {{11, 1, 12}, {11, 1, 8}},         // passes by
        {{10, 1, 12}, {10, 1, 11}},        // stops short
        {{10, 1, 8}, {10, 1, 6}},          // moving away
        {{10, 2.5f, 12}, {10, 2.5f, 8}},   // beyond the bar's end: no end caps
    };
    for (const Miss &m : misses)
        EXPECT_FALSE(sweep_point_cylinder(m.p0, m.p1, a, b, 0.5f, s));
}

TEST_F(Rink, GoalBarSweepTakesTheEarliestBar)
{
    // A puck-sized sphere thrown from inside goal 0 up through the crossbar
    // height toward the post 0 side finds the post before the far bars.
    SweepHit s;
    ASSERT_TRUE(goal_bars_sweep(Vec3{15, 0.5f, 4}, Vec3{17, 0.5f, 4}, 0.125f, s));
    EXPECT_NEAR(s.point.x, 16.2f - 0.09375f - 0.125f, 1e-5f);
    expect_vec(s.normal, -1, 0, 0);
    EXPECT_FALSE(goal_bars_sweep(Vec3{15, 0.5f, 10}, Vec3{15, 0.5f, 9}, 0.125f, s));
}

}  // namespace
