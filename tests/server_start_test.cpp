// The start-up of a game's server, as the dedicated server and a hosted game
// run it: what each sets, and what a game left behind that it clears.
#include <gtest/gtest.h>

#include <cstring>

#include "common/host_role.h"
#include "common/settings.h"
#include "server/server_side.h"
#include "server/server_start.h"
#include "sim/ai/ai.h"
#include "sim/rules/match.h"
#include "sim/physics/world.h"

namespace {

// The value fake_calendar hands out. The test moves it on before each start, so a seed left from
// the case before cannot pass for a new one.
uint32_t calendar_now;
uint32_t fake_calendar() { return calendar_now; }

TEST(ServerStart, DedicatedAndHostedGamesStartTheSameWay)
{
    struct Case {
        const char *what;
        ServerStart start;
        // These are the results expected, not the values asked for: a request for 9 a side must
        // come out as TEAM_MAX_HIGHEST and a request for 1 as TEAM_MAX_LOWEST.
        int32_t teamMax, playerLimit;
    } cases[] = {
        {"dedicated", ServerStart{1, 9, GAME_MODE_GAME, 4, nullptr}, TEAM_MAX_HIGHEST, PLAYER_LIMIT_DEDICATED},
        {"dedicated, one a side asked", ServerStart{1, 1, GAME_MODE_GAME, 0, nullptr}, TEAM_MAX_LOWEST,
         PLAYER_LIMIT_DEDICATED},
        {"hosted Practice", ServerStart{0, TEAM_MAX_HOSTED, GAME_MODE_PRACTICE, -1, "Hostess"}, TEAM_MAX_HOSTED,
         PLAYER_LIMIT_HOSTED},
        {"hosted Game", ServerStart{0, TEAM_MAX_HOSTED, GAME_MODE_GAME, -1, "Host"}, TEAM_MAX_HOSTED,
         PLAYER_LIMIT_HOSTED},
    };
    // host_seed_source is a global, so the pointer found here is kept and put back at the end for
    // whatever test runs next.
    uint32_t (*saved_seed_source)() = host_seed_source;
    host_seed_source = fake_calendar;
    load_settings("");
    // Set after the load, because loading writes the server name too and would replace it.
    std::strcpy(settings.servername, "North Pond");
    const uint32_t banned = 0x7f000009u;
    calendar_now = 1765843200u;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // What an earlier game left: players, a connection, a ban, an AI player.
        player_slots[3].inUse = 1;
        player_slots[7].inUse = 1;
        player_count = 2;
        connection_add(0x7f000002u, 40000, 3);
        ban_add(banned);
        ai_players[5].active = 1;
        // Seeding with 1 makes the reseed visible: in the first case the state must become
        // 1765843200 + 75 = 1765843275.
        match_random_seed(1);
        calendar_now += 75;

        server_start_game(c.start);
        EXPECT_STREQ(host_role.serverName, "North Pond");
        EXPECT_EQ(team_max_active, c.teamMax);
        EXPECT_EQ(host_role.playerLimit, c.playerLimit);
        EXPECT_TRUE(host_role.hosting);
        EXPECT_EQ(host_role.dedicated, c.start.dedicated);
        EXPECT_EQ(game_mode, c.start.gameMode);
        EXPECT_EQ(ai_bots_wanted, c.start.botsWanted);
        EXPECT_EQ(ai_players[5].active, 0);
        EXPECT_EQ(match_random_state, calendar_now);  // each game its own face-off spins
        EXPECT_EQ(connection_count, 0);
        EXPECT_TRUE(ban_contains(banned));  // bans outlive a game
        EXPECT_EQ(player_count, 0);
        EXPECT_EQ(player_slots[3].inUse, 0);
        EXPECT_EQ(player_slots[7].inUse, 0);
        // A host's name puts that player in slot 0, with -1 for both team and skeleton until a
        // side is chosen; without a name slot 0 stays free.
        if (c.start.hostName != nullptr) {
            EXPECT_EQ(player_slots[0].inUse, 1);
            EXPECT_STREQ(player_slots[0].name, c.start.hostName);
            EXPECT_EQ(player_slots[0].team, -1);
            EXPECT_EQ(player_slots[0].skeleton, -1);
        } else {
            EXPECT_EQ(player_slots[0].inUse, 0);
        }
    }
    host_seed_source = saved_seed_source;
    // The slots, connections, bans and role are globals shared with the other tests in the
    // program, so the last case's game is cleared away here.
    std::memset(player_slots, 0, sizeof player_slots);
    server_clear();
    host_role.hosting = host_role.dedicated = false;
    host_role.playerLimit = PLAYER_LIMIT_HOSTED;
    ai_bots_wanted = -1;
}

}  // namespace
