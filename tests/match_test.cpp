/*
 * Drives the match rules through their global state and reads the result back from the same
 * globals: scores, clocks, goal and event logs, player slots and bodies. A test puts the game into
 * a situation by writing those globals, calls credit_goal, start_game, match_reset or match_tick,
 * then compares. Time passes one match_tick at a time, so durations are checked by counting calls.
 * Slots have to be taken after the mode is set, because setting it resets the match, and a reset
 * puts used slots back to team -1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/host_role.h"
#include "sim/rules/event_log.h"
#include "sim/physics/face_contacts.h"
#include "sim/rules/match.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"

namespace {

// Hosting state, clocks and slots are globals that outlive a test, so the fixture sets them again
// before each one. Some tests also call SetUp themselves to give each table row a fresh match.
struct MatchTest : ::testing::Test {
    void SetUp() override
    {
        build_rink();
        // The slots are cleared before set_mode resets the match, since a reset writes one slot
        // event for each slot in use. With none in use, players left by an earlier test add
        // nothing to the new log.
        std::memset(player_slots, 0, sizeof player_slots);
        // Hosting has to be on before the reset below: a reset on a joined client takes the
        // server's match number and builds no puck.
        host_role.hosting = true;
        host_role.dedicated = false;
        puck_hold_key_down = 0;
        faceoff_clock = 0;
        break_clock = 0;
        match_number = 0;
        // A fixed seed makes the random face-off length and puck spin the same on each run.
        match_random_seed(12345);
        set_mode(GAME_MODE_GAME);
    }
    void TearDown() override
    {
        host_role.hosting = false;
        host_role.dedicated = false;
        game_mode = GAME_MODE_GAME;
    }
    // The mode is written first because the reset builds the world for it; in Skills, for
    // instance, body 1 becomes the vending machine.
    void set_mode(int mode)
    {
        game_mode = mode;
        match_reset(host_rules_side());
    }
    static void take_slot(int slot, int team)
    {
        // Writes the slot directly, with -1 meaning that it has no skeleton, so no slot event is
        // logged for the player.
        player_slots[slot].inUse = 1;
        player_slots[slot].team = team;
        player_slots[slot].skeleton = -1;
    }
    // Touches oldest first, as the stick contacts would push them.
    static void set_touches(std::initializer_list<int> slots)
    {
        // Equal head and tail mean an empty queue, so touches from an earlier step cannot become a
        // scorer or an assist.
        puck_touch_head = 0;
        puck_touch_tail = 0;
        for (int s : slots)
            puck_touch_push(s);
    }
    // Warm-up ended by the host, start break over: period 1, puck in play.
    static void to_play()
    {
        // start_game acts in warm-up, where it moves to period 1 with the period clock at 0 and a
        // break running. Writing a full period clock afterwards skips that break. In a later
        // period start_game changes nothing, so a repeated call still refills the clock.
        start_game();
        faceoff_clock = 0;
        period_clock = PERIOD_TICKS;
    }
};

TEST_F(MatchTest, ScorerAndAssistComeFromTheScoringTeamsNewestTouches)
{
    // A, C and D play for team 0 and B for team 1. EMPTY is a slot that nobody takes, so a touch
    // by it must not be credited.
    const int A = 3, B = 7, C = 9, D = 12, EMPTY = 20;
    struct Case {
        std::initializer_list<int> touches;
        // The value -1 means nobody. For touches A, B, C and a goal by team 0, the search goes
        // back from C: C is the scorer, B is passed over as an opponent, and A gets the assist.
        int team, scorer, assist;
    } cases[] = {
        {{A, B, C}, 0, C, A},  // the other team's touch does not break the chain
        {{B}, 0, -1, -1},         {{A, B, C}, 1, B, -1}, {{A, B, A}, 0, A, -1},  // the scorer cannot assist himself
        {{A, EMPTY, C}, 0, C, A},                                                // a slot not in use is passed over
        {{D, A, C}, 0, C, A},  // at most the two newest Red touches count
        {{}, 1, -1, -1},
    };
    for (const Case &c : cases) {
        // Scores, goal log and player totals must start from zero for each row, as the checks
        // below expect exactly one goal.
        SetUp();
        take_slot(A, 0);
        take_slot(B, 1);
        take_slot(C, 0);
        take_slot(D, 0);
        to_play();
        set_touches(c.touches);
        // Entries may already be in the log, so the count before the goal is also the index at
        // which the goal event must appear.
        uint16_t events = event_count;
        credit_goal(host_rules_side(), c.team);
        EXPECT_EQ(score[c.team], 1);
        ASSERT_EQ(goal_count, 1);
        EXPECT_EQ(goal_log[0].team, c.team);
        EXPECT_EQ(goal_log[0].scorer, c.scorer);
        EXPECT_EQ(goal_log[0].assist, c.assist);
        for (int s : {A, B, C, D}) {
            EXPECT_EQ(player_slots[s].goals, s == c.scorer ? 1 : 0);
            EXPECT_EQ(player_slots[s].assists, s == c.assist ? 1 : 0);
        }
        // The sum is computed as int, so the cast brings it back to the 16-bit range of the
        // counter.
        ASSERT_EQ(event_count, (uint16_t)(events + 1));
        const EventEntry &e = event_log[events];
        EXPECT_EQ(event_get_int(e, EVENT_KIND), EVENT_GOAL);
        EXPECT_EQ(event_get_int(e, GOAL_EVENT_TEAM), c.team);
        EXPECT_EQ(event_get_int(e, GOAL_EVENT_SCORER), c.scorer);
        EXPECT_EQ(event_get_int(e, GOAL_EVENT_ASSIST), c.assist);
    }
}

TEST_F(MatchTest, GoalsOutsidePlayDoNotCount)
{
    struct Case {
        const char *when;
        // Each row is a state in which one condition blocks the goal: no period under way, a goal
        // pause still running, a clock at 0, or a game already over.
        int mode, period, clock, pause, over;
    } cases[] = {
        {"warm-up", GAME_MODE_GAME, 0, 20000, 0, 0},
        {"goal pause", GAME_MODE_GAME, 2, 20000, 500, 0},
        {"intermission", GAME_MODE_GAME, 2, 0, 0, 0},
        {"after time, game over", GAME_MODE_GAME, 4, 0, 0, 1},
        {"after the overtime winner", GAME_MODE_GAME, 4, 1, GOAL_PAUSE_TICKS - 1, 1},
        {"practice", GAME_MODE_PRACTICE, 0, 30000, 0, 0},
        {"skills, time up", GAME_MODE_SKILLS, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        set_mode(c.mode);
        period = c.period;
        period_clock = c.clock;
        goal_pause = c.pause;
        game_over = c.over;
        uint16_t events = event_count;
        // Both teams are tried because Skills accepts a goal for the current target alone; with a
        // single call, a rejection could come from the wrong goal rather than from the expired
        // clock.
        credit_goal(host_rules_side(), 0);
        credit_goal(host_rules_side(), 1);
        EXPECT_EQ(score[0] + score[1], 0) << c.when;
        EXPECT_EQ(goal_count, 0) << c.when;
        EXPECT_EQ(event_count, events) << c.when;
    }
}

// The score is raised even when the log has no room, but the scorer's total and the goal event are
// left out together with the log entry.
TEST_F(MatchTest, FullGoalLogStillCountsTheScore)
{
    take_slot(0, 0);
    to_play();
    goal_count = GOAL_LOG_CAPACITY;
    // Slot 0 would be the scorer here, so its total staying at 0 comes from the full log and not
    // from a missing touch.
    set_touches({0});
    uint16_t events = event_count;
    credit_goal(host_rules_side(), 0);
    EXPECT_EQ(score[0], 1);
    EXPECT_EQ(goal_count, GOAL_LOG_CAPACITY);
    EXPECT_EQ(player_slots[0].goals, 0);
    EXPECT_EQ(event_count, events);
}

// A goal in period 4 ends the game at once, sets the clock to 1 and starts the closing break. The
// final score stays up for BREAK_TICKS - 1 ticks, and the next tick resets to a new warm-up.
TEST_F(MatchTest, OvertimeEndsAtTheFirstGoal)
{
    to_play();
    period = 4;
    credit_goal(host_rules_side(), 1);
    EXPECT_EQ(game_over, 1);
    EXPECT_EQ(period_clock, 1);
    EXPECT_EQ(break_clock, BREAK_TICKS);
    int32_t number = match_number;
    for (int t = 0; t < BREAK_TICKS - 1; t++)
        match_tick(host_rules_side());
    EXPECT_EQ(match_number, number);
    EXPECT_EQ(score[1], 1);
    match_tick(host_rules_side());
    EXPECT_EQ(match_number, number + 1);
    EXPECT_EQ(score[1], 0);
    EXPECT_EQ(period, 0);
    EXPECT_EQ(game_over, 0);
    EXPECT_EQ(period_clock, PERIOD_TICKS);
}

// A lead after period 3 ends the game, while a draw leads to overtime. The decision falls one tick
// after the clock runs out: the first tick moves to period 4 with the clock at 0, the second
// compares the scores.
TEST_F(MatchTest, EndOfThirdPeriodDecidesOrGoesToOvertime)
{
    struct Case {
        int red, blue;
        int over;
    } cases[] = {{2, 1, 1}, {2, 2, 0}};
    for (const Case &c : cases) {
        SetUp();
        to_play();
        period = 3;
        period_clock = 1;
        score[0] = c.red;
        score[1] = c.blue;
        match_tick(host_rules_side());
        EXPECT_EQ(period, 4);
        EXPECT_EQ(period_clock, 0);
        match_tick(host_rules_side());
        EXPECT_EQ(game_over, c.over);
        // On the deciding tick a tied game already uses up one tick of the break, whereas a
        // finished game has its break set to the full length.
        EXPECT_EQ(break_clock, c.over ? BREAK_TICKS : BREAK_TICKS - 1);
        // Starts at 1 to include the deciding tick above. This is why the finished game needs
        // BREAK_TICKS + 1 in total and the tied one BREAK_TICKS.
        int ticks = 1;
        // Either outcome ends the loop, since overtime and the reset both refill the period clock.
        // The limit of 5000 turns a break that does not end into a failed check instead of a hang.
        while (period_clock == 0 && game_over == c.over && ticks < 5000) {
            match_tick(host_rules_side());
            ticks++;
        }
        if (c.over) {
            EXPECT_EQ(ticks, BREAK_TICKS + 1);  // then the match resets
            EXPECT_EQ(period, 0);
        } else {
            EXPECT_EQ(ticks, BREAK_TICKS);  // overtime starts with a face-off
            EXPECT_EQ(period, 4);
            EXPECT_EQ(period_clock, PERIOD_TICKS);
            EXPECT_EQ(faceoff_clock, FACEOFF_TICKS);
        }
    }
}

TEST_F(MatchTest, StartGameOnlyActsInWarmUp)
{
    period_clock = 12345;
    start_game();
    EXPECT_EQ(period, 1);
    EXPECT_EQ(period_clock, 0);
    EXPECT_EQ(break_clock, START_BREAK_TICKS);
    // The second call comes in period 1, so this odd value must survive it; a restart would put
    // the clock back to 0.
    period_clock = 777;
    start_game();
    EXPECT_EQ(period_clock, 777);
    EXPECT_EQ(break_clock, START_BREAK_TICKS);
}

TEST_F(MatchTest, FaceoffHoldsAndSpinsThePuckThenDropsItWithin801To1000Ticks)
{
    // Both start at the far end of the possible range so that the first seed replaces them.
    int shortest = FACEOFF_TICKS, longest = 0;
    for (uint32_t seed = 1; seed <= 200; seed++) {
        match_random_seed(seed);
        // After the first seed the period is already 1, so what matters here is that the period
        // clock is refilled for the check after the loop.
        to_play();
        faceoff_clock = FACEOFF_TICKS;
        int held = 0;
        while (faceoff_clock > 0) {
            // The puck is moved away and touched before each tick, which proves that the hold puts
            // it back and empties the touch queue on each tick, not just at the start.
            set_touches({1, 2});
            bodies[0].position = vec3(3, 0.04f, 5);
            match_tick(host_rules_side());
            held++;
            const Body &puck = bodies[0];
            ASSERT_EQ(puck.position.x, rink_width / 2);
            ASSERT_EQ(puck.position.y, 1.125f);
            ASSERT_EQ(puck.position.z, rink_length / 2);
            ASSERT_EQ(puck.previousPosition.z, puck.position.z);
            ASSERT_EQ(puck_touch_head, puck_touch_tail);
            ASSERT_FLOAT_EQ(puck.velocity.y, -1.0f / 30.0f);
            const float w[3] = {puck.angularVelocity.x, puck.angularVelocity.y, puck.angularVelocity.z};
            const float l[3] = {puck.angularMomentum.x, puck.angularMomentum.y, puck.angularMomentum.z};
            const float inv[3] = {puck.inverseInertia.x, puck.inverseInertia.y, puck.inverseInertia.z};
            for (int a = 0; a < 3; a++) {
                // Spin is drawn in steps of 1/1024 per axis, from -128/1024 = -0.125 to 127/1024,
                // about 0.124. Scaling by a power of two is exact in float, so the whole-number
                // test needs no tolerance.
                float r = w[a] * 1024.0f;
                ASSERT_EQ(r, std::floor(r));
                ASSERT_GE(r, -128.0f);
                ASSERT_LE(r, 127.0f);
                // Angular momentum has to match the spin through the inverse inertia.
                ASSERT_FLOAT_EQ(l[a] * inv[a], w[a]);
            }
        }
        // the clock stands still while the puck is held and runs from the
        // tick of the release
        EXPECT_EQ(period_clock, PERIOD_TICKS - 1);
        shortest = std::min(shortest, held);
        longest = std::max(longest, held);
    }
    EXPECT_GE(shortest, 801);
    EXPECT_LE(longest, 1000);
    EXPECT_GT(longest - shortest, 50);  // a real spread, not one fixed time
}

// Seeding again before the second run must repeat the same hold length. The match is still in
// warm-up, so this also shows that a face-off runs there.
TEST_F(MatchTest, SameSeedSameFaceoff)
{
    int held[2];
    for (int run = 0; run < 2; run++) {
        match_random_seed(99);
        faceoff_clock = FACEOFF_TICKS;
        held[run] = 0;
        while (faceoff_clock > 0) {
            match_tick(host_rules_side());
            held[run]++;
        }
    }
    EXPECT_EQ(held[0], held[1]);
}

TEST_F(MatchTest, DedicatedServerShortensTheWarmUpOnceBothTeamsHavePlayers)
{
    struct Case {
        int dedicated, red, blue;
        // The cut happens before the clock runs in the same tick, so 25000 becomes
        // DEDICATED_WARMUP_TICKS and then loses one. Without a cut it becomes 24999.
        int32_t expect;
    } cases[] = {
        {1, 1, 1, DEDICATED_WARMUP_TICKS - 1},  // cut, then this tick runs
        {1, 1, 0, 24999},
        {0, 1, 1, 24999},  // a hosting client never shortens it
    };
    for (const Case &c : cases) {
        SetUp();
        host_role.dedicated = c.dedicated;
        if (c.red)
            take_slot(0, 0);
        if (c.blue)
            take_slot(1, 1);
        period_clock = 25000;
        match_tick(host_rules_side());
        EXPECT_EQ(period_clock, c.expect);
    }
    // below 2000 already: it never rises again
    host_role.dedicated = true;
    // Both slots are still taken from the last row, so the condition for shortening holds and the
    // low clock alone prevents a change.
    period_clock = 1500;
    match_tick(host_rules_side());
    EXPECT_EQ(period_clock, 1499);
}

TEST_F(MatchTest, MatchResetStartsAFreshMatchOnEachSide)
{
    take_slot(2, 0);
    take_slot(5, 1);
    player_slots[2].goals = 3;
    player_slots[5].assists = 1;
    player_slots[2].command.buttons = BUTTON_JUMP;
    std::strcpy(player_slots[5].name, "Blue");
    to_play();
    score[0] = 2;
    goal_count = 4;
    goal_pause = 10;
    tick_counter = 77;
    // This entry must be gone after the reset; otherwise the count of two slot events below would
    // not hold.
    log_text_event(-1, "old news");
    int32_t number = match_number;

    // The players keep their slots but lose team, totals, skeleton and pending buttons, and the
    // slot events report them with team -1.
    match_reset(host_rules_side());
    EXPECT_EQ(match_number, number + 1);
    EXPECT_EQ(period, 0);
    EXPECT_EQ(period_clock, PERIOD_TICKS);
    EXPECT_EQ(score[0], 0);
    EXPECT_EQ(goal_pause, 0);
    EXPECT_EQ(goal_count, 0);
    EXPECT_EQ(tick_counter, 0);
    EXPECT_EQ(bond_count, 0);
    for (int s : {2, 5}) {
        EXPECT_EQ(player_slots[s].team, -1);
        EXPECT_EQ(player_slots[s].goals, 0);
        EXPECT_EQ(player_slots[s].assists, 0);
        EXPECT_EQ(player_slots[s].skeleton, -1);
        EXPECT_EQ(player_slots[s].command.buttons, 0);
    }
    // the log holds exactly one slot event per used slot
    ASSERT_EQ(event_count, 2);
    EXPECT_EQ(event_read, 0);
    EXPECT_EQ(event_get_int(event_log[0], SLOT_EVENT_SLOT), 2);
    EXPECT_EQ(event_get_int(event_log[1], SLOT_EVENT_SLOT), 5);
    EXPECT_EQ(event_get_int(event_log[1], SLOT_EVENT_TEAM), -1);
    // a fresh puck is body 0, nothing else exists
    EXPECT_TRUE(bodies[0].inUse);
    EXPECT_EQ(bodies[0].kind, BODY_PUCK);
    EXPECT_EQ(bodies[0].position.y, 1.625f);
    EXPECT_EQ(bodies[0].position.z, rink_length / 2);
    for (int b = 1; b < MAX_BODIES; b++)
        EXPECT_FALSE(bodies[b].inUse) << b;

    // a joined client takes the server's number and builds no world
    host_role.hosting = false;
    server_match_number = 41;
    match_reset(host_rules_side());
    EXPECT_EQ(match_number, 41);
    EXPECT_FALSE(bodies[0].inUse);
    EXPECT_EQ(event_count, 0);
}

TEST_F(MatchTest, SkillsRunAlternatesTargetsAndMovesTheMachine)
{
    set_mode(GAME_MODE_SKILLS);
    take_slot(0, 0);
    EXPECT_EQ(period_clock, SKILLS_TICKS);
    ASSERT_EQ(bodies[1].kind, BODY_VENDING_MACHINE);
    EXPECT_EQ(bodies[1].position.z, rink_length / 2 - 20);

    int ticks = 0;
    int expect_target = 0;
    while (period_clock > 0) {
        // Scores on ticks 999, 1999 and so on up to 11999, which gives the 12 goals expected at
        // the end.
        if (ticks % 1000 == 999) {
            credit_goal(host_rules_side(), 1 - skills_target);  // wrong goal: nothing
            EXPECT_EQ(goal_pause, 0);
            credit_goal(host_rules_side(), skills_target);
            expect_target = 1 - expect_target;
            EXPECT_EQ(skills_target, expect_target);
            EXPECT_EQ(goal_pause, SKILLS_GOAL_PAUSE_TICKS);
            int32_t clock = period_clock;
            // These pause ticks are left out of the count on purpose: the clock stands still
            // during them, so the total must still equal SKILLS_TICKS.
            for (int t = 0; t < SKILLS_GOAL_PAUSE_TICKS; t++)
                match_tick(host_rules_side());
            EXPECT_EQ(period_clock, clock);  // the clock stops during the pause
            const Body &machine = bodies[1];
            // The machine stands 20 before the centre for target 0 and 20 beyond it for target 1,
            // and makes a half turn, so the z part of its third row changes sign.
            float side = skills_target == 0 ? -20.0f : 20.0f;
            EXPECT_EQ(machine.position.z, rink_length / 2 + side);
            EXPECT_EQ(machine.position.x, rink_width / 2);
            EXPECT_NEAR(machine.orientation.row[2].z, skills_target == 0 ? 1.0f : -1.0f, 1e-5f);
            EXPECT_EQ(bodies[0].position.z, rink_length / 2);
            EXPECT_EQ(bodies[0].position.y, 1.625f);
        }
        match_tick(host_rules_side());
        ticks++;
    }
    EXPECT_EQ(ticks, SKILLS_TICKS);
    // Hits on either target go to score[0], although the target alternates between 0 and 1.
    EXPECT_EQ(score[0], 12);
    credit_goal(host_rules_side(), skills_target);
    EXPECT_EQ(score[0], 12);  // time is up

    // staying on the ice keeps the result; spectating restarts the run
    for (int t = 0; t < 100; t++)
        match_tick(host_rules_side());
    EXPECT_EQ(score[0], 12);
    int32_t number = match_number;
    // The button is read from the slot's command. The reset and the first tick of the new run
    // happen in the same match_tick, hence SKILLS_TICKS - 1 below.
    player_slots[0].command.buttons = BUTTON_SPECTATE;
    match_tick(host_rules_side());
    EXPECT_EQ(match_number, number + 1);
    EXPECT_EQ(score[0], 0);
    EXPECT_EQ(period_clock, SKILLS_TICKS - 1);  // the new run's first tick
    EXPECT_EQ(skills_target, 0);
    EXPECT_EQ(bodies[1].kind, BODY_VENDING_MACHINE);
}

TEST_F(MatchTest, PracticeFetchPutsThePuckInFrontOfSkaterZero)
{
    set_mode(GAME_MODE_PRACTICE);
    take_slot(0, 0);
    skeletons[0].inUse = 1;
    skeletons[0].slot = 0;
    Segment &waist = skeletons[0].segments[SEG_WAIST];
    mat3_identity(waist.orientation);
    waist.position = vec3(10, 1.25f, 20);
    waist.velocity = vec3(0.01f, 0, -0.05f);
    // Turning the waist by half a radian gives the facing an x part, so a fetch that ignored
    // orientation would put the puck in the wrong place.
    mat3_rotate_about_axis(waist.orientation, waist.orientation.row[1], 0.5f);
    // Gives the puck a spin so that the zero checked below shows that the fetch clears it.
    bodies[0].angularVelocity = vec3(1, 2, 3);

    match_tick(host_rules_side());  // no button, nothing moves
    EXPECT_EQ(bodies[0].position.z, rink_length / 2);

    // Fetch is read from the skeleton's command, not from the slot's as with the spectate button.
    skeletons[0].command.buttons = BUTTON_FETCH_PUCK;
    match_tick(host_rules_side());
    const Body &puck = bodies[0];
    const Vec3 &ahead = waist.orientation.row[2];
    // Forward is the negative third row of the waist's orientation, so the puck lands 1.75 ahead
    // of the waist. It also takes over the waist's velocity, and its previous position is moved
    // along with it.
    EXPECT_FLOAT_EQ(puck.position.x, 10 - 1.75f * ahead.x);
    EXPECT_FLOAT_EQ(puck.position.y, 1.25f - 1.75f * ahead.y);
    EXPECT_FLOAT_EQ(puck.position.z, 20 - 1.75f * ahead.z);
    EXPECT_EQ(puck.previousPosition.x, puck.position.x);
    EXPECT_EQ(puck.velocity.x, 0.01f);
    EXPECT_EQ(puck.velocity.z, -0.05f);
    EXPECT_EQ(puck.angularVelocity.y, 0.0f);
    EXPECT_EQ(puck.orientation.row[0].x, 1.0f);
    EXPECT_EQ(period_clock, PERIOD_TICKS);  // no clock in Practice
}

TEST_F(MatchTest, PracticeHoldKeyKeepsThePuckOverCentreIce)
{
    set_mode(GAME_MODE_PRACTICE);
    puck_hold_key_down = 1;
    // With the key down, each tick restarts the face-off and then counts one tick off it, so the
    // clock reads FACEOFF_TICKS - 1 each time. The 3000 ticks are well past the 1000 after which a
    // normal face-off has dropped the puck.
    for (int t = 0; t < 3000; t++) {
        match_tick(host_rules_side());
        ASSERT_EQ(faceoff_clock, FACEOFF_TICKS - 1);
        ASSERT_EQ(bodies[0].position.y, 1.125f);
    }
    puck_hold_key_down = 0;
    int held = 0;
    while (faceoff_clock > 0) {
        match_tick(host_rules_side());
        held++;
    }
    // The last tick with the key down already used one tick of the face-off, so the usual 801 to
    // 1000 becomes 800 to 999.
    EXPECT_GE(held, 800);
    EXPECT_LE(held, 999);
}

}  // namespace
