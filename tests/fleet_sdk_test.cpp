// The fleet manager's SDK calls against a stand-in on loopback. The module's
// own clock is what the test passes in; real time only bounds the waits for
// the stand-in's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "common/host_role.h"
#include "common/settings.h"
#include "server/fleet_sdk.h"
#include "server/operator_log.h"
#include "server/server_main.h"
#include "server/server_options.h"
#include "sim/rules/match.h"
#include "sim/physics/world.h"
#include "tests/fake_clock.h"
#include "tests/sdk_standin.h"

namespace {

// A count of 1 ms sleeps rather than a measured time, so a wait that never succeeds takes at least
// 10 s before the test fails.
constexpr int REAL_WAIT_MS = 10000;

// Polls at module time `now` until `done` or the real wait runs out.
bool poll_until(uint32_t now, const std::function<bool()> &done)
{
    // Each pass polls before it tests `done`, so the module gets at least one call at `now` even
    // if the condition already holds. `now` stays fixed: however long the real wait lasts, no
    // timeout or interval of the module can elapse in it.
    for (int waited = 0; waited < REAL_WAIT_MS; waited++) {
        fleet_sdk_poll(now);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A port on 127.0.0.1 where nothing listens (bound, never listening).
struct DeadPort {
    // Keeping the socket bound for the object's life stops another process from taking the port,
    // while connecting to it is refused because listen() is never called.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    DeadPort()
    {
        sockaddr_in at;
        std::memset(&at, 0, sizeof at);
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        // Binding to port 0 lets the system choose a free port, which getsockname then reads back.
        // If either call fails, `port` stays 0 and the caller's ASSERT_NE catches it.
        if (bind(fd, (sockaddr *)&at, sizeof at) == 0 && getsockname(fd, (sockaddr *)&at, &size) == 0)
            port = ntohs(at.sin_port);
    }
    ~DeadPort() { close(fd); }
};

class FleetSdkTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so the module's global state and open socket don't reach the
    // next test.
    void TearDown() override { fleet_sdk_close(); }
};

TEST_F(FleetSdkTest, ReadyOnceThenHealthEveryTwoSeconds)
{
    SdkStandIn sdk;
    ASSERT_NE(sdk.port(), 0);
    // 4096 ms before the 32-bit clock wraps: the step at 4000 is still before the wrap, while the
    // one at 9000 lands on 4904.
    const uint32_t start = 0xFFFFF000u;  // the clock wraps on the way
    fleet_sdk_open(sdk.port(), 1, start);
    fleet_sdk_ask(FLEET_READY);
    ASSERT_TRUE(poll_until(start, [] { return fleet_sdk.answered[FLEET_HEALTH] == 1; }));
    EXPECT_EQ(fleet_sdk.answered[FLEET_READY], 1);
    // Each step of the clock: /health calls answered by then.
    struct Step {
        uint32_t after;
        // The total answered so far. From 4000 to 9000 it rises by one only, as missed intervals
        // are not made up, and the next call is due 2000 ms after the late one, at 11000.
        int health;
    } steps[] = {
        {1, 1}, {1999, 1}, {2000, 2}, {2500, 2}, {3999, 2}, {4000, 3}, {9000, 4}, {9001, 4}, {11000, 5},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.after);
        uint32_t now = start + s.after;
        // Waiting for the socket to close as well means no call is still under way when the extra
        // polls begin.
        ASSERT_TRUE(
            poll_until(now, [&] { return fleet_sdk.answered[FLEET_HEALTH] >= s.health && fleet_sdk.fd == -1; }));
        // A call sent too early would show up in these polls and break the exact count below.
        for (int extra = 0; extra < 20; extra++)
            fleet_sdk_poll(now);
        EXPECT_EQ(fleet_sdk.answered[FLEET_HEALTH], s.health);
    }
    EXPECT_EQ(sdk.count("POST /ready {}"), 1);
    EXPECT_EQ(sdk.count("POST /health {}"), 5);
    EXPECT_EQ(sdk.requests().front(), "POST /ready {}") << "ready goes first";
    EXPECT_EQ(fleet_sdk.failed[FLEET_READY] + fleet_sdk.failed[FLEET_HEALTH], 0);
    const std::string raw = sdk.raw().front();
    EXPECT_NE(raw.find("Content-Type: application/json\r\n"), std::string::npos);
    // Two bytes is the length of the body {}.
    EXPECT_NE(raw.find("Content-Length: 2\r\n"), std::string::npos);
}

TEST_F(FleetSdkTest, FailuresAreCountedReportedOnlyWhenAskedAndNeverStopTheCalls)
{
    // Stand-in status (-1: nothing listens), report flag, line expected on stderr.
    struct Case {
        int status;
        int report;
        const char *line;
    } cases[] = {
        {-1, 1, "fleet: POST /ready to 127.0.0.1:"},
        {-1, 0, nullptr},
        {500, 1, "failed: HTTP status 500"},
        {0, 1, "failed: no answer in time"},
    };
    // Every case expects exactly one failed /ready, so the counts have to start from zero again
    // each time round.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        DeadPort dead;
        SdkStandIn sdk(c.status < 0 ? 200 : c.status);
        int port = c.status < 0 ? dead.port : sdk.port();
        ASSERT_NE(port, 0);
        // Starts before the open and ends after the close, so the silent case covers whatever
        // either of them prints.
        testing::internal::CaptureStderr();
        fleet_sdk_open(port, c.report, 0);
        fleet_sdk_ask(FLEET_READY);
        if (c.status == 0) {
            // Unanswered: given up only once the module's clock reaches the limit.
            ASSERT_TRUE(poll_until(0, [&] { return sdk.count("POST /ready {}") == 1; }));
            // One millisecond short of the limit the call must still be open and not counted as
            // failed.
            for (int extra = 0; extra < 20; extra++)
                fleet_sdk_poll(FLEET_CALL_LIMIT_MS - 1);
            EXPECT_EQ(fleet_sdk.failed[FLEET_READY], 0);
            EXPECT_NE(fleet_sdk.fd, -1);
            fleet_sdk_poll(FLEET_CALL_LIMIT_MS);
        }
        EXPECT_TRUE(poll_until(FLEET_CALL_LIMIT_MS, [] { return fleet_sdk.failed[FLEET_READY] == 1; }));
        // The next call still goes out.
        uint32_t later = 2 * FLEET_HEALTH_INTERVAL_MS;
        // A call answered, failed or merely begun is enough here, since with status 0 it would
        // never be answered at this fixed time.
        EXPECT_TRUE(poll_until(later, [] {
            return fleet_sdk.failed[FLEET_HEALTH] + fleet_sdk.answered[FLEET_HEALTH] > 0 || fleet_sdk.fd != -1;
        }));
        fleet_sdk_close();
        std::string err = testing::internal::GetCapturedStderr();
        if (c.line)
            EXPECT_NE(err.find(c.line), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        EXPECT_EQ(fleet_sdk.answered[FLEET_READY], 0);
    }
}

TEST_F(FleetSdkTest, ReadyIsAskedAgainUntilTheSdkAnswers)
{
    // The SDK may come up after the server: /ready fails, then is answered.
    SdkStandIn sdk(503);
    fleet_sdk_open(sdk.port(), 0, 0);
    fleet_sdk.healthAskedMs = 0;  // keep /health out of the way
    fleet_sdk_ask(FLEET_READY);
    ASSERT_TRUE(poll_until(0, [] { return fleet_sdk.failed[FLEET_READY] == 1; }));
    // Changed only after the failure has been counted, so the first call is sure to get the 503.
    sdk.set_status(200);
    for (int extra = 0; extra < 20; extra++)
        fleet_sdk_poll(FLEET_RETRY_MS - 1);
    EXPECT_EQ(sdk.count("POST /ready {}"), 1) << "not before the pause";
    EXPECT_TRUE(poll_until(FLEET_RETRY_MS, [] { return fleet_sdk.answered[FLEET_READY] == 1; }));
    for (int extra = 0; extra < 20; extra++)
        fleet_sdk_poll(FLEET_RETRY_MS * 5 / 4);
    EXPECT_EQ(sdk.count("POST /ready {}"), 2) << "and not again once answered";
}

TEST_F(FleetSdkTest, AnswersAndRequestsAreRead)
{
    // A status of -1 means that no valid status line could be read. A complete first line is
    // enough, without the blank line that ends the headers.
    struct Case {
        const char *answer;
        int status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", 200},   {"HTTP/1.0 204 No Content\r\n\r\n", 204},
        {"HTTP/1.1 503 Busy\r\n", 503}, {"HTTP/1.1 200 OK", -1},  // the line is not complete yet
        {"HTTP/1.1 2x0 OK\r\n", -1},    {"HTTP/2 200\r\n", -1},
        {"SSH-2.0-x\r\n", -1},          {"", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fleet_answer_status(c.answer, (int)std::strlen(c.answer)), c.status) << c.answer;
    char text[FLEET_REQUEST_SIZE];
    int n = fleet_request_text(text, sizeof text, FLEET_SHUTDOWN, 9358);
    EXPECT_EQ(std::string(text, (size_t)n),
              "POST /shutdown HTTP/1.1\r\nHost: 127.0.0.1:9358\r\nContent-Type: application/json\r\n"
              "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
    EXPECT_EQ(fleet_request_text(text, 40, FLEET_HEALTH, 9358), 0) << "a request that does not fit";
}

TEST_F(FleetSdkTest, WithoutThePortNothingIsCalled)
{
    fleet_sdk_open(0, 1, 0);
    fleet_sdk_ask(FLEET_READY);
    // Well past the two-second health interval, so a /health call would be due if the module were
    // on.
    fleet_sdk_poll(5000);
    EXPECT_EQ(fleet_sdk.fd, -1);
    EXPECT_EQ(fleet_sdk.waiting[FLEET_READY], 0);
    EXPECT_EQ(fleet_sdk.waiting[FLEET_HEALTH], 0);
}

// The server loop with --shutdown-after-game asks for /shutdown once, after
// the game-over break of a Game, and not before.
TEST_F(FleetSdkTest, ShutdownOnceAfterTheGameOverBreak)
{
    SdkStandIn sdk;
    load_settings("");
    FakeClockScope clock(1000);
    // These options are global and must be set before the server starts and the loop runs.
    server_options = default_server_options();
    server_options.shutdownAfterGame = 1;
    fleet_sdk_open(sdk.port(), 1, clock_ms());
    server_start();
    operator_log_start(0);
    TickSchedule schedule = server_schedule(clock_ms());
    start_game();
    // Puts the game straight into its game-over break, with little of it left, instead of playing
    // a whole one.
    game_over = 1;
    break_clock = 50;
    auto pass_until = [&](const std::function<bool()> &done) {
        for (int passes = 0; passes < REAL_WAIT_MS && !done(); passes++) {
            server_loop_pass(schedule);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    pass_until([] { return games_ended == 1; });
    EXPECT_EQ(games_ended, 1);
    pass_until([&] { return sdk.count("POST /shutdown {}") == 1 && fleet_sdk.fd == -1; });
    EXPECT_EQ(sdk.count("POST /shutdown {}"), 1);
    // Further passes after the finished call would reveal a second request.
    for (int passes = 0; passes < 300; passes++)
        server_loop_pass(schedule);
    EXPECT_EQ(sdk.count("POST /shutdown {}"), 1) << "asked once";
    EXPECT_GE(sdk.count("POST /health {}"), 1);
    // Puts back the globals for later tests in the same process. The checks above are all EXPECTs,
    // so a failed one doesn't skip this.
    server_options = default_server_options();
    host_role.hosting = false;
    host_role.dedicated = false;
    host_role.playerLimit = 12;
}

}  // namespace
