// Every way a skater takes the ice puts it clear of the others: at the tick
// a skater appears no other skater's waist is within SPAWN_CLEARANCE, and a
// person standing still at the spawn point is neither spawned into nor run
// over while the computer players line up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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

struct SpawnClearTest : ::testing::Test {
    int32_t inUseBefore[MAX_SKELETONS] = {};
    float closestAtSpawn = 1e9f;
    int appeared = 0;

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
        ai_tick();
        team_tick();
        for (int k = 0; k < MAX_SKELETONS; k++) {
            if (!skeletons[k].inUse || inUseBefore[k])
                continue;
            appeared++;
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
};

TEST_F(SpawnClearTest, EveryWayOntoTheIceIsClearOfOtherSkaters)
{
    struct Case {
        const char *what;
        Path path;
        int skatersAfter;
    } cases[] = {
        {"Play vs Computer", PLAY_VS_COMPUTER, 10},
        {"F fills the teams", FILL_KEY, 10},
        {"R and B", ADD_KEYS, 7},
        {"/bots 10", BOTS_COMMAND, 10},
        {"--bots 10", BOTS_OPTION, 10},
        {"a person joins", PERSON_JOINS, 2},
        {"three people join at once beside a computer player", PEOPLE_JOIN, 4},
        {"a new Game", NEW_GAME, 10},
        {"Practice, R", PRACTICE_ADD, 4},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        closestAtSpawn = 1e9f;
        appeared = 0;
        std::memset(inUseBefore, 0, sizeof inUseBefore);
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
            ticks(600);
            match_reset(host_rules_side());
            press(0, BUTTON_JOIN_RED);
            break;
        case PRACTICE_ADD:
            start(false, GAME_MODE_PRACTICE, -1, true);
            ticks(50);
            for (int i = 0; i < 3; i++)
                ai_add(0);
            break;
        }
        ticks(1500);
        EXPECT_EQ(skaters(), k.skatersAfter);
        EXPECT_GE(appeared, k.skatersAfter);
        EXPECT_GE(closestAtSpawn, SPAWN_CLEARANCE);
        if (player_slots[0].inUse && !ai_players[0].active) {
            // whoever came on, the person standing still is on its feet
            EXPECT_FALSE(ai_skater_down(player_slots[0].skeleton));
        }
        TearDown();
    }
}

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
