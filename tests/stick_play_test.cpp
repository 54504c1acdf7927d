#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/math_constants.h"
#include "sim/skater/skater.h"
#include "sim/skater/stick_play.h"
#include "sim/physics/world.h"

namespace {

constexpr int kSkeleton = 2;

class StickPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        build_skater_templates();
        build_stick_shape();
        std::memset(skeletons, 0, sizeof skeletons);
        Skeleton &sk = skeletons[kSkeleton];
        sk.inUse = 1;
        for (Segment &seg : sk.segments) {
            mat3_identity(seg.orientation);
            mat3_identity(seg.jointTarget);
        }
        sk.segments[SEG_WAIST].position = Vec3{15, 1, 30};
        sk.segments[SEG_CHEST].position = Vec3{15, 1.375f, 30};
    }
    Skeleton &sk() { return skeletons[kSkeleton]; }
};

TEST_F(StickPlayTest, AimRateChangesByAtMostTheStepPerTick)
{
    sk().command.stickYaw = HALF_PI;
    sk().command.stickPitch = -0.9817477f;
    float rate[2] = {0, 0};
    float largest = 0;
    for (int i = 0; i < 300; i++) {
        stick_filters(kSkeleton);
        const float dy = sk().stickAimRate[0] - rate[0];
        const float dp = sk().stickAimRate[1] - rate[1];
        const float change = std::sqrt(dy * dy + dp * dp);
        largest = std::fmax(largest, change);
        EXPECT_LE(change, STICK_AIM_RATE_STEP * 1.0001f) << i;
        rate[0] = sk().stickAimRate[0];
        rate[1] = sk().stickAimRate[1];
    }
    EXPECT_NEAR(largest, STICK_AIM_RATE_STEP, 1e-6);
    EXPECT_NEAR(sk().stickAim[0], HALF_PI, 1e-3);
    EXPECT_NEAR(sk().stickAim[1], -0.9817477f, 1e-3);
}

TEST_F(StickPlayTest, TwistFollowsAtMostAnEighthPerTick)
{
    sk().command.stickTwist = 1;
    const float expected[] = {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1, 1};
    for (float e : expected) {
        stick_filters(kSkeleton);
        EXPECT_FLOAT_EQ(sk().stickTwistSmoothed, e);
    }
}

TEST_F(StickPlayTest, BladeTargetNeverBelowLimitUnderWaist)
{
    // Crouched, leaning forward and blade pressed down as far as it goes.
    mat3_rotate_about_axis(sk().segments[SEG_WAIST].orientation, Vec3{1, 0, 0}, -0.6f);
    for (float pitch : {-0.9817477f, 0.0f, 0.3926991f}) {
        for (float yaw : {-HALF_PI, 0.0f, HALF_PI}) {
            sk().stickAim[0] = yaw;
            sk().stickAim[1] = pitch;
            const StickTarget t = stick_target(kSkeleton);
            Vec3 rel;
            vec3_sub(rel, t.bladeTarget, sk().segments[SEG_WAIST].position);
            EXPECT_GE(vec3_dot(rel, sk().segments[SEG_WAIST].orientation.row[1]), -0.75f - 1e-5f);
        }
    }
}

TEST_F(StickPlayTest, BladeTargetFollowsTheAimYaw)
{
    // Yaw to the stick side moves the blade toward -x, the other way to +x.
    sk().stickAim[0] = -1.0f;
    const StickTarget left = stick_target(kSkeleton);
    sk().stickAim[0] = 1.0f;
    const StickTarget right = stick_target(kSkeleton);
    EXPECT_GT(std::fabs(left.bladeTarget.x - right.bladeTarget.x), 1.0f);
    // Straight ahead the blade lies ahead of the skater (-z) and low.
    sk().stickAim[0] = 0;
    const StickTarget ahead = stick_target(kSkeleton);
    EXPECT_LT(ahead.bladeTarget.z, 30 - 1.0f);
    EXPECT_LT(ahead.bladeTarget.y, 1.0f);
    // The grips lie on the stick's shaft, 0.5 and 0.125 m above its origin.
    EXPECT_NEAR(vec3_distance(ahead.grip[0], ahead.origin), 0.5f, 1e-5);
    EXPECT_NEAR(vec3_distance(ahead.grip[1], ahead.origin), 0.125f, 1e-5);
}

TEST_F(StickPlayTest, FarGripLeavesTheArmStraight)
{
    // Aim far out to the side: the grip lies beyond the arm's reach.
    sk().stickAim[0] = -HALF_PI;
    sk().stickAim[1] = -0.9817477f;
    arm_posture(kSkeleton, 1);
    // A straight arm: the forearm's target is the identity (kappa = 0).
    const Mat3 &f = sk().segments[SEG_FOREARM2].jointTarget;
    EXPECT_NEAR(f.row[0].x, 1, 1e-6);
    EXPECT_NEAR(f.row[1].y, 1, 1e-6);
    EXPECT_NEAR(f.row[2].z, 1, 1e-6);
}

}  // namespace
