// The goal replay's ring and show, driven tick by tick: a skater and the puck
// move along known straight lines, a goal sets the pause as the rules do, and
// the show must replay those lines (interpolated between the moments kept) at
// the ticks and speeds it promises, from the camera it promises, and never
// when it cannot.
#include <gtest/gtest.h>

#include <cstring>

#include "common/host_role.h"
#include "client/goal_replay.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"

namespace {

constexpr int SCORER_SLOT = 3;
constexpr int SCORER_SKELETON = 2;

// Where the puck and the scorer are at a tick: straight lines, at 4.5 m/s
// and 2 m/s, heading for goal 1.
Vec3 puck_at(double tick) { return vec3(10.0f, 0.05f, 20.0f + 0.045f * (float)tick); }
Vec3 waist_at(double tick) { return vec3(12.0f, 1.0f, 18.0f + 0.02f * (float)tick); }

struct GoalReplayTicks : ::testing::Test {
    static void SetUpTestSuite() { build_rink(); }
    void SetUp() override
    {
        std::memset(skeletons, 0, sizeof skeletons);
        std::memset(bodies, 0, sizeof bodies);
        match_reset(host_rules_side());
        match_number = 5;
        tick_counter = 1000;
        clock = 1000;
        pauseBegan = -1;
        goal_replay_clear(goal_replay);
        Skeleton &s = skeletons[SCORER_SKELETON];
        s.inUse = 1;
        s.slot = SCORER_SLOT;
        s.team = 1;
        for (Segment &seg : s.segments)
            mat3_identity(seg.orientation);
        Body &puck = bodies[0];
        puck.inUse = 1;
        puck.kind = BODY_PUCK;
        mat3_identity(puck.orientation);
    }
    void TearDown() override
    {
        goal_replay_clear(goal_replay);
        match_reset(host_rules_side());
        std::memset(skeletons, 0, sizeof skeletons);
        std::memset(bodies, 0, sizeof bodies);
    }
    // The game's own ticks, and when the pause began at which length.
    int32_t clock;
    int32_t pauseBegan;
    int32_t pauseLength;
    // One tick of the game as the client sees it, then the goal replay's
    // tick. `every` > 1 stands for a joined client, whose tables (the world,
    // tick_counter, goal_pause) change only when a snapshot comes.
    void tick(int enabled = 1, int every = 1)
    {
        clock += 1;
        if (clock % every == 0) {
            tick_counter = clock;
            for (Segment &seg : skeletons[SCORER_SKELETON].segments)
                seg.position = waist_at(clock);
            bodies[0].position = puck_at(clock);
            const int32_t left = pauseBegan < 0 ? 0 : pauseLength - (clock - pauseBegan);
            goal_pause = left > 0 ? left : 0;
        }
        goal_replay_tick(goal_replay, enabled, 10.0 * clock);
    }
    void ticks(int n, int enabled = 1, int every = 1)
    {
        for (int i = 0; i < n; i++)
            tick(enabled, every);
    }
    // A goal by SCORER_SLOT for Blue, as the rules note it.
    void goal(int32_t pause = GOAL_PAUSE_TICKS)
    {
        pauseBegan = clock;
        pauseLength = pause;
        goal_log[0] = GoalLogEntry{1, SCORER_SLOT, -1};
        goal_count = 1;
    }
};

TEST_F(GoalReplayTicks, ReplaysTheSecondsBeforeTheGoalAtNormalThenSlowerSpeedAndEndsInsideThePause)
{
    ticks(2000);
    const int32_t goal_tick = tick_counter;
    goal();
    tick();
    ASSERT_TRUE(goal_replay.showing);
    EXPECT_EQ(goal_replay.goalTick, goal_tick) << "the tick the pause began";
    EXPECT_EQ(goal_replay.fromTick, goal_tick - GOAL_REPLAY_BEFORE_TICKS);
    EXPECT_EQ(goal_replay.scorerSlot, SCORER_SLOT);

    // The phases by show tick: live, then the span at 1x, then at the slow speed.
    struct Case {
        double show;
        GoalReplayPhase phase;
        double tick;  // of play shown, from the goal
    };
    const double span = GOAL_REPLAY_SPAN_TICKS;
    const Case cases[] = {
        {0, GOAL_REPLAY_WAITING, 0},
        {GOAL_REPLAY_WAIT_TICKS - 0.5, GOAL_REPLAY_WAITING, 0},
        {GOAL_REPLAY_WAIT_TICKS, GOAL_REPLAY_NORMAL, -GOAL_REPLAY_BEFORE_TICKS},
        {GOAL_REPLAY_WAIT_TICKS + 100.5, GOAL_REPLAY_NORMAL, -GOAL_REPLAY_BEFORE_TICKS + 100.5},
        {GOAL_REPLAY_WAIT_TICKS + span, GOAL_REPLAY_SLOW, -GOAL_REPLAY_BEFORE_TICKS},
        {GOAL_REPLAY_WAIT_TICKS + span + 100, GOAL_REPLAY_SLOW,
         -GOAL_REPLAY_BEFORE_TICKS + 100 * GOAL_REPLAY_SLOW_SPEED},
        {GOAL_REPLAY_SHOW_TICKS - 0.5, GOAL_REPLAY_SLOW, GOAL_REPLAY_AFTER_TICKS - 0.5 * GOAL_REPLAY_SLOW_SPEED},
        {GOAL_REPLAY_SHOW_TICKS, GOAL_REPLAY_NONE, 0},
    };
    for (const Case &c : cases) {
        const GoalReplayPlayhead at = goal_replay_playhead(goal_replay, c.show);
        EXPECT_EQ(at.phase, c.phase) << "show tick " << c.show;
        if (c.phase == GOAL_REPLAY_NORMAL || c.phase == GOAL_REPLAY_SLOW) {
            EXPECT_NEAR(at.tick, goal_tick + c.tick, 1e-6) << "show tick " << c.show;
        }
    }

    // Live play goes on through the show; the moments it shows stay as they
    // were, and between two moments the drawn world lies between them.
    static DrawnWorld drawn;
    for (int32_t show = 1; show < GOAL_REPLAY_SHOW_TICKS; show++) {
        tick();
        ASSERT_TRUE(goal_replay.showing) << show;
        if (show % 97 != 0)
            continue;
        const GoalReplayPlayhead at = goal_replay_playhead(goal_replay, show + 0.25);
        if (at.phase == GOAL_REPLAY_WAITING)
            continue;
        ASSERT_TRUE(goal_replay_draw(goal_replay, at.tick, drawn));
        const Vec3 p = drawn.bodies[0].position, w = drawn.segments[SCORER_SKELETON][SEG_WAIST].position;
        EXPECT_NEAR(p.z, puck_at(at.tick).z, 1e-3) << "show tick " << show << ", play tick " << at.tick;
        EXPECT_NEAR(w.z, waist_at(at.tick).z, 1e-3) << "show tick " << show;
        EXPECT_EQ(goal_replay_skeleton_of(drawn, SCORER_SLOT), SCORER_SKELETON);
    }
    tick();
    EXPECT_FALSE(goal_replay.showing) << "over after GOAL_REPLAY_SHOW_TICKS";
    EXPECT_GT(goal_pause, 0) << "inside the pause";
    EXPECT_EQ(goal_replay_playhead(goal_replay, 0).phase, GOAL_REPLAY_NONE);
}

TEST_F(GoalReplayTicks, AJoinedClientReplaysItsSnapshotsAndHearsOfTheGoalLate)
{
    // Snapshots every third tick; the goal's pause is heard 7 ticks after it began.
    ticks(1500, 1, 3);
    const int32_t goal_tick = clock - 7;
    goal(GOAL_PAUSE_TICKS - 7);
    for (int i = 0; i < 3 && !goal_replay.showing; i++)
        tick(1, 3);
    ASSERT_TRUE(goal_replay.showing);
    EXPECT_EQ(goal_replay.goalTick, goal_tick);
    static DrawnWorld drawn;
    // Between two snapshots three ticks apart, the line is followed.
    for (double t : {goal_tick - 200.0, goal_tick - 100.0 + 1.5, goal_tick - 1.0}) {
        ASSERT_TRUE(goal_replay_draw(goal_replay, t, drawn));
        EXPECT_NEAR(drawn.bodies[0].position.z, puck_at(t).z, 1e-3) << t;
    }
}

TEST_F(GoalReplayTicks, NoShowWhenItIsOffThePauseIsShortOrTooLittleCameBefore)
{
    struct Case {
        const char *what;
        int enabled;
        int32_t pause;
        int ticksBefore;
    };
    const Case cases[] = {
        {"turned off", 0, GOAL_PAUSE_TICKS, 1000},
        {"a Skills goal's short pause", 1, SKILLS_GOAL_PAUSE_TICKS, 1000},
        {"joined just before the goal", 1, GOAL_PAUSE_TICKS, GOAL_REPLAY_LEAST_TICKS - 10},
    };
    for (const Case &c : cases) {
        SetUp();
        ticks(c.ticksBefore, c.enabled);
        goal(c.pause);
        ticks(GOAL_REPLAY_WAIT_TICKS + 10, c.enabled);
        EXPECT_FALSE(goal_replay.showing) << c.what;
        EXPECT_EQ(goal_replay_playhead(goal_replay, GOAL_REPLAY_WAIT_TICKS + 5).phase, GOAL_REPLAY_NONE) << c.what;
    }
}

TEST_F(GoalReplayTicks, ASkipEndsTheShowForTheRestOfThePause)
{
    ticks(1000);
    goal();
    ticks(GOAL_REPLAY_WAIT_TICKS + 20);
    ASSERT_EQ(goal_replay_playhead(goal_replay, goal_replay.showTicks).phase, GOAL_REPLAY_NORMAL);
    goal_replay_skip(goal_replay);
    EXPECT_FALSE(goal_replay.showing);
    ticks(GOAL_PAUSE_TICKS / 2);
    EXPECT_FALSE(goal_replay.showing) << "the same pause does not start it again";
    // The ring started afresh: the next goal's replay is of play after the skip.
    ticks(GOAL_PAUSE_TICKS);
    goal();
    tick();
    ASSERT_TRUE(goal_replay.showing);
    EXPECT_EQ(goal_replay.fromTick, goal_replay.goalTick - GOAL_REPLAY_BEFORE_TICKS);
}

TEST_F(GoalReplayTicks, ANewMatchEndsTheShowAndForgetsTheMoments)
{
    ticks(1000);
    goal();
    ticks(GOAL_REPLAY_WAIT_TICKS + 5);
    ASSERT_TRUE(goal_replay.showing);
    match_number += 1;
    tick();
    EXPECT_FALSE(goal_replay.showing);
    EXPECT_EQ(goal_replay.count, 1) << "only the new match's moment";
}

TEST(GoalReplayCameraChoice, FromBehindTheGoalThenFollowingTheScorerWhenDrawn)
{
    struct Case {
        GoalReplayPhase phase;
        int scorer;
        GoalReplayCamera camera;
    };
    const Case cases[] = {
        {GOAL_REPLAY_NORMAL, 4, GOAL_CAMERA_BEHIND_GOAL},
        {GOAL_REPLAY_SLOW, 4, GOAL_CAMERA_SCORER},
        {GOAL_REPLAY_SLOW, -1, GOAL_CAMERA_BEHIND_GOAL},
        {GOAL_REPLAY_NORMAL, -1, GOAL_CAMERA_BEHIND_GOAL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(goal_replay_camera_choice(c.phase, c.scorer), c.camera) << c.phase << " " << c.scorer;
}

TEST(GoalReplayGoal, TheGoalNearerThePuckIsTheOneScoredInto)
{
    build_rink();
    static DrawnWorld drawn;
    std::memset(&drawn, 0, sizeof drawn);
    drawn.bodyInUse[0] = 1;
    struct Case {
        float z;
        int goal;
    };
    const Case cases[] = {{goal_points[0].z - 0.5f, 0},
                          {rink_length * 0.25f, 0},
                          {rink_length * 0.75f, 1},
                          {goal_points[MAX_GOAL_POINTS / 2].z + 0.5f, 1}};
    for (const Case &c : cases) {
        drawn.bodies[0].position = vec3(rink_width * 0.5f, 0.05f, c.z);
        EXPECT_EQ(goal_replay_goal_scored(drawn), c.goal) << c.z;
    }
}

}  // namespace
