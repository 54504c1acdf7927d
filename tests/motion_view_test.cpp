// The joined client's drawn view on hand-made snapshots: quaternions there and
// back, interpolation between two snapshots, extrapolation for at most 100 ms,
// what counts as a teleport, and the render delay at different snapshot rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "join/motion_view.h"
#include "sim/rules/match.h"
#include "sim/physics/world.h"

namespace {

MotionView view;
DrawnWorld drawn;

class MotionViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(skeletons, 0, sizeof skeletons);
        std::memset(bodies, 0, sizeof bodies);
        match_number = 1;
        faceoff_clock = 0;
        motion_view_clear(view);
    }
    void TearDown() override
    {
        std::memset(skeletons, 0, sizeof skeletons);
        std::memset(bodies, 0, sizeof bodies);
        match_number = 0;
        tick_counter = 0;
    }

    // Skater 0 with its waist at `waist` turned `yaw` about the vertical, the
    // puck at `puck`, received at server tick `tick` and frame clock `arrival`.
    static void receive(int32_t tick, double arrival, const Vec3 &waist, float yaw, const Vec3 &puck, int team = 0)
    {
        Skeleton &s = skeletons[0];
        s.inUse = 1;
        s.team = team;
        s.slot = 0;
        for (Segment &seg : s.segments) {
            mat3_identity(seg.orientation);
            mat3_rotate_about_axis(seg.orientation, Vec3{0, 1, 0}, yaw);
            seg.position = waist;
        }
        bodies[0].inUse = 1;
        bodies[0].kind = BODY_PUCK;
        bodies[0].position = puck;
        mat3_identity(bodies[0].orientation);
        tick_counter = tick;
        motion_view_record(view, arrival);
    }
};

void expect_near(const Vec3 &a, const Vec3 &b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(MotionQuaternion, FramesGoThereAndBack)
{
    // Turns that exercise every branch of the conversion: small ones, and
    // half turns about each axis.
    struct Case {
        Vec3 axis;
        float angle;
    } cases[] = {
        {{0, 1, 0}, 0.3f},           {{1, 0, 0}, 3.1f},          {{0, 1, 0}, 3.1f}, {{0, 0, 1}, 3.1f},
        {{0.6f, 0.0f, 0.8f}, -2.0f}, {{0.0f, 0.6f, 0.8f}, 1.2f}, {{1, 0, 0}, 0.0f},
    };
    for (const Case &c : cases) {
        Mat3 m, back;
        mat3_identity(m);
        mat3_rotate_about_axis(m, c.axis, c.angle);
        frame_from_quat(back, quat_from_frame(m));
        for (int r = 0; r < 3; r++)
            expect_near(back.row[r], m.row[r], 1e-5f);
    }
}

TEST(MotionQuaternion, NlerpTakesTheShorterArcHalfway)
{
    Mat3 a, b, half, expected;
    mat3_identity(a);
    mat3_identity(b);
    mat3_rotate_about_axis(b, Vec3{0, 1, 0}, 1.0f);
    Quat qb = quat_from_frame(b);
    qb = Quat{-qb.w, -qb.x, -qb.y, -qb.z};  // the same turn, the other sign
    frame_from_quat(half, quat_nlerp(quat_from_frame(a), qb, 0.5f));
    mat3_identity(expected);
    mat3_rotate_about_axis(expected, Vec3{0, 1, 0}, 0.5f);
    for (int r = 0; r < 3; r++)
        expect_near(half.row[r], expected.row[r], 1e-5f);
}

TEST_F(MotionViewTest, InterpolatesBetweenSnapshotsThenCarriesOnAcrossALostOne)
{
    // Five snapshots a second, 1 m apart along x (5 m/s), a quarter turn of yaw apart.
    for (int i = 0; i < 4; i++)
        receive(20 * i, 200.0 * i, Vec3{10.0f + (float)i, 1, 10}, 0.25f * (float)i, Vec3{20, 0.05f, 20});
    ASSERT_NEAR(view.delayMs, 200.0f, 1.0f);
    // The render time trails the newest snapshot by the delay.
    motion_view_draw(view, 600.0, drawn);
    EXPECT_NEAR(motion_view_render_tick(view), 40.0, 1e-6);
    expect_near(drawn.segments[0][SEG_WAIST].position, Vec3{12, 1, 10}, 1e-5f);
    // Half a frame interval on: halfway, position and turn.
    motion_view_draw(view, 700.0, drawn);
    EXPECT_NEAR(motion_view_render_tick(view), 50.0, 1e-6);
    expect_near(drawn.segments[0][SEG_WAIST].position, Vec3{12.5f, 1, 10}, 1e-5f);
    Mat3 expected;
    mat3_identity(expected);
    mat3_rotate_about_axis(expected, Vec3{0, 1, 0}, 0.625f);
    for (int r = 0; r < 3; r++)
        expect_near(drawn.segments[0][SEG_HEAD].orientation.row[r], expected.row[r], 1e-4f);
    EXPECT_TRUE(drawn.bodyInUse[0]);
    // The next snapshot is lost: on at 5 m/s for the delay (200 ms, one
    // snapshot interval) past the newest, then held.
    struct Step {
        double clock;
        float x;
    } steps[] = {
        {800.0, 13.0f}, {850.0, 13.25f}, {900.0, 13.5f}, {1000.0, 14.0f}, {1050.0, 14.0f}, {1300.0, 14.0f},
    };
    for (const Step &s : steps) {
        motion_view_draw(view, s.clock, drawn);
        EXPECT_NEAR(drawn.segments[0][SEG_WAIST].position.x, s.x, 1e-4f) << s.clock;
    }
}

TEST_F(MotionViewTest, ExtrapolatesAtLeastOneHundredMillisecondsAtAShortDelay)
{
    // Fifty snapshots a second on time (a delay of 20 ms), 5 m/s along x.
    for (int i = 0; i < 4; i++)
        receive(2 * i, 20.0 * i, Vec3{10.0f + 0.1f * (float)i, 1, 10}, 0, Vec3{20, 0.05f, 20});
    ASSERT_NEAR(view.delayMs, 20.0f, 1.0f);
    struct Step {
        double clock;
        float x;
    } steps[] = {{80.0, 10.3f}, {130.0, 10.55f}, {180.0, 10.8f}, {230.0, 10.8f}};
    for (const Step &s : steps) {
        motion_view_draw(view, s.clock, drawn);
        EXPECT_NEAR(drawn.segments[0][SEG_WAIST].position.x, s.x, 1e-4f) << s.clock;
    }
}

TEST_F(MotionViewTest, TeleportsAreDrawnAsOneJump)
{
    // Snapshot 0 at tick 0, snapshot 1 at tick 20 changes one thing; the frame
    // drawn at tick 10 shows the earlier snapshot's object when it jumped and
    // the point halfway when it moved.
    struct Case {
        const char *what;
        Vec3 waist1;
        int team1;
        Vec3 puck1;
        int32_t faceoff0, faceoff1;
        bool skaterJumps, puckJumps;
    } cases[] = {
        {"skating 5 m/s", {11, 1, 10}, 0, {20, 0.05f, 20}, 0, 0, false, false},
        {"respawn 6 m away", {16, 1, 10}, 0, {20, 0.05f, 20}, 0, 0, true, false},
        {"changed sides", {11, 1, 10}, 1, {20, 0.05f, 20}, 0, 0, true, false},
        {"puck shot at 40 m/s", {11, 1, 10}, 0, {28, 0.05f, 20}, 0, 0, false, false},
        {"puck beyond any shot", {11, 1, 10}, 0, {20, 0.05f, 40}, 0, 0, false, true},
        {"face-off drop", {11, 1, 10}, 0, {21, 0.05f, 20}, 0, 1000, false, true},
        {"face-off hold goes on", {11, 1, 10}, 0, {21, 0.05f, 20}, 900, 880, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        faceoff_clock = c.faceoff0;
        receive(0, 0.0, Vec3{10, 1, 10}, 0, Vec3{20, 0.05f, 20});
        faceoff_clock = c.faceoff1;
        receive(20, 200.0, c.waist1, 0, c.puck1, c.team1);
        motion_view_draw(view, 300.0, drawn);
        ASSERT_NEAR(motion_view_render_tick(view), 10.0, 1e-6);
        Vec3 halfway_waist, halfway_puck;
        vec3_add(halfway_waist, Vec3{10, 1, 10}, c.waist1);
        vec3_scale(halfway_waist, halfway_waist, 0.5f);
        vec3_add(halfway_puck, Vec3{20, 0.05f, 20}, c.puck1);
        vec3_scale(halfway_puck, halfway_puck, 0.5f);
        expect_near(drawn.segments[0][SEG_WAIST].position, c.skaterJumps ? Vec3{10, 1, 10} : halfway_waist, 1e-5f);
        expect_near(drawn.bodies[0].position, c.puckJumps ? Vec3{20, 0.05f, 20} : halfway_puck, 1e-5f);
        EXPECT_EQ(drawn.skeletonTeam[0], 0);
        // At the later snapshot's tick it is where that one has it.
        motion_view_draw(view, 400.0, drawn);
        expect_near(drawn.segments[0][SEG_WAIST].position, c.waist1, 1e-5f);
        expect_near(drawn.bodies[0].position, c.puck1, 1e-5f);
    }
}

TEST_F(MotionViewTest, SkatersAppearingLeavingAndNewMatchesAreNotSlid)
{
    receive(0, 0.0, Vec3{10, 1, 10}, 0, Vec3{20, 0.05f, 20});
    skeletons[1] = skeletons[0];
    skeletons[1].segments[SEG_WAIST].position = Vec3{30, 1, 30};
    receive(20, 200.0, Vec3{11, 1, 10}, 0, Vec3{20, 0.05f, 20});
    motion_view_draw(view, 300.0, drawn);
    EXPECT_FALSE(drawn.skeletonInUse[1]);  // appears only at its first snapshot's tick
    motion_view_draw(view, 400.0, drawn);
    EXPECT_TRUE(drawn.skeletonInUse[1]);
    skeletons[1].inUse = 0;
    receive(40, 400.0, Vec3{12, 1, 10}, 0, Vec3{20, 0.05f, 20});
    motion_view_draw(view, 500.0, drawn);
    EXPECT_TRUE(drawn.skeletonInUse[1]);  // still there until the snapshot that lost it
    motion_view_draw(view, 600.0, drawn);
    EXPECT_FALSE(drawn.skeletonInUse[1]);

    // A new match counts its ticks from 0 again: the old snapshots are gone.
    match_number = 2;
    receive(2, 700.0, Vec3{40, 1, 40}, 0, Vec3{20, 0.05f, 20});
    EXPECT_EQ(view.count, 1);
    motion_view_draw(view, 800.0, drawn);
    expect_near(drawn.segments[0][SEG_WAIST].position, Vec3{40, 1, 40}, 1e-5f);
}

// Ticks a hostile or broken server may send, far apart or at the ends of
// their range: the view starts afresh rather than taking their difference,
// and what it draws stays finite.
TEST_F(MotionViewTest, TicksFarApartStartAfresh)
{
    struct Case {
        const char *what;
        int32_t first, second;
        int count;
    } cases[] = {
        {"the lowest, then the highest", INT32_MIN, INT32_MAX, 1},
        {"a leap of a day", 0, 100 * 60 * 60 * 24, 1},
        {"the largest step kept", 100, 100 + (int32_t)MOTION_TICK_JUMP_MOST, 2},
        {"just below the highest, then it", INT32_MAX - 2, INT32_MAX, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        motion_view_clear(view);
        receive(k.first, 0.0, Vec3{10, 1, 10}, 0, Vec3{20, 0.05f, 20});
        receive(k.second, 20.0, Vec3{11, 1, 10}, 0, Vec3{21, 0.05f, 20});
        EXPECT_EQ(view.count, k.count);
        motion_view_draw(view, 40.0, drawn);
        EXPECT_TRUE(std::isfinite(drawn.segments[0][SEG_WAIST].position.x));
        EXPECT_TRUE(std::isfinite(drawn.bodies[0].position.x));
        EXPECT_TRUE(std::isfinite(view.delayMs));
    }
}

TEST_F(MotionViewTest, DelayFollowsTheSnapshotRateAndArrivalJitter)
{
    // Snapshots every `ticks` server ticks, each up to `jitter` ms late
    // (seeded), taken by 60 Hz frames as the game takes them, for ten seconds,
    // from a server whose tick lasts `tickMs` of real time: the delay settles
    // near the interval plus the arrival jitter (the frames alone add some),
    // the render time never steps back and never runs out of snapshots (past
    // the newest by the whole extrapolation) once it has settled (5 s).
    struct Case {
        int ticks;
        double jitter;
        double tickMs;
        float low, high;
    } cases[] = {
        {2, 0.0, 10.0, 22.0f, 45.0f},                                        // 50 a second: a few ticks
        {2, 16.0, 10.0, 25.0f, 50.0f},    {12, 40.0, 10.0, 130.0f, 180.0f},  // about 8 a second
        {20, 40.0, 10.0, 210.0f, 260.0f},                                    // 5 a second
        {20, 16.0, 12.5, 300.0f, 420.0f},  // 5 a second from a server at 80 ticks a second: its lag counts as jitter
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ticks);
        SetUp();
        uint32_t state = 12345u;
        double last_render = -1e9;
        int next_tick = 0, starved = 0;
        double next_arrival = 0.0;
        for (double clock = 0.0; clock < 10000.0; clock += 1000.0 / 60.0) {
            if (view.count > 0) {
                motion_view_draw(view, clock, drawn);
                EXPECT_GE(view.renderMs, last_render);
                last_render = view.renderMs;
                const double past = motion_view_render_tick(view) - view.snapshots[view.newest].tick;
                if (clock > 5000.0 && past * MOTION_TICK_MS >= MOTION_EXTRAPOLATE_MS)
                    starved += 1;
            }
            while (next_arrival <= clock) {
                receive(next_tick, clock, Vec3{10.0f + 0.05f * (float)next_tick, 1, 10}, 0, Vec3{20, 0.05f, 20});
                next_tick += c.ticks;
                state = state * 1664525u + 1013904223u;
                next_arrival = next_tick * c.tickMs + c.jitter * (double)(state >> 8) / 16777216.0;
            }
        }
        std::printf("%d ticks, jitter %.0f ms, %.1f ms a tick: delay %.1f ms\n", c.ticks, c.jitter, c.tickMs,
                    view.delayMs);
        EXPECT_GE(view.delayMs, c.low);
        EXPECT_LE(view.delayMs, c.high);
        EXPECT_EQ(starved, 0);
    }
}

}  // namespace
