/*
 * Steps small hand-built worlds and checks what a step leaves behind: body positions and
 * velocities, goal reports and the bond count. Each test starts from a cleared world and keeps the
 * index create_body returns, to read the body back from bodies afterwards. All but the last go
 * through world_step; that one calls solve alone to check a single solver pass against a closed
 * formula.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/host_role.h"
#include "sim/physics/bonds.h"
#include "sim/physics/physics_constants.h"
#include "sim/physics/world_step.h"
#include "sim/rules/world_tick.h"
#include "tests/physics_world.h"

namespace {

class WorldStep : public ::testing::Test {
protected:
    void SetUp() override { clear_physics_world(); }
};

TEST_F(WorldStep, APuckAloneFallsAndSettlesOnTheIceWithoutBonds)
{
    int p = create_body(BODY_PUCK, Vec3{15, 1.125f, 30.5f}, 0);
    for (int t = 0; t < 600; t++) {
        world_step(host_rules_side());
        // Contact with the ice must not show up as a bond; the assert ends the test at the first
        // tick that leaves one.
        ASSERT_EQ(bond_count, 0) << "tick " << t;
    }
    const Body &b = bodies[p];
    // Resting: its lower rim a few millimetres into the ice, from tick to tick.
    EXPECT_NEAR(b.position.y, puck_half_thickness, 0.006f);
    // The height after 600 ticks is the baseline: one more step may move it by 1e-6 at most, far
    // tighter than the 0.006 allowed around the resting height.
    const float y = b.position.y;
    world_step(host_rules_side());
    EXPECT_NEAR(b.position.y, y, 1e-6f);
    EXPECT_NEAR(b.position.x, 15.0f, 1e-4f);
    EXPECT_NEAR(b.position.z, 30.5f, 1e-4f);
    EXPECT_GT(b.orientation.row[1].y, 0.9999f);
}

TEST_F(WorldStep, ASlidingPuckSlowsByDragAndStaysOnTheIce)
{
    int p = create_body(BODY_PUCK, Vec3{15, puck_half_thickness, 20}, 0);
    // Velocity is in metres per tick: without drag, 100 ticks would carry the puck 20 m, from z 20
    // to 40.
    bodies[p].velocity = Vec3{0, 0, 0.2f};
    for (int t = 0; t < 100; t++)
        world_step(host_rules_side());
    const Body &b = bodies[p];
    EXPECT_GT(b.position.z, 25.0f);
    EXPECT_LT(b.velocity.z, 0.2f);
    EXPECT_NEAR(b.position.y, puck_half_thickness, 0.006f);
}

TEST_F(WorldStep, APuckShotIntoGoalZeroIsReportedOnceAndCaughtByTheNet)
{
    int p = create_body(BODY_PUCK, Vec3{15, 0.6f, 8}, 0);
    bodies[p].velocity = Vec3{0, 0, -0.2f};
    // Keeps the smallest z reached, so a rebound out of the net can't hide how deep the puck went.
    float deepest = 8;
    for (int t = 0; t < 300; t++) {
        world_step(host_rules_side());
        deepest = std::fmin(deepest, bodies[p].position.z);
    }
    EXPECT_EQ(goal_reports[0], 1);
    EXPECT_EQ(goal_reports[1], 0);
    // The back of the net (3 to 3.25) gives a little and stops it.
    EXPECT_LT(deepest, 3.25f);
    EXPECT_GT(deepest, 2.75f);
}

TEST_F(WorldStep, ContactsAreCutOffAndRetiredJointsAgedOut)
{
    make_segment(0, SEG_HAND1, Vec3{15, 1, 30}, 0.5f);
    make_segment(0, SEG_HAND2, Vec3{15, 1, 30.4f}, 0.5f);
    int s = create_body(BODY_STICK, Vec3{15, 1, 30.5f}, 0);
    bodies[s].ownerSkeleton = 0;
    create_body(BODY_PUCK, Vec3{15, 0.5f, 20}, 0);
    // Of the three joints only the middle one, with lifetime 0, goes in the first step; the second
    // step must leave the two permanent ones.
    for (int lifetime : {BOND_PERMANENT, 0, BOND_PERMANENT}) {
        Bond &j = bonds[bond_add()];
        j.kind = BOND_BALL_JOINT;
        j.lifetime = lifetime;
        j.skeleton = 0;
        j.segment = SEG_HAND1;
        j.other = SEG_HAND2;
    }
    world_step(host_rules_side());
    EXPECT_EQ(bond_count, 2);
    EXPECT_EQ(bond_count_at_step_start, 3);
    world_step(host_rules_side());
    EXPECT_EQ(bond_count, 2);
}

TEST_F(WorldStep, PuckMeetsTheIceOnlyInTheFirstIteration)
{
    int p = create_body(BODY_PUCK, Vec3{15, puck_half_thickness - 0.01f, 30}, 0);
    bond_count_at_step_start = 0;
    solve();
    // Iteration 0 moves the puck down by g/32 and then pushes each of the 16
    // lower rim points once; the remaining iterations only add gravity.
    const float depth = 0.01f + gravity_per_iteration / 32;
    // The 16 points together give depth / 8 + g / 4, so the initial 0.01 of depth alone adds
    // 0.00125; the 32 iterations of gravity are then taken off.
    const float push = 16 * (depth / 128 + gravity_per_iteration / 64);
    EXPECT_NEAR(bodies[p].velocity.y, push - 32 * gravity_per_iteration, 1e-6f);
}

}  // namespace
