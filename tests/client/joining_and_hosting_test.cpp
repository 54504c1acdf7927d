// A game's entry as the join screen and the main menu start it: the match
// number a joined client starts with, and the random source of a hosted game.
#include <gtest/gtest.h>

#include "client/in_game.h"
#include "net/client_side.h"
#include "sim/match.h"
#include "sim/world.h"

namespace {

uint32_t calendar_now;
uint32_t fake_calendar() { return calendar_now; }

struct GameEntry : ::testing::Test {
    void SetUp() override
    {
        saved_seed_source = host_seed_source;
        host_seed_source = fake_calendar;
    }
    void TearDown() override
    {
        host_seed_source = saved_seed_source;
        hosting_flag = 0;
        server_match_number = 0;
    }
    uint32_t (*saved_seed_source)() = nullptr;
};

TEST_F(GameEntry, JoinedGameStartsWithTheAcceptedMatchNumber)
{
    struct Case { int32_t left_over, announced; };
    const Case cases[] = {{7, 42}, {42, 3}, {0, 1}};
    for (const Case &c : cases) {
        hosting_flag = 0;
        server_match_number = c.left_over;   // from an earlier game
        match_number = c.left_over;
        joined_client_begin(0x7f000001u, 28499);
        joined_match_announced(c.announced);
        in_game_enter();
        EXPECT_EQ(match_number, c.announced) << "left over " << c.left_over;
        // The first tick does not reset again: the number already agrees.
        EXPECT_EQ(client_side.announcedMatchNumber, match_number);
    }
}

TEST_F(GameEntry, EveryHostedGameSeedsTheFaceOffSpinsFromTheCalendar)
{
    hosting_flag = 1;
    calendar_now = 1765843200u;
    in_game_enter();
    const uint32_t first = match_random_state;
    EXPECT_EQ(first, 1765843200u);   // as the dedicated server seeds it

    calendar_now += 75;   // the next game, a little later
    in_game_enter();
    EXPECT_NE(match_random_state, first);
    EXPECT_EQ(match_random_state, calendar_now);
}

}  // namespace
