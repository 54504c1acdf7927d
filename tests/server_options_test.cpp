/*
 * Checks how the dedicated server's command line is turned into options. Tables of argument lists
 * go through parse_server_options, each starting from a fresh default_server_options(), and the
 * result code is compared first, then the option values where the case expects them to count.
 * Further tests render the usage text into memory to compare it with the option table, and call
 * server_main to see that help and bad arguments end it with an exit code. Nothing is carried from
 * one case to the next, so rows can be added or reordered freely.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/server_main.h"
#include "server/server_options.h"
#include "sim/ai/ai.h"

namespace {

// One command line and the outcome expected of it. The fields after `result` are compared for RUN
// and HELP rows only; in ERROR rows they are just filler.
struct OptionCase {
    std::vector<const char *> args;  // after the program name
    ServerOptionsResult result;
    int32_t log;
    // -1 when the command line gives no port.
    int32_t port;
    const char *config;
    int32_t shutdownAfterGame;
};

TEST(ServerOptions, CommandLinesAndWhatTheyGive)
{
    // The port rows sit on both sides of each limit: 1 and 65535 pass, 0 and 65536 fail. The
    // twenty-digit value is too large even for 64 bits, so a parser that let it wrap round could
    // take it for a valid port. The row with --log before --help expects log 1, so options read
    // ahead of --help keep their effect.
    const OptionCase cases[] = {
        {{}, SERVER_OPTIONS_RUN, 0, -1, "config.txt", 0},
        {{"--log"}, SERVER_OPTIONS_RUN, 1, -1, "config.txt", 0},
        {{"--port", "27586"}, SERVER_OPTIONS_RUN, 0, 27586, "config.txt", 0},
        {{"--port", "1"}, SERVER_OPTIONS_RUN, 0, 1, "config.txt", 0},
        {{"--port", "65535"}, SERVER_OPTIONS_RUN, 0, 65535, "config.txt", 0},
        {{"--config", "/var/lib/rinkserver/a/config.txt"},
         SERVER_OPTIONS_RUN,
         0,
         -1,
         "/var/lib/rinkserver/a/config.txt",
         0},
        {{"--shutdown-after-game"}, SERVER_OPTIONS_RUN, 0, -1, "config.txt", 1},
        {{"--log", "--port", "28000", "--config", "x.txt", "--shutdown-after-game"},
         SERVER_OPTIONS_RUN,
         1,
         28000,
         "x.txt",
         1},
        {{"--port", "1", "--port", "2"}, SERVER_OPTIONS_RUN, 0, 2, "config.txt", 0},  // the last one counts
        {{"--help"}, SERVER_OPTIONS_HELP, 0, -1, "config.txt", 0},
        {{"--log", "--help"}, SERVER_OPTIONS_HELP, 1, -1, "config.txt", 0},
        // errors
        {{"--bogus"}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"-log"}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"log"}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"--LOG"}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"--port"}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"--port", "0"}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"--port", "65536"}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"--port", "99999999999999999999"}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"--port", "-5"}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"--port", "12ab"}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"--port", ""}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"--config"}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"--config", ""}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
        {{"--log", "extra"}, SERVER_OPTIONS_ERROR, 1, -1, "config.txt", 0},
        {{"--log=1"}, SERVER_OPTIONS_ERROR, 0, -1, "config.txt", 0},
    };
    for (const OptionCase &c : cases) {
        // The parser is given the program name as argv[0], as main would get it. No null pointer
        // is put at the end, so it has to stop by the count: for a lone "--port" the count is 2
        // and there is no argv[2] to read.
        std::vector<const char *> argv = {"rinkserver"};
        std::string shown;
        for (const char *a : c.args) {
            argv.push_back(a);
            // Brackets keep an empty argument visible in a failure message: --port with "" shows
            // as " [--port] []".
            shown += std::string(" [") + a + "]";
        }
        SCOPED_TRACE(shown);
        ServerOptions options = default_server_options();
        EXPECT_EQ(parse_server_options((int)argv.size(), argv.data(), options), c.result);
        // What a failed parse leaves in the options is not pinned down.
        if (c.result == SERVER_OPTIONS_ERROR)
            continue;
        EXPECT_EQ(options.log, c.log);
        EXPECT_EQ(options.port, c.port);
        EXPECT_STREQ(options.config, c.config);
        EXPECT_EQ(options.shutdownAfterGame, c.shutdownAfterGame);
    }
}

TEST(ServerOptions, UsageNamesEveryOption)
{
    char *text = nullptr;
    size_t size = 0;
    // The stream allocates and grows the buffer itself. `text` and `size` are only dependable
    // after a flush or close, hence the fclose before they are read, and the buffer is then the
    // caller's to free.
    std::FILE *stream = open_memstream(&text, &size);
    ASSERT_NE(stream, nullptr);
    print_server_usage(stream);
    std::fclose(stream);
    std::string usage(text, size);
    std::free(text);
    // With a start position of 0, rfind can match only at the very beginning, so this tests for a
    // prefix.
    EXPECT_EQ(usage.rfind("usage: rinkserver", 0), 0u);
    // Walking the parser's own table makes a new option without a usage line fail here.
    for (const ServerOptionRow &row : server_option_table)
        EXPECT_NE(usage.find(row.name), std::string::npos) << row.name;
}

TEST(ServerOptions, ProgramExitsWithoutRunningOnHelpOrAnError)
{
    // Neither returns to the loop: 0 for --help, 2 for an unknown option.
    const char *help[] = {"rinkserver", "--help"};
    const char *bad[] = {"rinkserver", "--frobnicate"};
    // Help is expected on stdout, while the usage shown after an error is expected on stderr, so
    // each call captures a different stream.
    testing::internal::CaptureStdout();
    EXPECT_EQ(server_main(2, help), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("--config FILE"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(server_main(2, bad), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("usage: rinkserver"), std::string::npos);
}

}  // namespace

namespace {

TEST(ServerOptions, BotsTakeANumberOfAtMostTwoFullTeams)
{
    struct Case {
        const char *value;
        ServerOptionsResult result;
        int32_t bots;
    } cases[] = {
        {"0", SERVER_OPTIONS_RUN, 0},    {"1", SERVER_OPTIONS_RUN, 1},    {"10", SERVER_OPTIONS_RUN, 10},
        {"11", SERVER_OPTIONS_ERROR, 0}, {"-1", SERVER_OPTIONS_ERROR, 0}, {"ten", SERVER_OPTIONS_ERROR, 0},
        {"", SERVER_OPTIONS_ERROR, 0},   {"4x", SERVER_OPTIONS_ERROR, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // --log comes first so that --bots is also read correctly when it is not the leading
        // option.
        const char *argv[] = {"rinkserver", "--log", "--bots", c.value};
        ServerOptions options = default_server_options();
        EXPECT_EQ(parse_server_options(4, argv, options), c.result);
        if (c.result == SERVER_OPTIONS_RUN) {
            EXPECT_EQ(options.bots, c.bots);
        }
    }
    ServerOptions none = default_server_options();
    const char *plain[] = {"rinkserver"};
    EXPECT_EQ(parse_server_options(1, plain, none), SERVER_OPTIONS_RUN);
    EXPECT_EQ(none.bots, 0);  // without the option: no bots, as before
}

// --clients-per-address N caps the players one IP address holds (0: no cap);
// without it the settings file's value (3 unless it says otherwise) holds.
TEST(ServerOptions, ClientsPerAddressTakeACountOrZero)
{
    struct Case {
        const char *value;
        ServerOptionsResult result;
        int32_t cap;
    } cases[] = {
        {"0", SERVER_OPTIONS_RUN, 0},     {"3", SERVER_OPTIONS_RUN, 3},    {"256", SERVER_OPTIONS_RUN, 256},
        {"257", SERVER_OPTIONS_ERROR, 0}, {"-1", SERVER_OPTIONS_ERROR, 0}, {"three", SERVER_OPTIONS_ERROR, 0},
        {"", SERVER_OPTIONS_ERROR, 0},    {"2x", SERVER_OPTIONS_ERROR, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const char *argv[] = {"rinkserver", "--clients-per-address", c.value};
        ServerOptions options = default_server_options();
        EXPECT_EQ(parse_server_options(3, argv, options), c.result);
        if (c.result == SERVER_OPTIONS_RUN) {
            EXPECT_EQ(options.clientsPerAddress, c.cap);
        }
    }
    // The default has to differ from 0, because 0 is itself a valid choice that lifts the cap.
    ServerOptions none = default_server_options();
    const char *plain[] = {"rinkserver"};
    EXPECT_EQ(parse_server_options(1, plain, none), SERVER_OPTIONS_RUN);
    EXPECT_EQ(none.clientsPerAddress, -1);  // the settings file decides
}

// Names are matched exactly: "Hard" fails for its capital, and "2" fails because a level's number
// is not accepted in place of its name.
TEST(ServerOptions, BotsLevelTakesANameOfALevel)
{
    struct Case {
        const char *value;
        ServerOptionsResult result;
        int32_t level;
    } cases[] = {
        {"easy", SERVER_OPTIONS_RUN, AI_LEVEL_EASY},
        {"normal", SERVER_OPTIONS_RUN, AI_LEVEL_NORMAL},
        {"hard", SERVER_OPTIONS_RUN, AI_LEVEL_HARD},
        {"Hard", SERVER_OPTIONS_ERROR, 0},
        {"", SERVER_OPTIONS_ERROR, 0},
        {"2", SERVER_OPTIONS_ERROR, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const char *argv[] = {"rinkserver", "--bots", "4", "--bots-level", c.value};
        ServerOptions options = default_server_options();
        EXPECT_EQ(parse_server_options(5, argv, options), c.result);
        if (c.result == SERVER_OPTIONS_RUN) {
            EXPECT_EQ(options.botsLevel, c.level);
        }
    }
    // The count ends right after the option, so its value is absent rather than empty.
    const char *missing[] = {"rinkserver", "--bots-level"};
    ServerOptions options = default_server_options();
    EXPECT_EQ(parse_server_options(2, missing, options), SERVER_OPTIONS_ERROR);
    EXPECT_EQ(default_server_options().botsLevel, AI_LEVEL_NORMAL);
}

}  // namespace
