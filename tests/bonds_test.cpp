/*
 * Bonds are contacts and joints that the physics solver satisfies by nudging the velocities of the
 * members they tie together. Most tests set up one or two bodies with one bond, call bond_apply
 * and compare the accumulated changes with values worked out by hand. Joints need bonds_prepare
 * first, which computes the mass shares and angle errors. Other tests run many ticks to see errors
 * shrink, or check how bonds age and which solver iterations they act in.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/physics/bonds.h"
#include "sim/physics/physics_constants.h"
#include "sim/physics/world_step.h"
#include "tests/physics_world.h"

namespace {

void expect_vec(const Vec3 &v, float x, float y, float z, float tol = 1e-6f) { expect_vec_near(v, x, y, z, tol); }

class Bonds : public PhysicsWorldTest {
protected:
    // Adds a contact on skeleton 0 with stiffness and damping of 1/16. Fields not set here, such
    // as the arm and the other member, keep what bond_add left, so tests set those they depend on.
    Bond &contact(int kind, int segment, const Vec3 &normal, float depth)
    {
        Bond &b = bonds[bond_add()];
        b.kind = kind;
        b.skeleton = 0;
        b.segment = segment;
        b.normal = normal;
        b.depth = depth;
        b.stiffness = 1.0f / 16;
        b.damping = 1.0f / 16;
        b.friction = 1.0f;
        return b;
    }

    // A permanent joint of that kind between segments 0 and 1 of skeleton 0.
    Bond &joint(int kind)
    {
        Bond &j = bonds[bond_add()];
        j.kind = kind;
        j.lifetime = BOND_PERMANENT;
        j.skeleton = 0;
        j.segment = 0;
        j.other = 1;
        return j;
    }
};

TEST(FrictionClamp, LimitsTheTangentialPartToTheCone)
{
    const Vec3 up{0, 1, 0};
    struct Case {
        Vec3 d;
        float mu;
        Vec3 out;
    } cases[] = {
        {{1, 1, 0}, 0.0f, {0, 1, 0}},              // no friction: normal part only
        {{1.0f / 131072, 1, 0}, 5.0f, {0, 1, 0}},  // tangent of 2^-17 is dropped
        {{1, 1, 0}, 0.5f, {0.5f, 1, 0}},           // clamped to |N| * mu
        {{0.3f, 1, 0.4f}, 1.0f, {0.3f, 1, 0.4f}},  // inside the cone: unchanged
        {{3, 2, 4}, 0.5f, {0.6f, 2, 0.8f}},        // direction kept, length 1
    };
    // In the last case the normal part is 2 and mu 0.5, so the tangent may be 1 long. (3, 0, 4)
    // has length 5 and is scaled to (0.6, 0, 0.8).
    for (const Case &c : cases) {
        Vec3 d = c.d;
        friction_clamp(d, up, c.mu);
        expect_vec(d, c.out.x, c.out.y, c.out.z);
    }
}

TEST_F(Bonds, RinkContactPushesOnlyWhileNotSeparating)
{
    Segment &s = make_segment(0, 0, Vec3{15, 0.5f, 30}, 1);
    contact(3, 0, Vec3{0, 1, 0}, 0.1f);
    bond_apply(0);
    // At rest only the depth counts: 0.1 times the stiffness of 1/16.
    expect_vec(s.velocityChange, 0, 0.1f / 16, 0);
    expect_vec(s.angularMomentumChange, 0, 0, 0);

    vec3_zero(s.velocityChange);
    // Moving away at 0.2, the damping share 0.2/16 exceeds the push of 0.1/16. The contact must
    // then do nothing, not pull the segment back.
    s.velocity = Vec3{0, 0.2f, 0};
    bond_apply(0);
    expect_vec(s.velocityChange, 0, 0, 0);
}

TEST_F(Bonds, RinkContactAtAnArmTurnsTheSegmentByDCrossR)
{
    Segment &s = make_segment(0, 0, Vec3{15, 0.5f, 30}, 1);
    Bond &b = contact(3, 0, Vec3{0, 1, 0}, 0.1f);
    // Without damping the correction comes from the depth alone, which keeps the expected turn
    // simple.
    b.damping = 0;
    b.arm = Vec3{1, 0, 0};
    bond_apply(0);
    // d = (0, 0.1/16, 0) at arm (1, 0, 0): d x r = (0, 0, -0.1/16).
    expect_vec(s.angularMomentumChange, 0, 0, -0.1f / 16);
}

TEST_F(Bonds, SkateContactIsFreeAlongTheBladeAndCapsItsSideGrip)
{
    Segment &s = make_segment(0, 0, Vec3{15, 0.5f, 30}, 1);
    Bond &b = contact(1, 0, Vec3{0, 1, 0}, 0.1f);
    b.bladeAxis = Vec3{0, 0, 1};
    s.velocity = Vec3{0, 0, 0.5f};  // sliding along the blade
    bond_apply(0);
    // The speed of 0.5 along the blade leaves no trace; just the push out of the ice, 0.1/16,
    // remains.
    expect_vec(s.velocityChange, 0, 0.1f / 16, 0);

    vec3_zero(s.velocityChange);
    vec3_zero(s.angularMomentumChange);
    s.velocity = Vec3{0.5f, 0, 0};  // sliding sideways: grip capped at 1/7200
    bond_apply(0);
    expect_vec(s.velocityChange, -1.0f / 7200, 0.1f / 16, 0);
}

TEST_F(Bonds, BallJointSharesCorrectionsByTheOtherMembersMass)
{
    Segment &a = make_segment(0, 0, Vec3{15, 1, 30}, 1);
    Segment &b = make_segment(0, 1, Vec3{15, 1, 30.5f}, 3);
    joint(BOND_BALL_JOINT);
    // Each share is the other member's part of the total mass: 3 / (1 + 3) for the first and 1 /
    // (1 + 3) for the second. The lighter one moves more and total momentum is kept.
    bonds_prepare();
    EXPECT_FLOAT_EQ(bond_scratch[0].shareFirst, 0.75f);
    EXPECT_FLOAT_EQ(bond_scratch[0].shareSecond, 0.25f);
    bond_apply(0);
    // D = (pA - pB) / 16 = (0, 0, -0.5/16): the light member takes 3/4 of -D, the heavy one 1/4 of D.
    expect_vec(a.velocityChange, 0, 0, 0.75f * 0.5f / 16);
    expect_vec(b.velocityChange, 0, 0, -0.25f * 0.5f / 16);
}

// A ball joint with anchors off the centres closes its gap over time only when
// the rules for point velocity, impulse turning and orientation integration
// share one rotation sense.
TEST_F(Bonds, BallJointClosesAnOffCentreGap)
{
    make_segment(0, 0, Vec3{15, 1, 30}, 1);
    make_segment(0, 1, Vec3{15.3f, 1.6f, 30.1f}, 1);
    Bond &j = joint(BOND_BALL_JOINT);
    j.anchorA = Vec3{0, 0.25f, 0};
    j.anchorB = Vec3{0, -0.25f, 0};
    // Distance between the two anchors in the world: each is turned by its segment's orientation,
    // then moved to its position. With both segments unrotated it starts at the length of (-0.3,
    // -0.1, -0.1), about 0.33.
    auto gap = [&] {
        Vec3 a, b, d;
        const Segment &sa = skeletons[0].segments[0], &sb = skeletons[0].segments[1];
        mat3_transform(a, j.anchorA, sa.orientation);
        vec3_add(a, a, sa.position);
        mat3_transform(b, j.anchorB, sb.orientation);
        vec3_add(b, b, sb.position);
        vec3_sub(d, a, b);
        return vec3_length(d);
    };
    const float start = gap();
    // One tick moves and turns both segments with the velocities they have, prepares the joint for
    // the new poses, then runs 32 rounds of corrections.
    for (int tick = 0; tick < 60; tick++) {
        for (int s = 0; s < 2; s++) {
            Segment &g = skeletons[0].segments[s];
            vec3_add(g.position, g.position, g.velocity);
            angular_velocity_from_momentum(g);
            float w = vec3_length(g.angularVelocity);
            // A spin close to zero has no usable axis, and dividing by its length would blow up.
            if (w > tiny_length) {
                Vec3 axis;
                vec3_scale(axis, g.angularVelocity, 1.0f / w);
                mat3_rotate_about_axis(g.orientation, axis, w);
            }
        }
        // Must follow the movement: the joint's errors depend on the poses and would otherwise be
        // those of the previous tick.
        bonds_prepare();
        for (int it = 0; it < 32; it++) {
            for (int s = 0; s < 2; s++) {
                // The changes are cleared before and applied after each bond_apply, so every round
                // starts from the velocities the last one left and no correction is added twice.
                vec3_zero(skeletons[0].segments[s].velocityChange);
                vec3_zero(skeletons[0].segments[s].angularMomentumChange);
            }
            bond_apply(0);
            for (int s = 0; s < 2; s++)
                apply_changes(skeletons[0].segments[s]);
        }
    }
    EXPECT_LT(gap(), start * 0.05f);
}

TEST_F(Bonds, AngularJointErrorAndCorrectionTurnTheSecondSegmentBack)
{
    Segment &a = make_segment(0, 0, Vec3{15, 1, 30}, 1);
    Segment &b = make_segment(0, 1, Vec3{15, 1.5f, 30}, 1);
    // Only the second segment is turned, by 0.3 about x, so that is the whole error expected on
    // axis 0, and the other axes stay at zero.
    mat3_rotate_about_axis(b.orientation, Vec3{1, 0, 0}, 0.3f);
    Bond &j = joint(BOND_ANGULAR_JOINT);
    j.stiffness = 1.0f / 16;
    j.damping = 1.0f / 4;
    bonds_prepare();
    EXPECT_NEAR(bond_scratch[0].angleError[0], 0.3f, 1e-5f);
    EXPECT_NEAR(bond_scratch[0].angleError[1], 0.0f, 1e-6f);
    EXPECT_NEAR(bond_scratch[0].angleError[2], 0.0f, 1e-6f);
    bond_apply(0);
    // D = (0.3/16, 0, 0); L = 2 * D * 1/2 / 1; A gains L/2, B loses L/2.
    expect_vec(a.angularMomentumChange, 0.3f / 32, 0, 0);
    expect_vec(b.angularMomentumChange, -0.3f / 32, 0, 0);
    EXPECT_EQ(a.velocityChange.x + a.velocityChange.y + a.velocityChange.z, 0.0f);

    // Integrated with the same rotation sense, the pair approaches its target.
    for (int tick = 0; tick < 40; tick++) {
        bonds_prepare();
        for (int it = 0; it < 32; it++) {
            vec3_zero(a.angularMomentumChange);
            vec3_zero(b.angularMomentumChange);
            bond_apply(0);
            // angular_velocity_from_momentum is not called in this loop, so the turning below
            // relies on apply_changes keeping angularVelocity up to date.
            apply_changes(a);
            apply_changes(b);
        }
        for (Segment *g : {&a, &b}) {
            float w = vec3_length(g->angularVelocity);
            if (w > tiny_length) {
                Vec3 axis;
                vec3_scale(axis, g->angularVelocity, 1.0f / w);
                mat3_rotate_about_axis(g->orientation, axis, w);
            }
        }
    }
    // The loop turns the segments after its last prepare, so the error has to be computed afresh.
    // It must have fallen from 0.3 to under a tenth of that.
    bonds_prepare();
    EXPECT_LT(std::fabs(bond_scratch[0].angleError[0]), 0.03f);
}

TEST_F(Bonds, GripCorrectionIsCappedAndSharedByMass)
{
    Segment &hand = make_segment(0, 5, Vec3{15, 1, 30}, 0.6f);
    int stick = create_body(BODY_STICK, Vec3{15, 1, 31}, 0);
    Bond &g = bonds[bond_add()];
    g.kind = BOND_GRIP;
    g.skeleton = 0;
    g.segment = 5;
    g.other = stick;
    g.stiffness = 0.125f;
    g.damping = 0.25f;
    // The uncapped pull would be 0.125, some 28 times the cap of 1/225, so the result shows the
    // cap and not the distance.
    bond_apply(0);
    // Gap (0, 0, -1) * 0.125 is capped to length 1/225; equal masses share half each.
    expect_vec(hand.velocityChange, 0, 0, 0.5f / 225);
    expect_vec(bodies[stick].velocityChange, 0, 0, -0.5f / 225);
}

TEST_F(Bonds, ContactBetweenSkatersAndWithThePuckIsLinear)
{
    Segment &a = make_segment(0, 0, Vec3{15, 1, 30}, 3);
    Segment &b = make_segment(1, 0, Vec3{15, 1, 30.2f}, 1);
    Bond &c = contact(7, 0, Vec3{0, 0, -1}, 0.16f);
    c.other = 1;
    c.otherSegment = 0;
    // The depth of 0.16 times the stiffness of 1/16 gives the 0.01 used below.
    bond_apply(0);
    // D = (0, 0, -0.01): A takes 1/4 of D, B 3/4 of -D; nothing turns.
    expect_vec(a.velocityChange, 0, 0, -0.0025f);
    expect_vec(b.velocityChange, 0, 0, 0.0075f);
    expect_vec(a.angularMomentumChange, 0, 0, 0);

    // Emptying the list puts the next contact at index 0, the one bond_apply(0) handles. The
    // segment's earlier change is cleared too, so only the puck's effect is measured.
    bond_count = 0;
    vec3_zero(a.velocityChange);
    int puck = create_body(BODY_PUCK, Vec3{15, 1, 30.2f}, 0);
    Bond &p = contact(8, 0, Vec3{0, 0, -1}, 0.16f);
    p.other = puck;
    bond_apply(0);
    // The puck weighs 0.16 against the segment's 3, so the segment takes about 5% of the
    // correction and the puck about 95%.
    const float sa = 0.16f / 3.16f, sb = 3.0f / 3.16f;
    expect_vec(a.velocityChange, 0, 0, -0.01f * sa);
    expect_vec(bodies[puck].velocityChange, 0, 0, 0.01f * sb);
}

TEST_F(Bonds, BodyFaceContactTurnsTheBodyAtTheContactPoint)
{
    Segment &a = make_segment(0, 0, Vec3{15, 1, 30}, 72);
    int machine = create_body(BODY_VENDING_MACHINE, Vec3{15, 1, 31}, 0);
    Bond &c = contact(9, 0, Vec3{0, 0, -1}, 0.16f);
    c.damping = 0;
    c.other = machine;
    // For this kind the arm is a point in the world, not an offset as in the rink contact. Less
    // the machine's centre (15, 1, 31) it gives (0.5, 0, -0.375).
    c.arm = Vec3{15.5f, 1, 30.625f};
    bond_apply(0);
    // D = (0, 0, -0.01), equal masses; the machine takes -D/2 at arm (0.5, 0, -0.375).
    expect_vec(a.velocityChange, 0, 0, -0.005f);
    expect_vec(a.angularMomentumChange, 0, 0, 0);
    expect_vec(bodies[machine].velocityChange, 0, 0, 0.005f);
    // (-D/2) x rB = (0, 0, 0.005) x (0.5, 0, -0.375) = (0, 0.0025, 0).
    expect_vec(bodies[machine].angularMomentumChange, 0, 0.0025f, 0);
}

TEST_F(Bonds, UnknownKindsAreIgnored)
{
    Segment &s = make_segment(0, 0, Vec3{15, 0.5f, 30}, 1);
    // None of these numbers matches a kind that acts, so bond_apply must return without touching
    // the segment, even for -1.
    for (int kind : {0, 2, 5, 11, -1})
        contact(kind, 0, Vec3{0, 1, 0}, 0.1f);
    for (int i = 0; i < bond_count; i++)
        bond_apply(i);
    expect_vec(s.velocityChange, 0, 0, 0);
}

TEST_F(Bonds, AgeingRemovesExpiredBondsAndRefillsTheHole)
{
    const int lifetimes[] = {65536, 0, 1};
    for (int l : lifetimes)
        bonds[bond_add()].lifetime = l;
    // Lifetimes of 0 and 1 run out in this pass. 65536 does not count down at all, and neither
    // does 70000 below.
    bonds_age();
    ASSERT_EQ(bond_count, 1);
    EXPECT_EQ(bonds[0].lifetime, 65536);

    bond_count = 0;
    const int more[] = {2, 70000, 1, 3};
    for (int l : more)
        bonds[bond_add()].lifetime = l;
    // 2 drops to 1, 70000 stays and 1 expires. The last bond, 3, moves into the free slot, which
    // must be looked at again; stepping past it would leave 3 instead of 2.
    bonds_age();
    ASSERT_EQ(bond_count, 3);
    EXPECT_EQ(bonds[0].lifetime, 1);
    EXPECT_EQ(bonds[1].lifetime, 70000);
    EXPECT_EQ(bonds[2].lifetime, 2);  // the former last bond, aged in the same pass
}

TEST_F(Bonds, IterationMaskSelectsTheIterationsABondActsIn)
{
    for (int mask : {0, 1, 3}) {
        clear_physics_world();
        Segment &s = make_segment(0, 0, Vec3{15, 5, 30}, 1);
        Bond &b = contact(3, 0, Vec3{0, 1, 0}, 0.32f);
        b.damping = 0;
        b.iterationMask = mask;
        // Marks the contact as added during this step, which is why the solver drops it when it
        // finishes.
        bond_count_at_step_start = 0;
        solve();
        int iterations = 0;
        // The bond count is already 0 here, so this relies on slot 0 still holding the contact's
        // mask.
        for (int j = 0; j < solver_iterations; j++)
            iterations += bond_takes_part(0, j) ? 1 : 0;
        // Each bit set in the mask halves the number of rounds: 32 for mask 0, 16 for 1 and 8 for
        // 3.
        EXPECT_EQ(iterations, 32 >> __builtin_popcount(mask));
        // A round adds 0.32/16 = 0.02, so the final speeds are 0.64, 0.32 and 0.16.
        EXPECT_NEAR(s.velocity.y, iterations * 0.02f, 1e-6f);
        EXPECT_EQ(bond_count, 0);  // the contact was cut off by the solver
    }
}

}  // namespace
