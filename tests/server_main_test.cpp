#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/host_role.h"
#include "common/settings.h"
#include "server/server_main.h"
#include "sim/rules/match.h"
#include "sim/physics/world.h"
#include "tests/fake_clock.h"

namespace {

class ServerLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        load_settings("");
        server_stop_requested = 0;
        tick_counter = 0;
    }
    void TearDown() override
    {
        server_stop_requested = 0;
        host_role.hosting = false;
        host_role.dedicated = false;
        host_role.playerLimit = 12;
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
};

TEST_F(ServerLoop, RunsOneHundredTicksPerSecondOfClock)
{
    // Start clock, clock step of one sleep (a coarse timer), passes, ticks.
    struct Case {
        uint32_t start;
        uint32_t sleepStep;
        int passes;
        int ticks;
    } cases[] = {
        {123456, 0, 1000, 100},
        {0xFFFFFE00u, 0, 3000, 300},  // the clock wraps on the way
        {777, 15, 200, 300},          // 15 ms timer: still 100 per second
        {777, 50, 60, 240},           // 50 ms passes: 4 ticks each, the rest is dropped
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        FakeClockScope clock(c.start);
        fake_sleep_override = c.sleepStep;
        tick_counter = 0;
        EXPECT_EQ(server_run(c.passes), 0);
        EXPECT_EQ(tick_counter, c.ticks);
    }
}

TEST_F(ServerLoop, StartUpSetsTheDedicatedServerUp)
{
    struct Case {
        int32_t teammax;
        int32_t active;
    } cases[] = {
        {1, 2}, {2, 2}, {3, 3}, {5, 5}, {9, 5}, {-4, 2},
    };
    FakeClockScope clock(0);
    for (const Case &c : cases) {
        settings.teammax = c.teammax;
        std::strcpy(settings.servername, "North Pond");
        player_slots[7].inUse = 1;
        server_start();
        EXPECT_EQ(team_max_active, c.active) << "teammax " << c.teammax;
        EXPECT_STREQ(host_role.serverName, "North Pond");
        EXPECT_TRUE(host_role.hosting);
        EXPECT_TRUE(host_role.dedicated);
        EXPECT_EQ(host_role.playerLimit, 16);
        EXPECT_EQ(player_slots[7].inUse, 0);
    }
}

uint32_t calendar_for_test() { return 1765843200u; }

TEST_F(ServerLoop, StartUpSeedsTheMatchRandomSourceFromTheCalendar)
{
    FakeClockScope clock(0);
    uint32_t (*saved)() = host_seed_source;
    host_seed_source = calendar_for_test;
    match_random_seed(1);
    server_start();
    host_seed_source = saved;
    EXPECT_EQ(match_random_state, calendar_for_test());
}

TEST_F(ServerLoop, FirstPlayerOnAnEmptyServerStartsExactlyOneFreshMatch)
{
    FakeClockScope clock(40);
    server_start();
    TickSchedule s = server_schedule(clock_ms());
    // Slots in use during each stretch of passes, and the fresh matches it starts.
    struct Stretch {
        int inUse;
        int passes;
        int freshMatches;
        int32_t ticks;
    } stretches[] = {
        {0, 500, 0, 50},                                   // an empty server keeps ticking
        {1, 1, 1, 0},                                      // the first player: a fresh match, counted from 0
        {2, 200, 0, 20},                                   // a second player changes nothing
        {1, 100, 0, 30}, {0, 100, 0, 40}, {1, 99, 1, 10},  // arriving on an empty server again
    };
    for (const Stretch &stretch : stretches) {
        SCOPED_TRACE(stretch.inUse);
        for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
            player_slots[i].inUse = i < stretch.inUse ? 1 : 0;
        int32_t before = match_number;
        for (int i = 0; i < stretch.passes; i++)
            server_loop_pass(s);
        EXPECT_EQ(player_count, stretch.inUse);
        EXPECT_EQ(match_number - before, stretch.freshMatches);
        EXPECT_EQ(tick_counter, stretch.ticks);
    }
    for (PlayerSlot &slot : player_slots)
        slot.inUse = 0;
}

TEST_F(ServerLoop, SignalStopsTheLoop)
{
    FakeClockScope clock(0);
    server_install_signal_handlers();
    std::raise(SIGTERM);
    EXPECT_EQ(server_stop_requested, 1);
    EXPECT_EQ(server_run(), 0);
    EXPECT_EQ(tick_counter, 0);

    server_stop_requested = 0;
    std::raise(SIGINT);
    EXPECT_EQ(server_stop_requested, 1);
}

// A fresh empty directory made the working one for the scope of a test.
struct WorkingDirectory {
    std::string dir;
    char previous[4096] = {};
    bool entered = false;
    explicit WorkingDirectory(const char *name)
    {
        dir = ::testing::TempDir() + name + std::to_string(getpid());
        entered =
            mkdir(dir.c_str(), 0700) == 0 && getcwd(previous, sizeof previous) != nullptr && chdir(dir.c_str()) == 0;
    }
    ~WorkingDirectory()
    {
        if (entered && chdir(previous) == 0)
            rmdir(dir.c_str());
    }
};

TEST_F(ServerLoop, EmptyDirectoryGivesTheDefaultNameAndPort)
{
    WorkingDirectory here("rink_server_empty_");
    ASSERT_TRUE(here.entered);
    FakeClockScope clock(0);
    server_stop_requested = 1;
    EXPECT_EQ(server_main(), 0);
    EXPECT_STREQ(host_role.serverName, "Skarviktown");
    EXPECT_EQ(settings.port, 27585);
    EXPECT_EQ(team_max_active, 5);
    EXPECT_EQ(access("config.txt", F_OK), -1) << "the server never writes the settings";
}

// A settings file holding a port no UDP socket has (port=70000 would bind
// port 4464) stops the dedicated server at start with a line on stderr.
TEST_F(ServerLoop, PortOutsideTheUdpRangeIsRefusedAtStart)
{
    WorkingDirectory here("rink_server_port_");
    ASSERT_TRUE(here.entered);
    for (const char *text : {"port=70000\r\n", "port=0\r\n", "port=-27585\r\n"}) {
        SCOPED_TRACE(text);
        std::FILE *f = std::fopen("config.txt", "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
        server_stop_requested = 1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(server_main(), 2);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("is not a UDP port"), std::string::npos);
    }
    std::remove("config.txt");
}

}  // namespace
