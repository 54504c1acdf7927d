// Whole matches driven through the authoritative tick: team handling, the
// world step (whose goal-line test reports goals), the match rules and the
// events. Goals are put in by sending the puck over a goal line. The long
// waits of a match (breaks, face-off holds, goal pauses, the middle of a
// period) run the match rules alone, tick by tick, since nothing physical
// decides them; that keeps a whole match to a few hundred world steps.
#include <gtest/gtest.h>

#include <cstring>

#include "common/host_role.h"
#include "server/game_tick.h"
#include "sim/rules/event_log.h"
#include "sim/physics/face_contacts.h"
#include "sim/rules/match.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/rules/teams.h"
#include "sim/physics/world.h"
#include "sim/rules/world_tick.h"

namespace {

constexpr int A = 0, B = 1, C = 2;  // Red, Blue, Red
int shot_ticks;                     // ticks the last shot took

struct WholeMatch : ::testing::Test {
    void SetUp() override
    {
        host_role.hosting = true;
        host_role.dedicated = false;
        team_max_active = 5;
        game_mode = GAME_MODE_GAME;
        match_random_seed(2024);
        build_skater_templates();
        build_stick_shape();
        build_rink();
        std::memset(player_slots, 0, sizeof player_slots);
        match_reset(host_rules_side());
    }
    void TearDown() override { host_role.hosting = false; }

    static void tick()
    {
        team_tick();
        world_step(host_rules_side());
        match_tick(host_rules_side());
        tick_counter++;
        apply_events(host_rules_side());
    }
    // Rules-only ticks until done(); returns how many ran.
    static int run_until(bool (*done)(), int limit)
    {
        int ticks = 0;
        while (!done() && ticks < limit) {
            match_tick(host_rules_side());
            tick_counter++;
            apply_events(host_rules_side());
            ticks++;
        }
        return ticks;
    }
    static void join(int slot, int buttons)
    {
        player_slots[slot].inUse = 1;
        player_slots[slot].team = -1;
        player_slots[slot].skeleton = -1;
        player_slots[slot].command.buttons = buttons;
    }
    // Sends the puck from half a metre out straight over the goal line of the
    // goal; true when the rules counted a goal.
    static bool shoot(int goal)
    {
        int before = score[0] + score[1];
        float line = goal == 0 ? 4.0f : rink_length - 4.0f;
        float dir = goal == 0 ? -1.0f : 1.0f;
        Body &puck = bodies[0];
        puck.position = vec3(rink_width / 2, 0.3f, line - dir * 0.5f);
        puck.previousPosition = puck.position;
        puck.velocity = vec3(0, 0, dir * 0.1f);
        vec3_zero(puck.angularMomentum);
        vec3_zero(puck.angularVelocity);
        bool crossed = false;
        shot_ticks = 0;
        for (int t = 0; t < 30; t++) {
            tick();
            shot_ticks++;
            crossed = crossed || (puck.position.z - line) * dir > 0;
            if (score[0] + score[1] != before)
                break;
        }
        EXPECT_TRUE(crossed) << "the puck never reached the goal line of goal " << goal;
        return score[0] + score[1] != before;
    }
    // The middle of a period is skipped by moving its clock on; every phase
    // boundary still runs tick by tick.
    static void skip_to_end_of_period()
    {
        if (period_clock > 5)
            period_clock = 5;
    }
    static int through_faceoff()
    {
        return run_until([] { return faceoff_clock == 0; }, 2000);
    }
};

TEST_F(WholeMatch, GameFromWarmUpThroughOvertimeToTheNextMatch)
{
    const int32_t first_match = match_number;
    join(A, BUTTON_JOIN_RED);
    join(B, BUTTON_JOIN_BLUE);
    join(C, BUTTON_JOIN_RED);
    tick();
    for (int s : {A, B, C}) {
        ASSERT_NE(player_slots[s].skeleton, -1) << s;
        player_slots[s].command.buttons = 0;
    }

    // warm-up: the clock runs, goals do not count
    EXPECT_EQ(period, 0);
    EXPECT_LT(period_clock, PERIOD_TICKS);
    EXPECT_FALSE(shoot(0));

    // the host starts the game: 500 ticks of "Game Starting", goals do not count
    start_game();
    EXPECT_FALSE(shoot(1));
    int starting = run_until([] { return faceoff_clock > 0; }, 5000);
    EXPECT_EQ(shot_ticks + starting, START_BREAK_TICKS);
    EXPECT_EQ(period, 1);
    EXPECT_EQ(period_clock, PERIOD_TICKS);

    // face-off: the puck is held over centre ice, then dropped
    int held = through_faceoff();
    EXPECT_GE(held, 801);
    EXPECT_LE(held, 1000);
    EXPECT_EQ(period_clock, PERIOD_TICKS - 1);  // runs from the tick of the release
    // the puck falls from 1.125 m onto the ice at centre ice
    for (int t = 0; t < 100; t++)
        tick();
    EXPECT_LT(bodies[0].position.y, 0.1f);
    EXPECT_NEAR(bodies[0].position.z, rink_length / 2, 1.0f);
    EXPECT_EQ(period_clock, PERIOD_TICKS - 101);

    // period 1: Red scores after touches by Red A, Blue B, Red C
    puck_touch_head = puck_touch_tail = 0;
    for (int s : {A, B, C})
        puck_touch_push(s);
    EXPECT_TRUE(shoot(0));
    EXPECT_EQ(score[0], 1);
    ASSERT_EQ(goal_count, 1);
    EXPECT_EQ(goal_log[0].team, 0);
    EXPECT_EQ(goal_log[0].scorer, C);
    EXPECT_EQ(goal_log[0].assist, A);
    EXPECT_EQ(player_slots[C].goals, 1);
    EXPECT_EQ(player_slots[A].assists, 1);
    EXPECT_FALSE(shoot(1));  // during the goal pause
    int32_t clock = period_clock;
    run_until([] { return faceoff_clock > 0; }, 2000);
    EXPECT_EQ(period_clock, clock);  // the clock stops for the pause
    through_faceoff();

    // intermission after period 1
    skip_to_end_of_period();
    run_until([] { return period == 2; }, 100);
    EXPECT_EQ(period_clock, 0);
    EXPECT_FALSE(shoot(1));
    int intermission = run_until([] { return faceoff_clock > 0; }, 5000);
    EXPECT_EQ(shot_ticks + intermission, BREAK_TICKS);
    EXPECT_EQ(period_clock, PERIOD_TICKS);

    // period 2: Blue levels without touches, so nobody is credited
    through_faceoff();
    puck_touch_head = puck_touch_tail = 0;
    EXPECT_TRUE(shoot(1));
    EXPECT_EQ(score[1], 1);
    EXPECT_EQ(goal_log[1].scorer, -1);
    EXPECT_EQ(goal_log[1].assist, -1);
    run_until([] { return faceoff_clock > 0; }, 2000);
    through_faceoff();
    skip_to_end_of_period();
    run_until([] { return period == 3; }, 100);

    // period 3 ends tied: another break, then overtime
    run_until([] { return faceoff_clock > 0; }, 5000);
    through_faceoff();
    skip_to_end_of_period();
    run_until([] { return period == 4; }, 100);
    EXPECT_EQ(game_over, 0);
    int before_overtime = run_until([] { return faceoff_clock > 0; }, 5000);
    EXPECT_EQ(before_overtime, BREAK_TICKS);
    EXPECT_EQ(period_clock, PERIOD_TICKS);
    through_faceoff();

    // the first goal of overtime ends the match
    puck_touch_head = puck_touch_tail = 0;
    puck_touch_push(B);
    EXPECT_TRUE(shoot(1));
    EXPECT_EQ(score[0], 1);
    EXPECT_EQ(score[1], 2);
    EXPECT_EQ(game_over, 1);
    EXPECT_EQ(goal_log[2].scorer, B);
    EXPECT_FALSE(shoot(0));  // after the deciding goal

    // "Game Over!" for 2000 ticks, then a fresh match
    int over = run_until([] { return game_over == 0; }, 5000);
    // the scoring tick already counted one tick of the break
    EXPECT_EQ(1 + shot_ticks + over, BREAK_TICKS);
    EXPECT_EQ(match_number, first_match + 1);
    EXPECT_EQ(period, 0);
    EXPECT_EQ(period_clock, PERIOD_TICKS);
    EXPECT_EQ(score[0] + score[1], 0);
    EXPECT_EQ(goal_count, 0);
    EXPECT_EQ(game_over, 0);
    for (int s : {A, B, C}) {
        EXPECT_EQ(player_slots[s].team, -1);
        EXPECT_EQ(player_slots[s].skeleton, -1);
        EXPECT_EQ(player_slots[s].goals, 0);
    }
    EXPECT_EQ(bodies[0].kind, BODY_PUCK);
}

TEST_F(WholeMatch, SkillsRunWithTheRealGoalLines)
{
    game_mode = GAME_MODE_SKILLS;
    match_reset(host_rules_side());
    join(A, 0);
    tick();
    ASSERT_EQ(player_slots[A].team, 0);
    ASSERT_NE(player_slots[A].skeleton, -1);
    EXPECT_EQ(bodies[1].kind, BODY_VENDING_MACHINE);

    EXPECT_FALSE(shoot(1));  // goal 1 is not the first target
    EXPECT_TRUE(shoot(0));
    EXPECT_EQ(skills_target, 1);
    run_until([] { return goal_pause == 0; }, 300);
    EXPECT_NEAR(bodies[1].position.z, rink_length / 2 + 20, 1e-3f);
    EXPECT_FALSE(shoot(0));
    EXPECT_TRUE(shoot(1));
    EXPECT_EQ(score[0], 2);
    run_until([] { return goal_pause == 0; }, 300);

    period_clock = 3;
    run_until([] { return period_clock == 0; }, 100);
    EXPECT_FALSE(shoot(skills_target));  // "Time Up"
    EXPECT_EQ(score[0], 2);
    int32_t number = match_number;
    player_slots[A].command.buttons = BUTTON_SPECTATE;
    tick();
    EXPECT_EQ(match_number, number + 1);
    EXPECT_EQ(period_clock, SKILLS_TICKS - 1);
    EXPECT_EQ(score[0], 0);
}

TEST_F(WholeMatch, DedicatedServerTickSpawnsPlayersAndShortensTheWarmUp)
{
    host_role.dedicated = true;
    match_reset(host_rules_side());
    join(A, BUTTON_JOIN_RED);
    server_tick();
    EXPECT_NE(player_slots[A].skeleton, -1);
    EXPECT_EQ(period_clock, PERIOD_TICKS - 1);  // one team only: the full warm-up
    join(B, BUTTON_JOIN_BLUE);
    server_tick();
    EXPECT_NE(player_slots[B].skeleton, -1);
    EXPECT_EQ(period_clock, DEDICATED_WARMUP_TICKS - 1);
    EXPECT_EQ(event_read, event_count);  // the server reads past its own events
    EXPECT_EQ(tick_counter, 2);
    host_role.dedicated = false;
}

}  // namespace
