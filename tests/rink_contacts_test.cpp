/*
 * Checks what happens when pucks, sticks and vending machines meet the ice, the posts and the goal
 * lines. puck_update treats previousPosition to position as the path of the tick, applies drag,
 * reports goals and bounces, then stores the final position as the start of the next path. The
 * lower-level contact functions instead read the rebuilt vertices and gather their pushes in
 * velocityChange and angularMomentumChange, so body_rebuild_points must come first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/physics/physics_constants.h"
#include "tests/physics_world.h"

namespace {

void expect_vec(const Vec3 &v, float x, float y, float z, float tol = 1e-6f) { expect_vec_near(v, x, y, z, tol); }

class RinkContacts : public PhysicsWorldTest {
protected:
    int puck_at(const Vec3 &previous, const Vec3 &now, const Vec3 &velocity)
    {
        int p = create_body(BODY_PUCK, now, 0);
        // create_body sets previousPosition to the creation point, so the start of the path has to
        // be written afterwards.
        bodies[p].previousPosition = previous;
        bodies[p].velocity = velocity;
        return p;
    }
};

TEST_F(RinkContacts, AirDragTakesTheSquareOfTheSpeed)
{
    // The loss is the speed squared over 64: 0.64 / 64 = 0.01 and 0.0064 / 64 = 0.0001. The x to z
    // ratio of 0.6 / 0.8 = 0.75 must survive, as drag acts along the motion.
    struct Case {
        float speed, loss;
    } cases[] = {{0.8f, 0.01f}, {0.08f, 0.0001f}};
    for (const Case &c : cases) {
        clear_physics_world();
        int p = puck_at(Vec3{15, 0.04f, 30}, Vec3{15, 0.04f, 30}, Vec3{c.speed * 0.6f, 0, c.speed * 0.8f});
        puck_update(p);
        EXPECT_NEAR(vec3_length(bodies[p].velocity), c.speed - c.loss, 1e-7f);
        EXPECT_NEAR(bodies[p].velocity.x / bodies[p].velocity.z, 0.75f, 1e-6f);
    }
}

TEST_F(RinkContacts, GoalLineCrossingsBetweenThePosts)
{
    // A goal needs a start strictly in front of the line and an end on or behind it, between the
    // posts and under the crossbar. Goal 0 is entered toward smaller z, goal 1 toward larger z.
    struct Case {
        int goal;
        Vec3 before, after;
        int reports;
    } cases[] = {
        {0, {15, 0.04f, 4.1f}, {15, 0.04f, 3.9f}, 1},
        {0, {15, 0.04f, 4.1f}, {15, 0.04f, 4.0f}, 1},  // reaching the line counts
        {0, {15, 0.04f, 4.0f}, {15, 0.04f, 3.9f}, 0},  // already on the line
        {0, {16.3f, 0.04f, 4.1f}, {16.3f, 0.04f, 3.9f}, 0},
        {0, {16.2f, 0.04f, 4.1f}, {16.2f, 0.04f, 3.9f}, 0},  // exactly on a post's centre line
        {0, {15, 1.3f, 4.1f}, {15, 1.3f, 3.9f}, 0},          // over the crossbar
        {0, {15, 0.04f, 3.9f}, {15, 0.04f, 4.1f}, 0},        // coming out
        {1, {15, 0.04f, 56.9f}, {15, 0.04f, 57.1f}, 1},
        {1, {13.8f, 0.04f, 56.9f}, {13.8f, 0.04f, 57.1f}, 0},
        {1, {15, 0.04f, 57.1f}, {15, 0.04f, 56.9f}, 0},
    };
    for (const Case &c : cases) {
        // goal_reports keeps counting across updates, so without this reset a goal from an earlier
        // case would spoil the next.
        clear_physics_world();
        int p = puck_at(c.before, c.after, Vec3{0, 0, 0});
        puck_update(p);
        EXPECT_EQ(goal_reports[c.goal], c.reports) << c.before.x << " " << c.before.z << " -> " << c.after.z;
        EXPECT_EQ(goal_reports[1 - c.goal], 0);
        expect_vec(bodies[p].previousPosition, c.after.x, c.after.y, c.after.z);
    }
}

TEST_F(RinkContacts, AGoalIsReportedOnceOnTheTickOfTheCrossing)
{
    // Only position is set in the loop; puck_update carries previousPosition along. The step from
    // 4.1 to 3.9 crosses the line at 4, and later steps start behind it, so the count stays at 1.
    int p = puck_at(Vec3{15, 0.04f, 4.5f}, Vec3{15, 0.04f, 4.5f}, Vec3{0, 0, 0});
    const float path[] = {4.3f, 4.1f, 3.9f, 3.7f, 3.5f};
    const int expected[] = {0, 0, 1, 1, 1};
    for (int t = 0; t < 5; t++) {
        bodies[p].position.z = path[t];
        puck_update(p);
        EXPECT_EQ(goal_reports[0], expected[t]) << "tick " << t;
    }
}

TEST_F(RinkContacts, PuckBouncesOffAPost)
{
    goal_nets[0].nodeCount = goal_nets[1].nodeCount = 0;  // the bounce alone
    // The speed before drag that leaves 0.5 per tick after it.
    const float speed = 32.0f - std::sqrt(992.0f);
    // Drag takes v * v / 64, so v - v * v / 64 = 0.5 gives v = 32 - sqrt(992), about 0.504. The
    // post then returns an eighth of the remaining 0.5, which is 0.0625.
    int p = puck_at(Vec3{13.8f, 0.04f, 4.6f}, Vec3{13.8f, 0.04f, 4.1f}, Vec3{0, 0, -speed});
    puck_update(p);
    const Body &b = bodies[p];
    EXPECT_NEAR(b.velocity.z, 0.0625f, 1e-5f);
    // 1/64 m clear of the post's surface.
    EXPECT_NEAR(b.position.z - 4.0f - 0.09375f - puck_radius, 1.0f / 64, 1e-5f);
    EXPECT_EQ(goal_reports[0], 0);
    // The stored path start must be the position after the bounce, or the next tick would begin
    // its path inside the post.
    expect_vec(b.previousPosition, b.position.x, b.position.y, b.position.z, 0.0f);
}

TEST_F(RinkContacts, PuckRimMeetsTheIceOnlyWhereItPenetrates)
{
    int p = create_body(BODY_PUCK, Vec3{15, puck_half_thickness - 0.01f, 30}, 0);
    body_rebuild_points(p);
    // Each submerged point adds its depth over 128 to the upward change. The ring is symmetric, so
    // the turning effects of its 16 pushes cancel.
    puck_rink_contacts(p);
    // The 16 points of the lower ring are 0.01 under the ice; the rest are above it.
    EXPECT_NEAR(bodies[p].velocityChange.y, 16 * 0.01f / 128, 1e-7f);
    EXPECT_NEAR(bodies[p].velocityChange.x, 0, 1e-8f);
    expect_vec(bodies[p].angularMomentumChange, 0, 0, 0, 1e-8f);
}

TEST_F(RinkContacts, StickShaftAndBladeAreCappedRinkContacts)
{
    int s = create_body(BODY_STICK, Vec3{15, 0.5f, 30}, 0);
    // Sink the blade centre 0.1 below the ice.
    bodies[s].position.y = -0.1f - stick_blade_centre.y;
    body_rebuild_points(s);
    ASSERT_LT(bodies[s].vertices[stick_blade_vertex].y, 0.0f);
    stick_rink_contacts(s);
    // The blade centre alone pushes 0.1 / 64 = 0.0016, below the cap of 1/225 = 0.0044. Other
    // stick contacts may add to it, so the test checks a range, with five capped pushes as its
    // upper end.
    const float blade_push = std::fmin(-bodies[s].vertices[stick_blade_vertex].y / 64, 1.0f / 225);
    EXPECT_GT(bodies[s].velocityChange.y, 0.0f);
    EXPECT_LE(bodies[s].velocityChange.y, 5 * (1.0f / 225) + 1e-7f);
    EXPECT_GE(bodies[s].velocityChange.y, blade_push - 1e-7f);
}

TEST_F(RinkContacts, VendingMachineStandsOnTheIce)
{
    create_body(BODY_PUCK, Vec3{15, 0.04125f, 30}, 0);
    // The bottom face starts at 1.625 - 0.9375 = 0.6875 above the ice, so the machine must first
    // drop and settle. The puck is there as the target of its drift.
    int m = create_body(BODY_VENDING_MACHINE, Vec3{15, 1.625f, 10.5f}, 0);
    for (int t = 0; t < 600; t++)
        vending_machine_update(m);
    const Body &b = bodies[m];
    // Its bottom face rests near the ice, it stays upright and creeps toward the puck.
    EXPECT_NEAR(b.position.y - 0.9375f, 0.0f, 0.05f);
    // This is the cosine of the tilt; 0.99 allows about 8 degrees.
    EXPECT_GT(b.orientation.row[1].y, 0.99f);
    EXPECT_GT(b.position.z, 10.5f);
}

TEST_F(RinkContacts, BodyPassGripsSticksAndUpdatesPucks)
{
    make_segment(0, SEG_HAND1, Vec3{15, 1, 30}, 1);
    int p = create_body(BODY_PUCK, Vec3{15, 0.04f, 20}, 0);
    bodies[p].velocity = Vec3{0, 0, 0.8f};
    int s = create_body(BODY_STICK, Vec3{15, 1, 30.5f}, 0);
    bodies[s].ownerSkeleton = 0;
    // One pass must do both jobs: bond the owned stick with its four grips and slow the puck by
    // 0.64 / 64 = 0.01.
    bodies_update();
    EXPECT_EQ(bond_count, 4);
    EXPECT_NEAR(bodies[p].velocity.z, 0.79f, 1e-6f);
}

}  // namespace
