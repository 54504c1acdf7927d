// A game's entry as the join screen and the main menu start it (the match
// number a joined client starts with, the random source of a hosted game),
// the joined client's watch on a silent server, and the connecting screen's
// verdicts and the sentences the join screen shows for them.
#include <gtest/gtest.h>

#include <string>

#include "client/in_game.h"
#include "common/host_role.h"
#include "sim/rules/message_feed.h"
#include "client/join_screen.h"
#include "common/settings.h"
#include "join/prediction.h"
#include "join/client_side.h"
#include "sim/rules/match.h"
#include "sim/physics/tick_loop.h"
#include "sim/physics/world.h"

namespace {

uint32_t calendar_now;
uint32_t fake_calendar() { return calendar_now; }
uint32_t clock_now;
uint32_t fake_clock() { return clock_now; }

struct GameEntry : ::testing::Test {
    void SetUp() override
    {
        saved_seed_source = host_seed_source;
        host_seed_source = fake_calendar;
        saved_clock_source = clock_ms_source;
        clock_ms_source = fake_clock;
        clock_now = 0xFFFFF000u;  // wraps during the tests
    }
    void TearDown() override
    {
        host_seed_source = saved_seed_source;
        clock_ms_source = saved_clock_source;
        host_role.hosting = false;
        server_match_number = 0;
    }
    uint32_t (*saved_seed_source)() = nullptr;
    uint32_t (*saved_clock_source)() = nullptr;
};

TEST_F(GameEntry, JoinedGameStartsWithTheAcceptedMatchNumber)
{
    struct Case {
        int32_t leftOver, announced;
    };
    const Case cases[] = {{7, 42}, {42, 3}, {0, 1}};
    for (const Case &c : cases) {
        host_role.hosting = false;
        server_match_number = c.leftOver;  // from an earlier game
        match_number = c.leftOver;
        joined_client_begin(0x7f000001u, 28499);
        joined_match_announced(c.announced);
        in_game_enter();
        EXPECT_EQ(match_number, c.announced) << "left over " << c.leftOver;
        // The first tick does not reset again: the number already agrees.
        EXPECT_EQ(client_side.announcedMatchNumber, match_number);
    }
}

// A joined game asks for prediction when the setting is on and the run was
// not started with --no-prediction, which leaves the setting as it is.
TEST_F(GameEntry, PredictionIsAskedForByTheSettingUnlessTheRunTurnedItOff)
{
    struct Case {
        int32_t setting, wanted, asked;
    };
    const Case cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    for (const Case &c : cases) {
        settings.prediction = c.setting;
        prediction_wanted = c.wanted;
        joined_client_begin(0x7f000001u, 28499);
        EXPECT_EQ(client_side.predictionAsked, c.asked) << "setting " << c.setting << ", run " << c.wanted;
        EXPECT_EQ(settings.prediction, c.setting);
    }
    settings.prediction = 1;
    prediction_wanted = 1;
}

TEST_F(GameEntry, EveryHostedGameSeedsTheFaceOffSpinsFromTheCalendar)
{
    host_role.hosting = true;
    calendar_now = 1765843200u;
    in_game_enter();
    const uint32_t first = match_random_state;
    EXPECT_EQ(first, 1765843200u);  // as the dedicated server seeds it

    calendar_now += 75;  // the next game, a little later
    in_game_enter();
    EXPECT_NE(match_random_state, first);
    EXPECT_EQ(match_random_state, calendar_now);
}

TEST_F(GameEntry, SilentServerShowsConnectionLostAndEndsTheGameAfterTwelveSeconds)
{
    host_role.hosting = false;
    joined_client_begin(0x7f000001u, 28499);  // nobody there: the socket is closed
    joined_match_announced(5);
    in_game_enter();
    // Ticks 10 ms of the clock apart, or slower, as on a busy machine.
    auto ticks = [](int n, uint32_t ms_each = 10) {
        for (int i = 0; i < n; i++) {
            clock_now += ms_each;
            in_game_tick();
        }
    };
    ticks(299);
    EXPECT_EQ(server_silent_ms, 2990u);  // not yet "Connection lost"
    client_side.snapshotsApplied += 1;   // a Snapshot was applied
    ticks(1);
    EXPECT_EQ(server_silent_ms, 0u);
    ticks(30, 100);                                // a slow machine: 30 ticks in 3 s
    EXPECT_GE(server_silent_ms, SERVER_QUIET_MS);  // the message is shown
    client_side.announcedMatchNumber = 6;          // a MatchNotice counts too
    client_side.noticeReceived = 1;
    ticks(1);
    EXPECT_EQ(server_silent_ms, 0u);

    ticks(1199);
    EXPECT_EQ(connection_lost, 0);
    EXPECT_EQ(frame_state, FRAME_PLAYING);
    ticks(1);
    EXPECT_EQ(connection_lost, 1);
    EXPECT_EQ(frame_state, FRAME_LEAVING);

    in_game_enter();  // the next game starts with a clean watch
    EXPECT_EQ(connection_lost, 0);
    EXPECT_EQ(server_silent_ms, 0u);
}

TEST_F(GameEntry, HostedGameNeverLosesItsConnection)
{
    host_role.hosting = true;
    in_game_enter();
    for (int i = 0; i < 1300; i++) {
        clock_now += 10;
        in_game_tick();
    }
    EXPECT_EQ(connection_lost, 0);
    EXPECT_EQ(frame_state, FRAME_PLAYING);
}

// A hosted game whose port another program holds runs closed to others and
// says so in the feed; one whose port opened says nothing of it.
TEST_F(GameEntry, HostedGameSaysWhenItsPortIsInUse)
{
    struct Case {
        int32_t portInUse;
        const char *line;  // nullptr: none
    };
    const Case cases[] = {{27585, "Port 27585 is in use: this game is not open to others"}, {0, nullptr}};
    for (const Case &c : cases) {
        host_role.hosting = true;
        hosted_port_in_use = c.portInUse;
        in_game_enter();
        int lines[FEED_VISIBLE_LINES];
        const int n = feed_visible_lines(lines);
        int found = 0;
        for (int k = 0; k < n; k++)
            found += c.line != nullptr && std::string(message_feed[lines[k]].text) == c.line ? 1 : 0;
        EXPECT_EQ(found, c.line != nullptr ? 1 : 0) << c.portInUse;
    }
    hosted_port_in_use = 0;
}

TEST(ConnectingScreen, VerdictsAndTheirSentences)
{
    const uint32_t start = 0xFFFFF000u;  // the clock wraps during the wait
    struct Case {
        const char *what;
        int32_t seen, version, players;
        uint32_t waited;
        JoinOutcome outcome;
        const char *text;
    };
    const Case cases[] = {
        {"silent, early", 0, 0, 0, CONNECT_GIVE_UP_MS - 1, JOIN_WAITING, ""},
        {"silent", 0, 0, 0, CONNECT_GIVE_UP_MS, JOIN_NO_ANSWER, "The server did not answer in 15 seconds"},
        {"other version at once", 1, 61, 3, 200, JOIN_OTHER_VERSION, "The server runs version 0.61; this game is 0.62"},
        {"same version, room left", 1, 62, 11, CONNECT_GIVE_UP_MS + 5, JOIN_NO_ANSWER,
         "The server did not answer in 15 seconds"},
        {"full", 1, 62, 16, CONNECT_GIVE_UP_MS, JOIN_FULL, "The server is full (16 players)"},
        {"full, early", 1, 62, 16, 1000, JOIN_WAITING, ""},
    };
    for (const Case &c : cases) {
        ConnectWait wait{start, c.seen, c.version, c.players, ""};
        const JoinOutcome outcome = connect_verdict(wait, start + c.waited);
        EXPECT_EQ(outcome, c.outcome) << c.what;
        char text[96];
        join_outcome_text(outcome, wait, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text) << c.what;
    }
    char text[96];
    join_outcome_text(JOIN_CONNECTION_LOST, ConnectWait{}, text, sizeof text);
    EXPECT_EQ(std::string(text), "Connection lost: nothing heard from the server for 12 seconds");
    join_outcome_text(JOIN_DONE, ConnectWait{}, text, sizeof text);
    EXPECT_EQ(std::string(text), "");
}

}  // namespace

namespace {

TEST(JoinScreen, SaysWhichTypedAddressDidNotAnswer)
{
    char text[96];
    no_answer_text(0x0A000007u, 27585, text, sizeof text);
    EXPECT_STREQ(text, "No answer from 10.0.0.7:27585");
}

}  // namespace
