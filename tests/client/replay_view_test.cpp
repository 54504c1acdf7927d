// The replay viewer's moments between recorded frames: a skater and the puck
// recorded moving along straight lines (and the puck once put back to centre
// ice) must be drawn on those lines at any part of a tick, as slow motion
// shows them, with the HUD's tables as at the frame before; the puck's leap
// is held, never slid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "common/host_role.h"
#include "client/replay_viewer.h"
#include "replay/replay_writer.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"
#include "temp_file.h"

namespace {

constexpr int32_t RECORDED_TICKS = REPLAY_SHORTEST_TICKS + 100;
constexpr int32_t FIRST_TICK = 5000;
constexpr int32_t LEAP_TICK = FIRST_TICK + 151;  // the puck is put back to centre ice
constexpr float QUANTUM = 1.0f / REPLAY_POSITION_SCALE;

float waist_z(double tick) { return 20.0f + 0.02f * (float)(tick - FIRST_TICK); }
float puck_z(double tick)
{
    return tick < LEAP_TICK ? 22.0f + 0.045f * (float)(tick - FIRST_TICK) : 45.0f + 0.01f * (float)(tick - LEAP_TICK);
}

struct ReplayViewMoments : ::testing::Test {
    static std::string directory;
    static void SetUpTestSuite()
    {
        build_skater_templates();
        build_stick_shape();
        build_rink();
        std::memset(skeletons, 0, sizeof skeletons);
        std::memset(bodies, 0, sizeof bodies);
        match_reset(host_rules_side());
        directory = temp_file("replay_view");
        ASSERT_TRUE(replay_record_start(directory.c_str(), 0));
        Skeleton &s = skeletons[0];
        s.inUse = 1;
        s.slot = 0;
        s.team = 0;
        Body &puck = bodies[0];
        puck.inUse = 1;
        puck.kind = BODY_PUCK;
        mat3_identity(puck.orientation);
        for (tick_counter = FIRST_TICK; tick_counter < FIRST_TICK + RECORDED_TICKS; tick_counter++) {
            for (Segment &seg : s.segments) {
                mat3_identity(seg.orientation);
                seg.position = vec3(12.0f, 1.0f, waist_z(tick_counter));
            }
            puck.position = vec3(10.0f, 0.05f, puck_z(tick_counter));
            replay_record_tick();
        }
        const std::string path = replay_recorder.path;
        replay_record_stop();
        ASSERT_EQ(replay_open_file(replay_reader, path.c_str()), REPLAY_OPEN_OK) << replay_reader.error;
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(directory);
        std::memset(skeletons, 0, sizeof skeletons);
        std::memset(bodies, 0, sizeof bodies);
        match_reset(host_rules_side());
    }
};
std::string ReplayViewMoments::directory;

TEST_F(ReplayViewMoments, SlowMotionDrawsBetweenTheRecordedFrames)
{
    ASSERT_EQ(replay_reader.frames[0].tick, FIRST_TICK);
    static DrawnWorld drawn;
    ReplayView view = {0, 1, 0, -1, 0};
    // Forwards in tenths of a tick as 0.1x shows them, then a jump back.
    for (double ticks = 10; ticks < 140; ticks += 0.1) {
        view.ticks = ticks;
        replay_view_moment(view, replay_reader, drawn);
        const double tick = FIRST_TICK + ticks;
        ASSERT_NEAR(drawn.segments[0][SEG_WAIST].position.z, waist_z(tick), 2 * QUANTUM) << ticks;
        ASSERT_NEAR(drawn.bodies[0].position.z, puck_z(tick), 2 * QUANTUM) << ticks;
        // The HUD's tables are the recorded frame at or before the moment.
        ASSERT_EQ(tick_counter, FIRST_TICK + REPLAY_FRAME_TICKS * (int32_t)(ticks / REPLAY_FRAME_TICKS)) << ticks;
    }
    view.ticks = 3.5;
    replay_view_moment(view, replay_reader, drawn);
    EXPECT_NEAR(drawn.bodies[0].position.z, puck_z(FIRST_TICK + 3.5), 2 * QUANTUM);
}

TEST_F(ReplayViewMoments, APuckPutBackIsHeldUntilItsFrameNotSlid)
{
    static DrawnWorld drawn;
    // LEAP_TICK is odd: the frames around it are LEAP_TICK - 1 and LEAP_TICK + 1.
    ReplayView view = {(double)(LEAP_TICK - FIRST_TICK) + 0.5, 1, 0, -1, 0};
    replay_view_moment(view, replay_reader, drawn);
    EXPECT_NEAR(drawn.bodies[0].position.z, puck_z(LEAP_TICK - 1), 2 * QUANTUM) << "held at the frame before";
    EXPECT_NEAR(drawn.segments[0][SEG_WAIST].position.z, waist_z(LEAP_TICK + 0.5), 2 * QUANTUM)
        << "the skater moves on between the same frames";
    view.ticks = (double)(LEAP_TICK + 1 - FIRST_TICK);
    replay_view_moment(view, replay_reader, drawn);
    EXPECT_NEAR(drawn.bodies[0].position.z, puck_z(LEAP_TICK + 1), 2 * QUANTUM);
}

}  // namespace
