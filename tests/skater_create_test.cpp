/*
 * Checks how skaters are built, posed and removed in the physics world. create_skeleton places the
 * segments around a waist position and ties them with pairs of bonds; create_skater does the same
 * and adds a stick, linking both to a player slot if one is given. The later tests change a
 * skeleton by hand and call network_angles or leg_posture, which leave their results in the
 * skeleton's segments.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/empty_world.h"
#include "sim/physics/bonds.h"
#include "sim/physics/rigid_body.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"

namespace {

// Emptying the world before each test is what makes fixed indexes valid: the first skeleton is 0,
// its stick is bodies[0] and its bonds start at bonds[0].
class SkaterCreateTest : public ::testing::Test {
protected:
    void SetUp() override { empty_world(); }
};

TEST_F(SkaterCreateTest, RestPoseFollowsTheOrientation)
{
    Mat3 m;
    mat3_identity(m);
    // Two turns about different axes, the second about the row 0 already turned by the first, give
    // a matrix with no symmetry to hide a swapped row or a wrong order of turns.
    mat3_rotate_about_axis(m, m.row[1], 0.7f);
    mat3_rotate_about_axis(m, m.row[0], 0.2f);
    const Vec3 at{10, 1.25f, 20};
    const int s = create_skeleton(at, m);
    ASSERT_EQ(s, 0);
    const Skeleton &sk = skeletons[s];
    EXPECT_EQ(sk.slot, -1);
    EXPECT_EQ(sk.lifetime, 65535);
    EXPECT_EQ(sk.stanceHeight, 1.5f);
    EXPECT_EQ(vec3_distance(sk.segments[SEG_WAIST].position, at), 0.0f);
    // Head 0.75 above the waist along the skater's up; feet 1.0 below.
    struct Case {
        int segment;
        Vec3 local;
    };
    const Case cases[] = {{SEG_HEAD, {0, 0.75f, 0}},
                          {SEG_FOOT1, {-0.125f, -1.0f, 0}},
                          {SEG_FOOT2, {0.125f, -1.0f, 0}},
                          {SEG_HAND1, {-0.1875f, -0.4375f, 0}},
                          {SEG_HAND2, {0.1875f, -0.4375f, 0}}};
    for (const Case &c : cases) {
        Vec3 expected;
        // The offsets are in the skater's own frame, so they are turned by m first and moved to
        // the waist position after; the other order would turn the position as well.
        mat3_transform(expected, c.local, m);
        vec3_add(expected, expected, at);
        EXPECT_LT(vec3_distance(sk.segments[c.segment].position, expected), 1e-5f) << c.segment;
    }
    const float radii[SEGMENTS_PER_SKELETON] = {0.125f,  0.3125f, 0.125f,  0.125f,  0.0625f, 0.0625f, 0.125f, 0.0625f,
                                                0.0625f, 0.125f,  0.0625f, 0.0625f, 0.125f,  0.0625f, 0.0625f};
    for (int i = 0; i < SEGMENTS_PER_SKELETON; i++) {
        EXPECT_EQ(sk.segments[i].radius, radii[i]);
        EXPECT_EQ(sk.segments[i].mass, segment_templates[i].mass);
        EXPECT_EQ(sk.segments[i].orientation.row[2].x, m.row[2].x);
        // Joint targets do not take the skater's orientation: m is tilted by 0.2, yet the up row
        // of each target still has exactly 1 in y.
        EXPECT_EQ(sk.segments[i].jointTarget.row[1].y, 1.0f);
    }
}

TEST_F(SkaterCreateTest, JointsComeInPairsInTheirOrder)
{
    Mat3 m;
    mat3_identity(m);
    const int s = create_skeleton(Vec3{15, 1.25f, 30}, m);
    ASSERT_EQ(bond_count, 28);
    // Parent first, then child. Each segment from 1 to 14 is a child exactly once, so the 15
    // segments form a single tree rooted at segment 0, and 14 joints of two bonds give the 28
    // above.
    const int joints[14][2] = {{0, 1},   {1, 2}, {0, 9}, {9, 10}, {10, 11}, {0, 12}, {12, 13},
                               {13, 14}, {1, 3}, {3, 4}, {4, 5},  {1, 6},   {6, 7},  {7, 8}};
    for (int j = 0; j < 14; j++) {
        // The bonds of joint j are neighbours, the ball bond at 2 * j and the angular one right
        // after it, so joint 3 owns bonds 6 and 7.
        const Bond &ball = bonds[2 * j];
        const Bond &angular = bonds[2 * j + 1];
        const int p = joints[j][0], c = joints[j][1];
        SCOPED_TRACE(j);
        EXPECT_EQ(ball.kind, 4);
        EXPECT_EQ(angular.kind, 10);
        for (const Bond *b : {&ball, &angular}) {
            EXPECT_EQ(b->lifetime, 65536);
            EXPECT_EQ(b->iterationMask, 0);
            EXPECT_EQ(b->skeleton, s);
            EXPECT_EQ(b->segment, p);
            EXPECT_EQ(b->other, c);
        }
        // The two anchors meet at the joint in the rest pose.
        const Segment &sp = skeletons[s].segments[p];
        const Segment &sc = skeletons[s].segments[c];
        Vec3 a, b;
        // The anchors can be added without turning them because the skeleton was created with the
        // identity orientation.
        vec3_add(a, sp.position, ball.anchorA);
        vec3_add(b, sc.position, ball.anchorB);
        EXPECT_LT(vec3_distance(a, b), 1e-6f);
        // Children 3 to 8 are the two chains hanging from segment 1, and their angular bonds are
        // twice as stiff as the rest.
        EXPECT_EQ(angular.stiffness, (c >= 3 && c <= 8) ? 0.0625f : 0.03125f);
        EXPECT_EQ(angular.damping, 0.25f);
    }
}

TEST_F(SkaterCreateTest, SkaterHoldsATurnedStickLinkedToItsSlot)
{
    // The slot is filled in before the skater is created, because the skeleton takes its team from
    // there.
    player_slots[4].inUse = 1;
    player_slots[4].team = 1;
    Mat3 m;
    mat3_identity(m);
    const int s = create_skater(4, Vec3{15, 1.25f, 30}, m);
    ASSERT_GE(s, 0);
    EXPECT_EQ(player_slots[4].skeleton, s);
    EXPECT_EQ(skeletons[s].slot, 4);
    EXPECT_EQ(skeletons[s].team, 1);
    const Body &stick = bodies[0];
    ASSERT_TRUE(stick.inUse);
    EXPECT_EQ(stick.kind, BODY_STICK);
    EXPECT_EQ(stick.ownerSkeleton, s);
    EXPECT_EQ(stick.ownerSlot, 4);
    EXPECT_LT(vec3_distance(stick.position, Vec3{15.25f, 1.25f, 30}), 1e-6f);
    // Turned a quarter about its up axis (z to -x), then tilted an eighth
    // about its new x axis.
    const float c = std::sqrt(0.5f);
    // The quarter turn brings row 0 onto z and row 2 onto -x. Tilting about row 0 leaves that row
    // alone and shares row 2 equally between -x and y, about 0.7071 each. The sign of the y part
    // is left open.
    EXPECT_NEAR(stick.orientation.row[0].z, 1, 1e-5);
    EXPECT_NEAR(stick.orientation.row[2].x, -c, 1e-5);
    EXPECT_NEAR(std::fabs(stick.orientation.row[2].y), c, 1e-5);
}

TEST_F(SkaterCreateTest, RemovalRetiresJointsAndStick)
{
    Mat3 m;
    mat3_identity(m);
    // Slot -1 makes a skater that belongs to no player.
    const int a = create_skater(-1, Vec3{10, 1.25f, 30}, m);
    const int b = create_skater(-1, Vec3{20, 1.25f, 30}, m);
    remove_skeleton(a);
    remove_skeleton(a);  // already free: ignored
    remove_skeleton(-1);
    // 64 is one past the last valid index, as -1 is one before the first; both must be ignored.
    remove_skeleton(64);
    EXPECT_FALSE(skeletons[a].inUse);
    EXPECT_FALSE(bodies[0].inUse);
    EXPECT_TRUE(bodies[1].inUse);
    // Two skaters have 56 bonds between them. After the ageing pass the 28 of the removed one must
    // be gone, and those left must all belong to b.
    bonds_age();
    ASSERT_EQ(bond_count, 28);
    for (int i = 0; i < bond_count; i++)
        EXPECT_EQ(bonds[i].skeleton, b);
}

TEST_F(SkaterCreateTest, SixtyFourSkeletonsFitAndNoMore)
{
    Mat3 m;
    mat3_identity(m);
    for (int i = 0; i < MAX_SKELETONS; i++)
        ASSERT_EQ(create_skeleton(Vec3{15, 1.25f, 30}, m), i);
    EXPECT_EQ(create_skeleton(Vec3{15, 1.25f, 30}, m), -1);
    EXPECT_EQ(create_skater(-1, Vec3{15, 1.25f, 30}, m), -1);
    // The two refused creations must leave no bonds behind, so the total stays at 64 * 28 = 1792.
    EXPECT_EQ(bond_count, 64 * 28);
    // With the table full, 17 becomes the one free index, so the search has a single right answer.
    remove_skeleton(17);
    EXPECT_EQ(find_free_skeleton(), 17);
}

TEST_F(SkaterCreateTest, NetworkAnglesNameEachSingleAxisTurn)
{
    Mat3 m;
    mat3_identity(m);
    const int s = create_skeleton(Vec3{15, 1.25f, 30}, m);
    network_angles(s);
    // Starts at 1 because segment 0 is the root of the joints and has no parent to be measured
    // against. In the rest pose the segments are aligned, so the angles are exactly zero.
    for (int i = 1; i < SEGMENTS_PER_SKELETON; i++)
        for (float a : skeletons[s].segments[i].netAngles)
            EXPECT_EQ(a, 0.0f);
    // The chest turned by 0.3 about one of the waist's axes at a time.
    for (int axis = 0; axis < 3; axis++) {
        Mat3 &q = skeletons[s].segments[SEG_CHEST].orientation;
        // Reset each time so that the turns do not add up; with the waist still at identity, the
        // chest's turn is the whole difference between them.
        mat3_identity(q);
        mat3_rotate_about_axis(q, q.row[axis], 0.3f);
        network_angles(s);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(skeletons[s].segments[SEG_CHEST].netAngles[k], k == axis ? 0.3f : 0.0f, 1e-5);
    }
}

TEST_F(SkaterCreateTest, LegsReachUnderTheBodyAndToeTurnTurnsTheInsideFoot)
{
    Mat3 m;
    mat3_identity(m);
    const int s = create_skeleton(Vec3{15, 1.25f, 30}, m);
    Skeleton &sk = skeletons[s];
    // Lower than the 1.5 a new skeleton has.
    sk.stanceHeight = 1.0f;
    leg_posture(s);
    // Standing straight: the thighs splay out (side 1 toward -x), knees bend forward.
    const Mat3 thigh1 = sk.segments[SEG_THIGH1].jointTarget;
    const Mat3 thigh2 = sk.segments[SEG_THIGH2].jointTarget;
    EXPECT_LT(-thigh1.row[1].x, 0.0f);  // the thigh runs along -row 1
    EXPECT_GT(-thigh2.row[1].x, 0.0f);
    EXPECT_LT(-thigh1.row[1].z, 0.0f);  // knee ahead (-z)
    // Copies, not references, because the second leg_posture call writes new targets into the same
    // segments.
    const Mat3 foot_before = sk.segments[SEG_FOOT1].jointTarget;
    const Mat3 other_before = sk.segments[SEG_FOOT2].jointTarget;
    // Turning right with the toe-turn bit: only the inside foot (leg 0 for a
    // positive turn) turns further about the waist's up axis.
    sk.turnSmoothed = 0.5f;
    sk.command.buttons = BUTTON_TOE_TURN;
    leg_posture(s);
    // A turn about the up axis shows in the x part of row 2, while row 1 would hardly move. The
    // other foot is held to 1e-6, so the turn must not leak across to it.
    EXPECT_GT(std::fabs(sk.segments[SEG_FOOT1].jointTarget.row[2].x - foot_before.row[2].x), 0.1f);
    EXPECT_NEAR(sk.segments[SEG_FOOT2].jointTarget.row[2].x, other_before.row[2].x, 1e-6);
}

}  // namespace
