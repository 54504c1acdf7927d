// Every way a skater takes the ice puts it clear of the others, in games with
// computer players and in games of people only: at the tick a skater appears
// no other skater's waist is within SPAWN_CLEARANCE, and a person standing
// still at the spawn point is neither spawned into nor run over while the
// computer players line up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/host_role.h"
#include "server/game_tick.h"
#include "server/server_side.h"
#include "server/server_start.h"
#include "sim/ai/ai.h"
#include "sim/physics/world.h"
#include "sim/rules/world_tick.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/rules/teams.h"

namespace {

float waist_gap(int a, int b)
{
    const Vec3 &p = skeletons[a].segments[SEG_WAIST].position, &q = skeletons[b].segments[SEG_WAIST].position;
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z));
}

// Ticks a path is watched after its last skater appeared: long enough for a
// skater spawned into another to be knocked over (that takes under a second).
constexpr int SETTLE_TICKS = 300;
constexpr int WATCH_TICKS_MOST = 1500;

struct SpawnClearFixture : ::testing::Test {
    int32_t inUseBefore[MAX_SKELETONS] = {};
    float closestAtSpawn = 1e9f;
    int appeared = 0;
    int lastAppeared = 0;  // ticks() count of the tick the last skater appeared
    int ticked = 0;

    void TearDown() override
    {
        std::memset(ai_players, 0, sizeof ai_players);
        ai_bots_wanted = -1;
        host_role.hosting = false;
        host_role.dedicated = false;
        game_mode = GAME_MODE_GAME;
        team_max_active = TEAM_MAX_HOSTED;
        std::memset(player_slots, 0, sizeof player_slots);
        match_reset(host_rules_side());
        faceoff_clock = 0;  // the match reset leaves a held puck held
    }

    // A game's server as the game starts one; a person in slot 0 when `person`.
    static void start(bool dedicated, int game, int bots, bool person)
    {
        server_start_game(ServerStart{dedicated ? 1 : 0, TEAM_MAX_HOSTED, game, bots, nullptr});
        match_random_seed(7);
        if (person)
            take_slot(0);
    }
    static void take_slot(int slot)
    {
        PlayerSlot &p = player_slots[slot];
        std::memset(&p, 0, sizeof p);
        p.inUse = 1;
        p.team = -1;
        p.skeleton = -1;
        p.admin = 1;
        std::snprintf(p.name, PLAYER_NAME_SIZE, "Person %d", slot);
    }

    // One authoritative tick without the network; the skaters that appeared
    // at team handling are measured against every other skater there.
    void tick()
    {
        ticked++;
        ai_tick();
        team_tick();
        for (int k = 0; k < MAX_SKELETONS; k++) {
            if (!skeletons[k].inUse || inUseBefore[k])
                continue;
            appeared++;
            lastAppeared = ticked;
            for (int o = 0; o < MAX_SKELETONS; o++)
                if (o != k && skeletons[o].inUse)
                    closestAtSpawn = std::fmin(closestAtSpawn, waist_gap(k, o));
        }
        for (int k = 0; k < MAX_SKELETONS; k++)
            inUseBefore[k] = skeletons[k].inUse;
        world_step(host_rules_side());
        match_tick(host_rules_side());
        advance_tick_counter();
        apply_events(host_rules_side());
        // the person in slot 0 presses nothing once on the ice
        if (player_slots[0].inUse && !ai_players[0].active && player_slots[0].skeleton >= 0)
            player_slots[0].command.buttons = 0;
    }
    void ticks(int n)
    {
        for (int t = 0; t < n; t++)
            tick();
    }
    static int skaters()
    {
        int n = 0;
        for (const Skeleton &k : skeletons)
            n += k.inUse ? 1 : 0;
        return n;
    }
    static void press(int slot, int buttons) { player_slots[slot].command.buttons = buttons; }
};
struct SpawnClearTest : SpawnClearFixture {};

enum Path {
    PLAY_VS_COMPUTER,  // C on the main menu: the host on Red, both teams filled, the Game started
    FILL_KEY,          // F in the menu with the host standing at Red's spawn point
    ADD_KEYS,          // R and B pressed together, several times in one tick
    BOTS_COMMAND,      // "/bots 10" on the dedicated server, a person on Red
    BOTS_OPTION,       // rinkserver --bots 10
    PERSON_JOINS,      // a person presses 1 while a computer player stands on the spawn point
    PEOPLE_JOIN,       // three people press 1 on the same tick, a computer player on Blue
    NEW_GAME,          // the match reset: everyone back on the ice again
    PRACTICE_ADD,      // Practice: R adds computer players beside the host
    PEOPLE_ONLY,       // no computer players: a person at Red's spawn point, five more join on one tick
    PEOPLE_RESPAWN,    // no computer players: a person goes to the stands and back onto the others
    PEOPLE_NEW_GAME,   // no computer players: the match reset, six people join again on one tick
    PRACTICE_PEOPLE,   // Practice, no computer players: four people arrive on one tick
};

struct SpawnCase {
    const char *name;
    Path path;
    int skatersAfter;
};
const SpawnCase spawn_cases[] = {
    {"PlayVsComputer", PLAY_VS_COMPUTER, 10},
    {"FillKey", FILL_KEY, 10},
    {"RedAndBlueKeys", ADD_KEYS, 7},
    {"BotsCommand", BOTS_COMMAND, 10},
    {"BotsOption", BOTS_OPTION, 10},
    {"PersonJoinsOntoAComputerPlayer", PERSON_JOINS, 2},
    {"ThreePeopleAtOnceBesideAComputerPlayer", PEOPLE_JOIN, 4},
    {"NewGame", NEW_GAME, 10},
    {"PracticeRedKey", PRACTICE_ADD, 4},
    {"PeopleOnlySixJoin", PEOPLE_ONLY, 6},
    {"PeopleOnlyRespawn", PEOPLE_RESPAWN, 6},
    {"PeopleOnlyNewGame", PEOPLE_NEW_GAME, 6},
    {"PeopleOnlyPractice", PRACTICE_PEOPLE, 4},
};

void PrintTo(const SpawnCase &c, std::ostream *out) { *out << c.name; }

struct SpawnClearPath : SpawnClearFixture, ::testing::WithParamInterface<SpawnCase> {
    // Slots 0 to 5 taken by people; 0, 1, 2 and 3 press 1 (Red), 4 and 5 press 2.
    void six_people_join(int first)
    {
        for (int s = first; s < 6; s++) {
            if (s > 0)
                take_slot(s);
            press(s, s < 4 ? BUTTON_JOIN_RED : BUTTON_JOIN_BLUE);
        }
    }
};

TEST_P(SpawnClearPath, IsClearOfOtherSkaters)
{
    const SpawnCase &k = GetParam();
    {
        switch (k.path) {
        case PLAY_VS_COMPUTER:
            start(false, GAME_MODE_GAME, -1, true);
            player_slots[0].team = 0;
            ai_fill_teams();
            start_game();
            break;
        case FILL_KEY:
            start(false, GAME_MODE_GAME, -1, true);
            press(0, BUTTON_JOIN_RED);
            ticks(50);
            ai_fill_teams();
            break;
        case ADD_KEYS:
            start(false, GAME_MODE_GAME, -1, true);
            press(0, BUTTON_JOIN_RED);
            ticks(50);
            for (int i = 0; i < 3; i++) {
                ai_add(0);
                ai_add(1);
            }
            break;
        case BOTS_COMMAND:
            start(true, GAME_MODE_GAME, -1, true);
            press(0, BUTTON_JOIN_RED);
            ticks(50);
            server_handle_chat(0, "/bots 10");
            break;
        case BOTS_OPTION:
            start(true, GAME_MODE_GAME, 10, false);
            break;
        case PERSON_JOINS:
            start(false, GAME_MODE_GAME, -1, true);
            ai_add(0);
            ticks(50);
            press(0, BUTTON_JOIN_RED);
            break;
        case PEOPLE_JOIN:
            start(false, GAME_MODE_GAME, -1, true);
            take_slot(1);
            take_slot(2);
            ai_add(1);
            for (int s = 0; s < 3; s++)
                press(s, BUTTON_JOIN_RED);
            break;
        case NEW_GAME:
            start(false, GAME_MODE_GAME, -1, true);
            player_slots[0].team = 0;
            ai_fill_teams();
            start_game();
            ticks(250);  // everyone on the ice (the last computer player joins after 2 s)
            match_reset(host_rules_side());
            press(0, BUTTON_JOIN_RED);
            break;
        case PRACTICE_ADD:
            start(false, GAME_MODE_PRACTICE, -1, true);
            ticks(50);
            for (int i = 0; i < 3; i++)
                ai_add(0);
            break;
        case PEOPLE_ONLY:
            start(false, GAME_MODE_GAME, -1, true);
            press(0, BUTTON_JOIN_RED);
            ticks(50);
            six_people_join(1);
            break;
        case PEOPLE_RESPAWN:
            start(true, GAME_MODE_GAME, -1, true);
            six_people_join(0);
            ticks(50);
            press(1, BUTTON_SPECTATE);
            tick();
            press(1, BUTTON_JOIN_RED);
            break;
        case PEOPLE_NEW_GAME:
            start(false, GAME_MODE_GAME, -1, true);
            six_people_join(0);
            ticks(300);
            match_reset(host_rules_side());
            six_people_join(0);
            break;
        case PRACTICE_PEOPLE:
            start(false, GAME_MODE_PRACTICE, -1, true);
            for (int s = 1; s < 4; s++)
                take_slot(s);
            break;
        }
        // watched until every skater is on and a while after
        while (ticked < WATCH_TICKS_MOST && (skaters() < k.skatersAfter || ticked < lastAppeared + SETTLE_TICKS))
            tick();
        EXPECT_EQ(skaters(), k.skatersAfter);
        EXPECT_GE(appeared, k.skatersAfter);
        EXPECT_GE(closestAtSpawn, SPAWN_CLEARANCE);
        if (player_slots[0].inUse && !ai_players[0].active) {
            // whoever came on, the person standing still is on its feet
            EXPECT_FALSE(ai_skater_down(player_slots[0].skeleton));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWayOntoTheIce, SpawnClearPath, ::testing::ValuesIn(spawn_cases),
                         [](const ::testing::TestParamInfo<SpawnCase> &info) { return std::string(info.param.name); });

// A person standing at Red's spawn point through a face-off: the computer
// players line up around it, none within SPAWN_CLEARANCE, and it stays up.
TEST_F(SpawnClearTest, ComputerPlayersLineUpClearOfAPersonStandingAtTheDrop)
{
    start(false, GAME_MODE_GAME, -1, true);
    player_slots[0].team = 0;
    ai_fill_teams();
    start_game();
    ticks(300);
    float closest = 1e9f;
    for (int t = 0; t < 800; t++) {
        faceoff_clock = FACEOFF_TICKS;  // the puck held over centre ice
        tick();
        if (t < 500)
            continue;
        for (int k = 0; k < MAX_SKELETONS; k++)
            if (k != player_slots[0].skeleton && skeletons[k].inUse)
                closest = std::fmin(closest, waist_gap(k, player_slots[0].skeleton));
    }
    EXPECT_GE(closest, SPAWN_CLEARANCE);
    EXPECT_FALSE(ai_skater_down(player_slots[0].skeleton));
}

}  // namespace
