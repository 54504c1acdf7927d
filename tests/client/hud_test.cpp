// The texts the HUD chooses from the match variables: clock digits, period
// labels, break messages and prompts.
#include <gtest/gtest.h>

#include <cstring>

#include "client/camera.h"
#include "client/drawn_view.h"
#include "client/hud.h"
#include "common/host_role.h"
#include "sim/rules/match.h"
#include "sim/physics/world.h"

namespace {

// Each text function here reads the match's global variables, so a test sets those globals, calls
// the function and compares the string, the number or the null it returns. The fixture puts the
// shared globals into a known state before and after each test: a full clock in period 0, no
// score, not hosting and empty player slots. It leaves out drawn_world and game_mode, so the tests
// that change those put them back themselves. The get-up hint and the warm-up line also depend on
// earlier calls, so there the order and the times of the calls matter.
struct MatchState : ::testing::Test {
    void SetUp() override
    {
        period_clock = PERIOD_TICKS;
        period = 0;
        score[0] = score[1] = 0;
        game_over = 0;
        host_role.hosting = false;
        spectator_camera_mode = 0;
        std::memset(player_slots, 0, sizeof(player_slots));
    }
    void TearDown() override { SetUp(); }
};

TEST(ClockDigits, MinutesTensAndSeconds)
{
    struct Case {
        int32_t clock;
        int32_t digits[3];
    };
    // The clock counts hundredths of a second and the part below a second is cut off: 29999 is 299
    // whole seconds, shown as 4:59, and 99 shows 0:00.
    const Case cases[] = {{29999, {4, 5, 9}}, {100, {0, 0, 1}}, {99, {0, 0, 0}}, {30000, {5, 0, 0}}};
    for (const Case &c : cases) {
        int32_t d[3];
        clock_digits(c.clock, d);
        EXPECT_EQ(d[0], c.digits[0]) << c.clock;
        EXPECT_EQ(d[1], c.digits[1]) << c.clock;
        EXPECT_EQ(d[2], c.digits[2]) << c.clock;
    }
}

TEST_F(MatchState, PeriodLabels)
{
    struct Case {
        int32_t clock, period, red, blue;
        const char *label;  // nullptr: none
        int32_t number;
    };
    // With the clock running, the number is the period itself, or the period less 3 in later
    // overtimes (6 gives 3). With the clock at 0 the coming period is already set, so the break
    // before period 2 is "Int 1". At 0 before period 4 the score decides: 2-2 gives a break, 2-1
    // gives no label.
    const Case cases[] = {
        {100, 0, 0, 0, "Warmup", 0}, {100, 2, 0, 0, "/i", 2},   {100, 4, 0, 0, "OT", 0},
        {100, 6, 1, 1, "/iOT", 3},   {0, 1, 0, 0, "Start", 0},  {0, 0, 0, 0, "Start", 0},
        {0, 2, 0, 0, "Int /i", 1},   {0, 4, 2, 2, "Int /i", 3}, {0, 4, 2, 1, nullptr, 0},
    };
    for (const Case &c : cases) {
        period_clock = c.clock;
        period = c.period;
        score[0] = c.red;
        score[1] = c.blue;
        int32_t number = -1;
        const char *label = period_label(&number);
        // Without a label there is no number to check, so the case ends here.
        if (c.label == nullptr) {
            EXPECT_EQ(label, nullptr) << c.period;
            continue;
        }
        ASSERT_NE(label, nullptr) << c.period;
        EXPECT_STREQ(label, c.label) << c.period;
        EXPECT_EQ(number, c.number) << c.period;
    }
}

TEST_F(MatchState, BreakMessagesAndGameOver)
{
    period_clock = 0;
    period = 1;
    EXPECT_STREQ(break_message(), "Game Starting");
    period = 3;
    EXPECT_STREQ(break_message(), "Intermission");
    // The clock is still 0 here, so it is game_over alone that silences the message.
    game_over = 1;
    EXPECT_EQ(break_message(), nullptr);
    // The other way round: the game is not over, but a running clock means there is no break.
    period_clock = 5;
    game_over = 0;
    EXPECT_EQ(break_message(), nullptr);
}

TEST_F(MatchState, TeamPromptOnlyForSpectatorWithoutSpectatorCamera)
{
    // A slot of -1 means no own player, and it must give no prompt.
    EXPECT_FALSE(team_prompt_shown(-1));
    player_slots[0].inUse = 1;
    player_slots[0].team = -1;
    EXPECT_TRUE(team_prompt_shown(0));
    spectator_camera_mode = 1;
    EXPECT_FALSE(team_prompt_shown(0));
    spectator_camera_mode = 0;
    // The spectator camera is off again, so only being on a team hides the prompt now.
    player_slots[0].team = 0;
    EXPECT_FALSE(team_prompt_shown(0));
}

TEST_F(MatchState, HostPromptsOnlyWhileHosting)
{
    EXPECT_EQ(host_prompt(), nullptr);
    host_role.hosting = true;
    EXPECT_STREQ(host_prompt(), "Press F1 to start the game");
    period = 2;
    EXPECT_EQ(host_prompt(), nullptr);
    // The period is still 2, where the start prompt was just absent; the end of the game brings a
    // prompt back in any case.
    game_over = 1;
    EXPECT_STREQ(host_prompt(), "Press F1 to restart the game");
}

}  // namespace

namespace {

// The get-up hint: the own skater, as drawn, tipped past standing for a
// whole second; it goes as soon as the skater is up, and counts afresh.
TEST_F(MatchState, GetUpHintAfterASecondDown)
{
    // The slot and the skeleton index differ on purpose, so using one in place of the other would
    // look at an empty entry.
    const int slot = 2, k = 4;
    player_slots[slot].inUse = 1;
    player_slots[slot].skeleton = k;
    std::memset(&drawn_world, 0, sizeof drawn_world);
    drawn_world.skeletonInUse[k] = 1;
    Mat3 &waist = drawn_world.segments[k][SEG_WAIST].orientation;
    mat3_identity(waist);
    // The function remembers between calls when the skater went down; this upright call makes sure
    // no count is running.
    EXPECT_FALSE(get_up_hint_shown(slot, 0.0));
    mat3_rotate_about_axis(waist, Vec3{1, 0, 0}, 1.2f);  // face down, the up axis at 0.36
    struct Step {
        double ms;
        // The count starts at the first call that finds the skater down, at 100 ms. At 1099 ms
        // only 999 ms have passed; at 1100 ms the full 1000 have.
        bool shown;
    } steps[] = {{100.0, false}, {1099.0, false}, {1100.0, true}, {5000.0, true}};
    for (const Step &st : steps)
        EXPECT_EQ(get_up_hint_shown(slot, st.ms), st.shown) << st.ms;
    mat3_identity(waist);
    EXPECT_FALSE(get_up_hint_shown(slot, 5010.0));
    // Tipped about another axis this time: only how far the up axis has sunk counts, not the
    // direction of the fall.
    mat3_rotate_about_axis(waist, Vec3{0, 0, 1}, 1.2f);
    EXPECT_FALSE(get_up_hint_shown(slot, 6000.0));  // down again: a new second
    EXPECT_TRUE(get_up_hint_shown(slot, 7000.0));
    EXPECT_FALSE(get_up_hint_shown(-1, 7000.0));  // no own skater: no hint
    // The call without an own skater also ended the count, so a skater down since 6000 has to wait
    // a new second.
    EXPECT_FALSE(get_up_hint_shown(slot, 7001.0));
    std::memset(&drawn_world, 0, sizeof drawn_world);
}

// A joined server's warm-up says when play starts: the seconds its clock has
// left while the clock moves, or that the admin is awaited while it stands.
TEST_F(MatchState, JoinedWarmupSaysWhenPlayStarts)
{
    struct Case {
        const char *what;
        int32_t hosting, mode, period, clock;
        uint32_t stillMs;  // how long the clock has stood at `clock`
        const char *line;  // nullptr: none
        int32_t seconds;
    };
    const Case cases[] = {
        {"clock moving", 0, GAME_MODE_GAME, 0, 1950, 10, "Play starts in /i s", 19},
        {"the last second shows 0, as the clock does", 0, GAME_MODE_GAME, 0, 99, 10, "Play starts in /i s", 0},
        {"just under the still time", 0, GAME_MODE_GAME, 0, 1950, WARMUP_CLOCK_STILL_MS - 1, "Play starts in /i s", 19},
        {"clock held", 0, GAME_MODE_GAME, 0, 1950, WARMUP_CLOCK_STILL_MS, "Waiting for the admin to start", 0},
        {"hosted: F1 prompt instead", 1, GAME_MODE_GAME, 0, 1950, 10, nullptr, 0},
        {"first period", 0, GAME_MODE_GAME, 1, 1950, 10, nullptr, 0},
        {"practice", 0, GAME_MODE_PRACTICE, 0, 1950, 10, nullptr, 0},
        {"warm-up over, break", 0, GAME_MODE_GAME, 0, 0, 10, nullptr, 0},
    };
    // The time moves far on for each case, so how long the clock stood in one case cannot reach
    // into the next.
    uint32_t now = 5000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        now += 100000;
        // Several cases in a row use the clock 1950. Noting 1951 first makes the second note a
        // real change, so standing still is measured from now + 1 and not from an earlier case.
        note_period_clock(c.clock + 1, now);  // the clock moved ...
        note_period_clock(c.clock, now + 1);  // ... to its value, then stood
        host_role.hosting = c.hosting != 0;
        const int32_t match[3] = {c.mode, c.period, c.clock};
        int32_t *const into[3] = {&game_mode, &period, &period_clock};
        for (int k = 0; k < 3; k++)
            *into[k] = match[k];
        // Starting from -1 shows that the function writes the seconds itself, as 0 when the line
        // has no number or there is no line.
        int32_t seconds = -1;
        const char *line = warmup_line(now + 1 + c.stillMs, &seconds);
        // EXPECT_STREQ takes null on either side and finds null equal only to null, so cases
        // without a line need no branch.
        EXPECT_STREQ(line, c.line);
        EXPECT_EQ(seconds, c.seconds);
    }
    game_mode = GAME_MODE_GAME;
}

}  // namespace
