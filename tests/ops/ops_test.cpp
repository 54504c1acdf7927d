// Running servers for real: each program its own process, over loopback only.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "fixtures/loopback.h"
#include "processes.h"
#include "tests/sdk_standin.h"

namespace {

// The limit in milliseconds given to the waits for a line or a request.
const int WAIT_MS = 8000;
const char *const PASSWORD = "letmein-7Q";

struct Finished {
    int status;          // exit status, -1 when it did not exit normally
    std::string output;  // stdout and stderr together
};

// Runs a command line (fixed program paths and our own arguments only) and
// collects what it prints; `streams` redirects them (by default stderr joins
// stdout).
Finished run_command(const std::string &command, const char *streams = " 2>&1")
{
    // Status stays -1 if the pipe cannot be opened or the program ends by a signal, so it never
    // looks like a real exit status.
    Finished r{-1, ""};
    FILE *pipe = popen((command + streams).c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buffer[512];
    // Reads to the end of the output before pclose, so a program that prints a lot is not cut off
    // halfway.
    while (std::fgets(buffer, sizeof buffer, pipe))
        r.output += buffer;
    int status = pclose(pipe);
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    return r;
}

std::string query(int port, const std::string &options = "")
{
    return std::string(RINK_QUERY_PROGRAM) + " " + options + " 127.0.0.1:" + std::to_string(port);
}

// Gives each test its own folder with settings, a free port, and handles for one server and one
// bots process. A test starts what it needs, then follows it through the server's output lines or
// through rinkquery's answers.
class Operations : public ::testing::Test {
protected:
    std::string folder;
    int port = 0;
    Child server;
    Child bots;

    void SetUp() override
    {
        folder = make_temp_folder();
        port = loopback_free_port();
        // port= names another port: --port must win.
        write_file(folder + "/config.txt",
                   "port=1\r\nservername=Ops Rink\r\nteammax=3\r\nserverpassword=" + std::string(PASSWORD) + "\r\n");
        // The master list also points at loopback, so the server under test has no outside address
        // to contact from here.
        write_file(folder + "/master.txt", "127.0.0.1:1\n");
    }
    void TearDown() override
    {
        // Runs after every test, including those that never started bots or have already stopped
        // the server, so child_stop has to accept such children.
        child_stop(bots);
        child_stop(server);
        // The files go first because rmdir removes only an empty folder.
        for (const char *f : {"/config.txt", "/master.txt"})
            std::remove((folder + f).c_str());
        rmdir(folder.c_str());
    }
    void start_server(std::vector<std::string> options)
    {
        std::vector<std::string> args = {RINK_SERVER_PROGRAM, "--port", std::to_string(port)};
        args.insert(args.end(), options.begin(), options.end());
        // A failed ASSERT leaves only this helper, not the test that called it; it also requires
        // the helper to return void.
        ASSERT_TRUE(child_start(server, folder, args));
    }
    // Polls rinkquery until the server answers.
    Finished wait_for_answer(const std::string &options = "", const std::string &text = "")
    {
        // Returned as it stands if no try succeeds, so callers check the status themselves.
        Finished r{-1, ""};
        for (int tries = 0; tries < 10; tries++) {
            r = run_command(query(port, options));
            // An empty `text` is found in any output, so by default the exit status alone decides.
            // With a text, the loop also waits for a state, such as both bots being counted.
            if (r.status == 0 && r.output.find(text) != std::string::npos)
                break;
        }
        return r;
    }
    void start_bots(int count)
    {
        ASSERT_TRUE(child_start(bots, folder,
                                {RINK_BOTS_PROGRAM, "-a", "127.0.0.1", "-p", std::to_string(port), "-n",
                                 std::to_string(count), "-t", "60", "-from", "127.0.0.2"}));
    }
    // SIGTERM, then every line up to the last one (none expected: a moment's
    // worth of output).
    void stop_server_reading(const std::string &last)
    {
        // The signal is sent before reading so that the server's closing lines are still
        // collected; they stay in server.lines for the test to check afterwards.
        kill(server.pid, SIGTERM);
        if (last.empty())
            child_read_for(server, 200);
        else
            EXPECT_TRUE(child_wait_for(server, last, WAIT_MS));
        child_stop(server);
    }
};

TEST_F(Operations, CommandLineMistakesGiveTheUsageAndStatusTwo)
{
    // Covers an unknown option, an option without its value, a port above 65535 and a stray word.
    // Only the request for help ends with 0.
    struct Case {
        const char *options;
        int status;
        const char *output;
    } cases[] = {
        {"--help", 0, "usage: rinkserver"}, {"--nonsense", 2, "usage: rinkserver"},
        {"--port", 2, "usage: rinkserver"}, {"--port 70000", 2, "usage: rinkserver"},
        {"stray", 2, "usage: rinkserver"},
    };
    for (const Case &c : cases) {
        Finished r = run_command(std::string(RINK_SERVER_PROGRAM) + " " + c.options);
        EXPECT_EQ(r.status, c.status) << c.options;
        EXPECT_NE(r.output.find(c.output), std::string::npos) << c.options << ": " << r.output;
    }
    // Also refused are no address at all, port 0, a port that is not a number, and two addresses.
    struct QueryCase {
        const char *arguments;
        int status;
    } query_cases[] = {
        {"--help", 0}, {"", 2}, {"--bogus 127.0.0.1", 2}, {"127.0.0.1:0", 2}, {"127.0.0.1:x", 2}, {"a b", 2},
    };
    for (const QueryCase &c : query_cases) {
        Finished r = run_command(std::string(RINK_QUERY_PROGRAM) + " " + c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_NE(r.output.find("usage: rinkquery"), std::string::npos) << c.arguments;
    }
}

// Every program: --help prints the usage on stdout and succeeds; an option
// it does not know prints the usage on stderr (after a line naming the
// option, where the program says why) and ends with status 2.
TEST(CommandLines, HelpOnStdoutAndUnknownOptionsOnStderrWithStatusTwo)
{
    struct Program {
        const char *path;
        const char *usage;
    } programs[] = {
        {RINK_SERVER_PROGRAM, "usage: rinkserver"},
        {RINK_QUERY_PROGRAM, "usage: rinkquery"},
        {RINK_BOTS_PROGRAM, "usage: rinkbots"},
        {RINK_MASTER_PROGRAM, "usage: rinkmaster"},
        {RINK_AIMATCH_PROGRAM, "usage: rink_aimatch"},
        {RINK_ASSETGEN_PROGRAM, "usage: rink_assetgen"},
        {RINK_PREVIEW_PROGRAM, "usage: rink_asset_preview"},
        {RINK_SCENARIO_PROGRAM, "usage: scenario"},
        {RINK_STEP_COUNT_PROGRAM, "usage: world_step_count"},
        {RINK_STROKES_PROGRAM, "usage: rink_strokes"},
#ifdef RINK_GAME_PROGRAM
        {RINK_GAME_PROGRAM, "usage: rinkgame"},
#endif
    };
    for (const Program &p : programs) {
        // With stderr thrown away, usage printed on the wrong stream would leave this output
        // empty. It must also be the very first text, hence position 0.
        Finished help = run_command(std::string(p.path) + " --help", " 2>/dev/null");
        EXPECT_EQ(help.status, 0) << p.path;
        EXPECT_EQ(help.output.find(p.usage), 0u) << p.path << ": " << help.output;
        // The order of the redirections matters: stderr is first sent to the pipe, and only then
        // is stdout discarded. The other way round, both would be lost.
        Finished unknown = run_command(std::string(p.path) + " --no-such-option", " 2>&1 >/dev/null");
        EXPECT_EQ(unknown.status, 2) << p.path;
        EXPECT_NE(unknown.output.find(p.usage), std::string::npos) << p.path << ": " << unknown.output;
    }
}

// Every short and long option is taken (the run then ends at the address no
// bot can use, before joining), and a missing value or stray word is refused.
TEST(CommandLines, RinkbotsTakesShortAndLongOptionsAndRefusesAMissingValue)
{
    // Both outcomes end with status 2, so the first words printed are what tells them apart: this
    // message means the options were parsed and only the address or port was rejected.
    const char *const taken = "rinkbots: bad address or port\n";
    const char *const refused = "usage: rinkbots";
    struct Case {
        const char *arguments;
        const char *output;
    } cases[] = {
        {"-a 300.1.1.1 -p 27585 -n 2 -name B -t 1 -from 127.0.0.2 -ticks 1 -report 1 -watch 1", taken},
        {"--address 300.1.1.1 --port 27585 --count 2 --name B --seconds 1 --from 127.0.0.2 --ticks 1 --report 1 "
         "--watch 1",
         taken},
        {"-a 127.0.0.1 -p 0", taken},
        {"-n", refused},
        {"-a 127.0.0.1 --seconds", refused},
        {"-a 127.0.0.1 stray", refused},
        {"-a 127.0.0.1 -x 1", refused},
    };
    for (const Case &c : cases) {
        Finished r = run_command(std::string(RINK_BOTS_PROGRAM) + " " + c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_EQ(r.output.find(c.output), 0u) << c.arguments << ": " << r.output;
    }
}

TEST_F(Operations, LogShowsJoinsAdminAndLeavesButNeverThePassword)
{
    start_server({"--log"});
    ASSERT_TRUE(
        child_wait_for(server, "start port " + std::to_string(port) + " name \"Ops Rink\" team size 3", WAIT_MS));
    start_bots(2);
    EXPECT_TRUE(child_wait_for(server, "join \"Bot0\" from 127.0.0.2:", WAIT_MS));
    EXPECT_TRUE(child_wait_for(server, "join \"Bot1\" from 127.0.0.3:", WAIT_MS));
    // The wrong guess comes from the bot that never becomes admin, so it leaves no line of its
    // own; the loop at the end checks that it left no trace.
    child_say(bots, "chat 1 /admin wrong-guess-77");
    child_say(bots, "chat 0 /admin " + std::string(PASSWORD));
    EXPECT_TRUE(child_wait_for(server, "admin \"Bot0\" logged in", WAIT_MS));
    // Sent only after the login line has appeared, because the server ignores this command from a
    // player who is not admin.
    child_say(bots, "chat 0 /servername Late Rink");
    EXPECT_TRUE(child_wait_for(server, "servername \"Late Rink\"", WAIT_MS));
    child_say(bots, "chat 0 /startgame");
    EXPECT_TRUE(child_wait_for(server, "game started", WAIT_MS));
    child_say(bots, "leave 1");
    EXPECT_TRUE(child_wait_for(server, "leave \"Bot1\" from 127.0.0.3:", WAIT_MS));
    stop_server_reading("stopping");
    // A UTC time, then a lower-case word followed by a space or a comma, as in "start port" or
    // "game started".
    const std::regex stamp("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ [a-z]+[ ,].*$");
    for (const std::string &line : server.lines) {
        EXPECT_TRUE(std::regex_match(line, stamp)) << line;
        EXPECT_EQ(line.find(PASSWORD), std::string::npos) << line;
        EXPECT_EQ(line.find("wrong-guess"), std::string::npos) << line;
        EXPECT_EQ(line.find("/admin"), std::string::npos) << line;
    }
    // Only Bot1 was told to leave; Bot0 is still connected when the server stops.
    EXPECT_EQ(child_count(server, "(left)"), 1);
}

TEST_F(Operations, QueryAnswersALiveServerAndFailsAgainstADeadPort)
{
    start_server({});
    // Asked before any bot starts, which is why the expected line says players 0.
    Finished live = wait_for_answer();
    ASSERT_EQ(live.status, 0) << live.output;
    // Version and round-trip time vary from run to run, so any digits will do; the dots of the
    // address are escaped to match only dots.
    const std::regex line("^127\\.0\\.0\\.1:" + std::to_string(port) +
                          " name \"Ops Rink\" players 0 team 3 mode Game version \\d+ rtt \\d+ ms\n$");
    EXPECT_TRUE(std::regex_match(live.output, line)) << live.output;
    start_bots(2);
    // The bots need a moment to join, so this keeps asking until the answer counts both.
    Finished two = wait_for_answer("--json", "\"players\":2");
    ASSERT_EQ(two.status, 0);
    const std::regex json("^\\{\"address\":\"127\\.0\\.0\\.1\",\"port\":" + std::to_string(port) +
                          ",\"name\":\"Ops Rink\",\"players\":2,\"teamSize\":3,\"mode\":\"Game\","
                          "\"version\":\\d+,\"rttMs\":\\d+\\}\n$");
    EXPECT_TRUE(std::regex_match(two.output, json)) << two.output;
    // Without --log the server stays silent.
    stop_server_reading("");
    // The list holds everything read from the server since it started, so this covers the joins
    // and the shutdown too.
    EXPECT_TRUE(server.lines.empty());

    // A fresh free port has no server behind it. No answer gives status 1, distinct from the 2 for
    // a faulty command line.
    Finished dead = run_command(query(loopback_free_port()));
    EXPECT_EQ(dead.status, 1);
    EXPECT_NE(dead.output.find("rinkquery: no answer from 127.0.0.1:"), std::string::npos) << dead.output;
}

TEST_F(Operations, FleetStandInSeesReadyThenRepeatedHealth)
{
    SdkStandIn sdk;
    ASSERT_NE(sdk.port(), 0);
    // A child process inherits the environment when it starts, so the variable is set just before
    // the server starts and removed straight after, out of reach of later tests.
    setenv("AGONES_SDK_HTTP_PORT", std::to_string(sdk.port()).c_str(), 1);
    start_server({"--log"});
    unsetenv("AGONES_SDK_HTTP_PORT");
    EXPECT_TRUE(sdk.wait_for("POST /ready {}", 1, WAIT_MS));
    // Three reports show that health is repeated, and the longer limit leaves time for the gaps
    // between them.
    EXPECT_TRUE(sdk.wait_for("POST /health {}", 3, 4 * WAIT_MS));
    // Ready must come before any health report, and exactly once.
    EXPECT_EQ(sdk.requests().front(), "POST /ready {}");
    EXPECT_EQ(sdk.count("POST /ready {}"), 1);
    EXPECT_EQ(sdk.count("POST /shutdown {}"), 0) << "only with --shutdown-after-game, after a Game";
    EXPECT_TRUE(child_wait_for(server, "fleet /ready answered", WAIT_MS));
}

TEST_F(Operations, AFailingFleetSdkDoesNotStopTheGame)
{
    int dead_port = 0;
    {
        // The inner block ends its life, so the port is closed again by the time the server is
        // told to use it.
        SdkStandIn closed;  // a port that was free a moment ago
        dead_port = closed.port();
    }
    setenv("AGONES_SDK_HTTP_PORT", std::to_string(dead_port).c_str(), 1);
    start_server({"--log"});
    unsetenv("AGONES_SDK_HTTP_PORT");
    // The server must still answer queries and, below, let a player join although its fleet calls
    // cannot get through.
    Finished live = wait_for_answer();
    EXPECT_EQ(live.status, 0) << live.output;
    start_bots(1);
    EXPECT_TRUE(child_wait_for(server, "join \"Bot0\"", WAIT_MS));
}

}  // namespace
