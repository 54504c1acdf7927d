/*
 * Checks how players get a team and a skater on a host that also plays. Nearly every test takes
 * one path: join() fills a slot, press() or a direct write sets its command, and team_tick() turns
 * that into a team, a skeleton and a slot event in the log. Slots, skeletons, log and game mode
 * are globals, so the fixture sets up the shared state before each test, and tests that count
 * events note event_count or clear the log first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/host_role.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/rules/teams.h"
#include "sim/physics/world.h"

namespace {

// match_reset() comes last in SetUp() so that it runs with the rink, host role and mode in place.
// TearDown() puts back the hosting flag, team limit and mode, since a leftover limit of 2 would
// change later tests in the same program.
struct TeamsTest : ::testing::Test {
    void SetUp() override
    {
        build_rink();
        std::memset(player_slots, 0, sizeof player_slots);
        host_role.hosting = true;
        host_role.dedicated = false;
        team_max_active = 5;
        game_mode = GAME_MODE_GAME;
        match_reset(host_rules_side());
    }
    void TearDown() override
    {
        host_role.hosting = false;
        team_max_active = 5;
        game_mode = GAME_MODE_GAME;
    }
    // Gives the slot no team and no skeleton, the state from which team_tick() places a player.
    // The command is left alone, so buttons set earlier stay pressed.
    static void join(int slot)
    {
        player_slots[slot].inUse = 1;
        player_slots[slot].team = -1;
        player_slots[slot].skeleton = -1;
    }
    static void press(int slot, int buttons) { player_slots[slot].command.buttons = buttons; }
    static int slot_events_for(int slot)
    {
        int n = 0;
        // The 16-bit index wraps from 65535 to 0, so the loop tests != and not <: from 65534 to 1
        // it visits 65534, 65535 and 0.
        for (uint16_t i = event_read; i != event_count; i++) {
            const EventEntry &e = event_log[i];
            if (event_get_int(e, EVENT_KIND) == EVENT_SLOT && event_get_int(e, SLOT_EVENT_SLOT) == slot)
                n++;
        }
        return n;
    }
};

TEST_F(TeamsTest, FindFreeSlotTakesTheLowestFreeIndex)
{
    EXPECT_EQ(find_free_slot(), 0);
    join(0);
    join(2);
    EXPECT_EQ(find_free_slot(), 1);
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
        join(i);
    EXPECT_EQ(find_free_slot(), -1);
}

TEST_F(TeamsTest, GameJoinsOnlyByButtonAndAFullTeamRefuses)
{
    team_max_active = 2;
    for (int s = 0; s < 5; s++)
        join(s);
    press(0, BUTTON_JOIN_RED);
    press(1, BUTTON_JOIN_RED);
    press(2, BUTTON_JOIN_RED);                     // Red is full by now
    press(3, BUTTON_JOIN_RED | BUTTON_JOIN_BLUE);  // both: ends on Blue
    // slot 4 presses nothing
    team_tick();
    // Slots are served from the lowest index, so with a limit of 2, slots 0 and 1 fill Red and
    // slot 2 is refused. A team of -1 must go with no skeleton.
    const int expect[5] = {0, 0, -1, 1, -1};
    for (int s = 0; s < 5; s++) {
        EXPECT_EQ(player_slots[s].team, expect[s]) << s;
        EXPECT_EQ(player_slots[s].skeleton != -1, expect[s] != -1) << s;
    }
    // A refusal is not final: slot 2 gets in by asking for the other team, and with slot 3 it
    // fills Blue.
    press(2, BUTTON_JOIN_BLUE);
    team_tick();
    EXPECT_EQ(player_slots[2].team, 1);
    press(4, BUTTON_JOIN_BLUE);  // Blue is full now
    team_tick();
    EXPECT_EQ(player_slots[4].team, -1);
    EXPECT_EQ(player_slots[4].skeleton, -1);
}

TEST_F(TeamsTest, SkatersSpawnFacingTheGoalTheyAttack)
{
    join(0);
    join(1);
    press(0, BUTTON_JOIN_RED);
    press(1, BUTTON_JOIN_BLUE);
    uint16_t before = event_count;
    team_tick();
    struct Case {
        int slot;
        float z;
        // The z part of the waist's row[2]. A skater looks along -row[2], so 1 means Red looks
        // toward z = 0 and -1 means Blue looks toward the far end.
        float facingZ;
    } cases[] = {
        {0, rink_length / 2 + 2, 1.0f},
        {1, rink_length / 2 - 2, -1.0f},
    };
    for (const Case &c : cases) {
        int k = player_slots[c.slot].skeleton;
        ASSERT_NE(k, -1);
        const Skeleton &sk = skeletons[k];
        EXPECT_EQ(sk.slot, c.slot);
        EXPECT_EQ(sk.team, player_slots[c.slot].team);
        EXPECT_NEAR(sk.segments[SEG_WAIST].position.x, rink_width / 2, 1e-5f);
        EXPECT_NEAR(sk.segments[SEG_WAIST].position.y, 1.25f, 1e-5f);
        EXPECT_NEAR(sk.segments[SEG_WAIST].position.z, c.z, 1e-5f);
        EXPECT_NEAR(sk.segments[SEG_WAIST].orientation.row[2].z, c.facingZ, 1e-5f);
        EXPECT_EQ(slot_events_for(c.slot), 1);
    }
    EXPECT_EQ(event_count, (uint16_t)(before + 2));
    const EventEntry &e = event_log[before + 1];
    EXPECT_EQ(event_get_int(e, SLOT_EVENT_TEAM), 1);
    EXPECT_EQ(event_get_int(e, SLOT_EVENT_SKELETON), player_slots[1].skeleton);
}

TEST_F(TeamsTest, SkillsAndPracticeJoinRedAtOnceAndSpectatingRespawns)
{
    for (int mode : {GAME_MODE_SKILLS, GAME_MODE_PRACTICE}) {
        game_mode = mode;
        match_reset(host_rules_side());
        join(0);
        // The counts of 1, 2 and 3 below take in all unread events of slot 0, so the log is
        // emptied just before the first tick.
        event_log_clear();
        team_tick();
        EXPECT_EQ(player_slots[0].team, 0);
        int first = player_slots[0].skeleton;
        ASSERT_NE(first, -1);
        EXPECT_EQ(slot_events_for(0), 1);

        // one tick as a spectator: the skater goes and the slot is logged
        press(0, BUTTON_SPECTATE);
        team_tick();
        EXPECT_EQ(player_slots[0].team, -1);
        EXPECT_EQ(player_slots[0].skeleton, -1);
        EXPECT_FALSE(skeletons[first].inUse);
        EXPECT_EQ(slot_events_for(0), 2);
        // The subtraction is done in int, so an event_count of 0 gives -1, which the cast turns
        // into index 65535.
        const EventEntry &gone = event_log[(uint16_t)(event_count - 1)];
        EXPECT_EQ(event_get_int(gone, SLOT_EVENT_TEAM), -1);
        EXPECT_EQ(event_get_int(gone, SLOT_EVENT_SKELETON), -1);

        // next tick it is back on Red with a new skater at centre ice
        press(0, 0);
        team_tick();
        EXPECT_EQ(player_slots[0].team, 0);
        int again = player_slots[0].skeleton;
        ASSERT_NE(again, -1);
        EXPECT_NEAR(skeletons[again].segments[SEG_WAIST].position.z, rink_length / 2 + 2, 1e-5f);
        EXPECT_EQ(slot_events_for(0), 3);
    }
}

TEST_F(TeamsTest, CommandReachesTheSkaterFromTheTickAfterSpawning)
{
    join(0);
    Command &c = player_slots[0].command;
    c.buttons = BUTTON_JOIN_RED | BUTTON_JUMP;
    c.stickTwist = 0.1f;
    c.turn = 0.2f;
    c.unusedAxis = 0.3f;
    c.forward = 0.4f;
    c.stickYaw = 0.5f;
    c.stickPitch = 0.6f;
    c.lookYaw = 0.7f;
    c.lookPitch = 0.8f;
    team_tick();
    const Skeleton &sk = skeletons[player_slots[0].skeleton];
    EXPECT_EQ(sk.command.forward, 0.0f);  // creation tick: nothing copied
    team_tick();
    EXPECT_EQ(sk.command.buttons, BUTTON_JOIN_RED | BUTTON_JUMP);
    // Each axis has its own value, so two swapped in the copy would fail.
    float Command::*const axes[] = {&Command::stickTwist, &Command::turn,     &Command::unusedAxis,
                                    &Command::forward,    &Command::stickYaw, &Command::stickPitch,
                                    &Command::lookYaw,    &Command::lookPitch};
    const float expect[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(sk.command.*axes[i], expect[i]) << i;
}

TEST_F(TeamsTest, NoFreeSkeletonLeavesThePlayerWaiting)
{
    Mat3 facing;
    mat3_identity(facing);
    for (int k = 0; k < MAX_SKELETONS; k++)
        ASSERT_NE(create_skater(-1, vec3(5, 1.25f, 5 + 0.5f * k), facing), -1);
    join(3);
    press(3, BUTTON_JOIN_BLUE);
    uint16_t before = event_count;
    team_tick();
    EXPECT_EQ(player_slots[3].team, 1);
    EXPECT_EQ(player_slots[3].skeleton, -1);
    EXPECT_EQ(event_count, before);
    // Index 17 is now the only free one, so the next tick must use it. The player kept its team
    // while waiting, and the single new event is the spawn's.
    remove_skeleton(17);
    team_tick();
    EXPECT_EQ(player_slots[3].skeleton, 17);
    EXPECT_EQ(event_count, (uint16_t)(before + 1));
}

}  // namespace
