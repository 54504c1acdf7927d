// Whole-skater behaviour on open ice, stepped with the full world step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "common/math_constants.h"
#include "fixtures/empty_world.h"
#include "sim/physics/bonds.h"
#include "sim/physics/face_contacts.h"
#include "sim/physics/nets.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/rink.h"
#include "sim/physics/rink_contacts.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"
#include "sim/physics/world_step.h"

namespace {

// The minute-long crowd run is cut to ten seconds under the sanitizers, which
// check the same code paths at many times the cost.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCrowdTicks = 1000;
#else
constexpr int kCrowdTicks = 6000;
#endif

const Vec3 kOpenIce{15, 1.25f, 32.5f};

// Contact bonds of one tick, counted between the skater step and the solver.
struct TickContacts {
    int blade[MAX_SKELETONS][2];  // kind-1 bonds per foot
    int skaters;                  // kind-7 bonds
};

class SkaterMotionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        empty_world();
        // The puck is always body 0; park it out of the way.
        create_body(BODY_PUCK, Vec3{3, 0.05f, 3}, 0);
    }

    int add_skater(int slot, const Vec3 &at, float yaw = 0)
    {
        player_slots[slot].inUse = 1;
        player_slots[slot].team = 0;
        player_slots[slot].skeleton = -1;
        Mat3 m;
        mat3_identity(m);
        mat3_rotate_about_axis(m, m.row[1], yaw);
        return create_skater(slot, at, m);
    }

    // world_step's stages, with the contacts counted before the solver drops them.
    TickContacts step()
    {
        TickContacts c{};
        bond_count_at_step_start = bond_count;
        bodies_update();
        nets_step();
        skater_step();
        for (int i = bond_count_at_step_start; i < bond_count; i++) {
            const Bond &b = bonds[i];
            if (b.kind == BOND_SKATE)
                c.blade[b.skeleton][b.segment == SEG_FOOT1 ? 0 : 1]++;
            if (b.kind == BOND_SKATERS)
                c.skaters++;
        }
        solve();
        bonds_age();
        return c;
    }

    static const Segment &waist(int s) { return skeletons[s].segments[SEG_WAIST]; }
    static float up(int s) { return waist(s).orientation.row[1].y; }
    static float horizontal_speed(int s)
    {
        const Vec3 &v = waist(s).velocity;
        return std::sqrt(v.x * v.x + v.z * v.z);
    }
    // Facing direction in the plane of the ice, radians.
    static float heading(int s)
    {
        const Vec3 &z = waist(s).orientation.row[2];
        return std::atan2(-z.x, -z.z);
    }
};

TEST_F(SkaterMotionTest, StandsStillWithoutInput)
{
    const int s = add_skater(0, kOpenIce);
    ASSERT_GE(s, 0);
    const Vec3 start = waist(s).position;
    float lowest_head = 10, lowest_up = 1;
    for (int t = 0; t < 1000; t++) {
        const TickContacts c = step();
        if (t == 63) {
            EXPECT_EQ(skeletons[s].stanceHeight, 1.0f);
        }
        lowest_up = std::fmin(lowest_up, up(s));
        if (t >= 100) {
            lowest_head = std::fmin(lowest_head, skeletons[s].segments[SEG_HEAD].position.y);
            EXPECT_GT(c.blade[s][0], 0) << t;
            EXPECT_GT(c.blade[s][1], 0) << t;
        }
    }
    EXPECT_GT(lowest_up, 0.7f);
    EXPECT_GE(lowest_head, 1.3f);
    Vec3 moved;
    vec3_sub(moved, waist(s).position, start);
    moved.y = 0;
    EXPECT_LT(vec3_length(moved), 0.5f);
    std::printf("[figures] standing: waist y %.3f, head y %.3f, lowest head %.3f, drift %.3f m, "
                "lowest waist up %.4f\n",
                waist(s).position.y, skeletons[s].segments[SEG_HEAD].position.y, lowest_head, vec3_length(moved),
                lowest_up);
}

TEST_F(SkaterMotionTest, SkatingSpeedBuildsUpAtTheDriveLimit)
{
    for (float forward : {1.0f, -1.0f}) {
        SetUp();
        const int s = add_skater(0, kOpenIce);
        for (int t = 0; t < 300; t++)
            step();
        skeletons[s].command.forward = forward;
        int reached_at = -1;
        float previous = horizontal_speed(s);
        float largest_rise = 0, top = 0, lowest_up = 1;
        for (int t = 0; t < 600; t++) {
            step();
            const float speed = horizontal_speed(s);
            largest_rise = std::fmax(largest_rise, speed - previous);
            top = std::fmax(top, speed);
            if (reached_at < 0 && speed >= 0.045f)
                reached_at = t;
            lowest_up = std::fmin(lowest_up, up(s));
            previous = speed;
            // Skating the way the skater faces (or backs).
            const float along = -vec3_dot(waist(s).velocity, waist(s).orientation.row[2]);
            if (t > 50) {
                EXPECT_GT(along * forward, 0) << t;
            }
        }
        // The drive pushes by at most 0.00013888889 per tick; the body's sway in
        // the solver adds a little on single ticks, never on average.
        EXPECT_LE(largest_rise, 0.00013888889f * 1.05f);
        EXPECT_GE(reached_at, (int)(0.045f / 0.00013888889f) - 10);
        EXPECT_GE(top, 0.045f);
        EXPECT_GT(lowest_up, 0.7f);
        std::printf("[figures] forward %+.0f: largest speed rise %.8f per tick, top speed %.5f, "
                    "0.045 reached after %d ticks, lowest waist up %.4f\n",
                    forward, largest_rise, top, reached_at, lowest_up);
    }
}

TEST_F(SkaterMotionTest, TurnsSteadilyAndLiftsTheInsideFoot)
{
    for (float turn : {1.0f, -1.0f}) {
        SetUp();
        const int s = add_skater(0, Vec3{15, 1.25f, 45});
        skeletons[s].command.forward = 1;
        for (int t = 0; t < 400; t++)
            step();
        skeletons[s].command.turn = turn;
        float turned = 0, previous = heading(s), lowest_up = 1, lift = 0;
        int wrong_way = 0;
        for (int t = 0; t < 300; t++) {
            step();
            float d = heading(s) - previous;
            if (d > PI)
                d -= TWO_PI;
            if (d < -PI)
                d += TWO_PI;
            previous = heading(s);
            // A right turn (positive) turns the facing from -z toward +x, so
            // atan2(facing x, facing z) falls.
            if (t > 20 && d * turn >= 0)
                wrong_way++;
            turned += d;
            lowest_up = std::fmin(lowest_up, up(s));
            // Inside foot height over the outside one, along the waist's up axis.
            const Skeleton &sk = skeletons[s];
            const Vec3 &Y = sk.segments[SEG_WAIST].orientation.row[1];
            const float h1 = vec3_dot(sk.segments[SEG_FOOT1].position, Y);
            const float h2 = vec3_dot(sk.segments[SEG_FOOT2].position, Y);
            lift = std::fmax(lift, turn > 0 ? h2 - h1 : h1 - h2);
        }
        EXPECT_EQ(wrong_way, 0);
        EXPECT_LT(turned * turn, -1.0f);  // radians in 3 s
        EXPECT_GT(lowest_up, 0.7f);
        EXPECT_GT(lift, 0.03f);
        std::printf("[figures] turn %+.0f: %.1f degrees per second, inside foot lift %.3f m, "
                    "lowest waist up %.4f\n",
                    turn, radians_to_degrees(-turned / 3.0f), lift, lowest_up);
    }
}

TEST_F(SkaterMotionTest, JumpsOnAFreshPressOnly)
{
    const int s = add_skater(0, kOpenIce);
    for (int t = 0; t < 150; t++)
        step();
    const float standing = waist(s).position.y;
    skeletons[s].command.buttons = BUTTON_JUMP;
    float highest = 0;
    int lifts = 0;
    bool airborne = false;
    for (int t = 0; t < 300; t++) {  // held for 3 s: one jump
        step();
        const float h = waist(s).position.y;
        highest = std::fmax(highest, h);
        if (!airborne && h > standing + 0.1f) {
            airborne = true;
            lifts++;
        } else if (airborne && h < standing + 0.05f) {
            airborne = false;
        }
    }
    EXPECT_EQ(lifts, 1);
    EXPECT_GT(highest, standing + 0.2f);
    EXPECT_GT(up(s), 0.9f);
    skeletons[s].command.buttons = 0;
    step();
    skeletons[s].command.buttons = BUTTON_JUMP;
    step();
    step();
    EXPECT_GT(waist(s).velocity.y, 0.01f);
    std::printf("[figures] jump: standing waist %.3f m, top %.3f m (+%.3f)\n", standing, highest, highest - standing);
}

TEST_F(SkaterMotionTest, FallenSkaterGetsUpOnlyWhileCrouching)
{
    Mat3 m;
    mat3_identity(m);
    mat3_rotate_about_axis(m, m.row[2], HALF_PI);  // on its side
    player_slots[0].inUse = 1;
    player_slots[0].skeleton = -1;
    const int s = create_skater(0, Vec3{15, 0.3f, 32.5f}, m);
    for (int t = 0; t < 500; t++) {
        step();
        if (t > 100) {
            ASSERT_LT(up(s), 0.5f) << t;
        }
    }
    skeletons[s].command.buttons = BUTTON_CROUCH;
    int up_at = -1;
    for (int t = 0; t < 1000 && up_at < 0; t++) {
        step();
        if (up(s) > 0.8f)
            up_at = t;
    }
    ASSERT_GE(up_at, 0);
    // It stays up.
    for (int t = 0; t < 300; t++)
        step();
    EXPECT_GT(up(s), 0.8f);
    std::printf("[figures] getting up: waist up > 0.8 after %.2f s of crouch\n", up_at / 100.0f);
}

TEST_F(SkaterMotionTest, SkatersCollideInsteadOfPassingThrough)
{
    // Each settles turned a few degrees toward its stick side; the start
    // points allow for that so the two meet head on.
    const int a = add_skater(0, Vec3{14.73f, 1.25f, 34});
    const int b = add_skater(1, Vec3{15.27f, 1.25f, 29}, PI);
    for (int t = 0; t < 100; t++)
        step();
    skeletons[a].command.forward = 1;
    skeletons[b].command.forward = 1;
    int contacts = 0;
    float closest = 10;
    for (int t = 0; t < 500; t++) {
        if (t == 220) {  // they have met: stop pushing
            skeletons[a].command.forward = 0;
            skeletons[b].command.forward = 0;
        }
        contacts += step().skaters;
        closest = std::fmin(closest, vec3_distance(waist(a).position, waist(b).position));
        // Each stays on its own side: nobody passes through.
        ASSERT_GT(waist(a).position.z, waist(b).position.z + 0.3f) << t;
    }
    EXPECT_GT(contacts, 0);
    EXPECT_GT(closest, 0.5f);
    std::printf("[figures] collision: %d skater contact bonds, closest waists %.3f m apart\n", contacts, closest);
}

TEST_F(SkaterMotionTest, SixteenIdleSkatersStayUprightForAMinute)
{
    int s[16];
    for (int k = 0; k < 16; k++)
        s[k] = add_skater(k, Vec3{6.0f + 6.0f * (k % 4), 1.25f, 16.0f + 8.0f * (k / 4)});
    float lowest_up = 1;
    for (int t = 0; t < kCrowdTicks; t++) {
        step();
        for (int k = 0; k < 16; k++)
            lowest_up = std::fmin(lowest_up, up(s[k]));
    }
    EXPECT_GT(lowest_up, 0.7f);
    std::printf("[figures] 16 idle skaters, %d s: lowest waist up %.4f\n", kCrowdTicks / 100, lowest_up);
}

// The stick's blade centre in the waist's frame.
Vec3 blade_in_waist_frame(int s)
{
    for (const Body &b : bodies) {
        if (b.inUse && b.kind == BODY_STICK && b.ownerSkeleton == s) {
            const Segment &w = skeletons[s].segments[SEG_WAIST];
            Vec3 d;
            vec3_sub(d, b.vertices[stick_blade_vertex], w.position);
            return Vec3{vec3_dot(d, w.orientation.row[0]), vec3_dot(d, w.orientation.row[1]),
                        vec3_dot(d, w.orientation.row[2])};
        }
    }
    return Vec3{0, 0, 0};
}

TEST_F(SkaterMotionTest, BladeFollowsTheAim)
{
    const int s = add_skater(0, kOpenIce);
    struct Case {
        float yaw, pitch;
    };
    // Yaw swings the blade across the front, pitch raises it off the ice.
    const Case cases[] = {{-1.2f, 0}, {1.2f, 0}, {0, -0.9817477f}, {0, 0.3926991f}};
    Vec3 at[4];
    for (int k = 0; k < 4; k++) {
        skeletons[s].command.stickYaw = cases[k].yaw;
        skeletons[s].command.stickPitch = cases[k].pitch;
        for (int t = 0; t < 200; t++)
            step();
        at[k] = blade_in_waist_frame(s);
        EXPECT_GT(up(s), 0.9f);
    }
    EXPECT_LT(at[0].x, -0.6f);
    EXPECT_GT(at[1].x, 0.6f);
    EXPECT_GT(at[2].y, at[3].y + 0.3f);
    std::printf("[figures] blade in waist frame: yaw -1.2 x %.2f, yaw 1.2 x %.2f, raised y %.2f, "
                "lowered y %.2f\n",
                at[0].x, at[1].x, at[2].y, at[3].y);
}

// A skater stands with the blade drawn back to its stick side, the puck is
// laid where the blade passes, and the stick swings across.
struct Swing {
    float puckSpeed;
    bool goalOne;
};

class StickSwingTest : public SkaterMotionTest {
protected:
    Swing swing(int slot, const Vec3 &skater, float yaw, const Vec3 &puck_at)
    {
        const int s = add_skater(slot, skater, yaw);
        skeletons[s].command.stickYaw = -1.2f;
        for (int t = 0; t < 300; t++)
            step();
        Body &puck = bodies[0];
        puck.position = puck_at;
        puck.previousPosition = puck_at;
        vec3_zero(puck.velocity);
        vec3_zero(puck.angularMomentum);
        for (int t = 0; t < 10; t++)
            step();
        skeletons[s].command.stickYaw = 1.5f;
        Swing r{0, false};
        goal_reports[0] = goal_reports[1] = 0;
        for (int t = 0; t < 200; t++) {
            step();
            r.puckSpeed = std::fmax(r.puckSpeed, vec3_length(puck.velocity));
        }
        r.goalOne = goal_reports[1] == 1 && goal_reports[0] == 0;
        return r;
    }
};

TEST_F(StickSwingTest, SwingSendsThePuckOffAndRecordsTheTouch)
{
    const Swing r = swing(2, kOpenIce, 0, Vec3{14.87f, 0.045f, 31.28f});
    EXPECT_GT(r.puckSpeed, 0.1f);
    ASSERT_NE(puck_touch_head, puck_touch_tail);
    EXPECT_EQ(puck_touches[(puck_touch_head - 1) & 3], 2);
    std::printf("[figures] swing: puck leaves at %.3f m per tick (%.1f m/s)\n", r.puckSpeed, r.puckSpeed * 100);
}

TEST_F(StickSwingTest, ScriptedShotScoresInGoalOne)
{
    // Side-on to goal 1, 4 m out: the swing drives the puck toward +z.
    const Swing r = swing(1, Vec3{15.96f, 1.25f, 53.13f}, HALF_PI, Vec3{17.18f, 0.045f, 53.0f});
    EXPECT_TRUE(r.goalOne);
    EXPECT_EQ(puck_touches[(puck_touch_head - 1) & 3], 1);
    std::printf("[figures] shot: puck speed %.3f m per tick, crossed goal 1's line: %d\n", r.puckSpeed, (int)r.goalOne);
}

}  // namespace
