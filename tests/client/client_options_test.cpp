// The client's command line: options, values, errors and the usage.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/client_options.h"
#include "client/window.h"
#include "common/host_role.h"
#include "sim/physics/world.h"
#include "tests/file_text.h"

namespace {

// Runs the command-line parser on lists of words and checks its return value, the text it prints
// and the global client_options it fills. Most tests go through parse(), which hands the parser
// temporary files in place of stdout and stderr and returns what was written to them. The options
// are not part of that result: a test reads them from client_options after the parse they belong
// to.
struct Parsed {
    ClientOptionsResult result;
    std::string out, err;
};

// Writing left the position at the end of the stream, so without the rewind there would be nothing
// left to read.
std::string read_all(FILE *f)
{
    std::rewind(f);
    return read_rest_and_close(f);
}

Parsed parse(std::vector<std::string> words)
{
    // Argument 0 is the program's name by convention; the words under test start at 1.
    words.insert(words.begin(), "rinkgame");
    std::vector<char *> argv;
    // These pointers aim into the strings of words, so they are taken only after the insert, which
    // may move the strings. They are valid until parse() returns.
    for (std::string &w : words)
        argv.push_back(&w[0]);
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    Parsed p;
    p.result = parse_client_options((int)argv.size(), argv.data(), out, err);
    p.out = read_all(out);
    p.err = read_all(err);
    return p;
}

TEST(ClientOptions, ConnectTakesHostAndOptionalPort)
{
    struct Case {
        std::vector<std::string> words;
        uint32_t address;
        uint16_t port;
    };
    const Case cases[] = {
        {{"--connect", "127.0.0.1"}, 0x7f000001u, 0},
        {{"--connect", "127.0.0.2:28401"}, 0x7f000002u, 28401},
        {{"--connect=localhost:65535"}, 0x7f000001u, 65535},
        {{"--connect", "10.0.0.7:1"}, 0x0a000007u, 1},  // parsed only: nothing connects
    };
    for (const Case &c : cases) {
        const Parsed p = parse(c.words);
        EXPECT_EQ(p.result, OPTIONS_RUN) << c.words.back() << p.err;
        EXPECT_EQ(client_options.connect, 1);
        EXPECT_EQ(client_options.connectAddress, c.address);
        EXPECT_EQ(client_options.connectPort, c.port);
        EXPECT_EQ(p.err, "");
    }
}

TEST(ClientOptions, FaultyCommandLinesGiveTheUsageOnStderr)
{
    // A port has to be a whole number from 1 to 65535, so 65536, an empty port and 12x each fail.
    // Switches take no value after "=", and -dedicated is known only with one dash and in lower
    // case.
    const std::vector<std::vector<std::string>> cases = {
        {"--connect"},                  // value missing
        {"--connect", "rink.example"},  // names are not looked up
        {"--connect", "127.0.0.1:0"},
        {"--connect", "127.0.0.1:65536"},
        {"--connect", "127.0.0.1:"},
        {"--connect", "127.0.0.1:12x"},
        {"--connect", ":27585"},
        {"--frame-trace"},  // file missing
        {"--frame-trace="},
        {"--conect", "127.0.0.1"},
        {"--help=yes"},
        {"-dedicated=1"},
        {"--dedicated"},
        {"-Dedicated"},
        {"game.map"},
    };
    for (const auto &words : cases) {
        const Parsed p = parse(words);
        EXPECT_EQ(p.result, OPTIONS_ERROR) << words[0];
        EXPECT_NE(p.err.find("usage: rinkgame"), std::string::npos) << words[0];
        EXPECT_EQ(p.out, "");
    }
}

TEST(ClientOptions, HelpGoesToStdoutAndNamesEveryOption)
{
    const Parsed p = parse({"--help"});
    EXPECT_EQ(p.result, OPTIONS_HELP);
    EXPECT_EQ(p.err, "");
    // Each text is looked for anywhere in the output, so the layout and the words around it may
    // change without breaking the test.
    for (const char *name :
         {"usage: rinkgame", "--connect HOST[:PORT]", "--frame-trace FILE", "--no-prediction", "-dedicated", "--help"})
        EXPECT_NE(p.out.find(name), std::string::npos) << name;
}

TEST(ClientOptions, FrameTraceTakesAFileBesideTheOtherOptions)
{
    // Local arrays are used instead of parse(), whose strings are gone once it returns. These
    // outlive the checks below, so the file names can be read even if the options point into argv.
    char program[] = "rinkgame", trace[] = "--frame-trace", file[] = "frames.txt", connect[] = "--connect=127.0.0.1",
         sound[] = "--sound-trace=sounds.txt";
    char *argv[] = {program, trace, file, connect, sound};
    // One file name is a word of its own and the other follows "="; both forms have to work in the
    // same command line.
    EXPECT_EQ(parse_client_options(5, argv, stdout, stderr), OPTIONS_RUN);
    ASSERT_NE(client_options.frameTrace, nullptr);
    EXPECT_STREQ(client_options.frameTrace, "frames.txt");
    ASSERT_NE(client_options.soundTrace, nullptr);
    EXPECT_STREQ(client_options.soundTrace, "sounds.txt");
    EXPECT_EQ(client_options.connect, 1);
    // Without a file name the sound trace is a faulty command line.
    EXPECT_EQ(parse({"--sound-trace"}).result, OPTIONS_ERROR);
    EXPECT_EQ(parse({"--sound-trace="}).result, OPTIONS_ERROR);
}

TEST(ClientOptions, NoPredictionIsASwitch)
{
    EXPECT_EQ(parse({"--no-prediction"}).result, OPTIONS_RUN);
    EXPECT_EQ(client_options.noPrediction, 1);
    // A switch takes no value, so a word after it makes the whole line faulty.
    EXPECT_EQ(parse({"--no-prediction", "1"}).result, OPTIONS_ERROR);
}

TEST(ClientOptions, NoOptionsAndDedicatedStartAsBefore)
{
    // The options have to come out as zero or null even if a test run earlier in this process set
    // them.
    EXPECT_EQ(parse({}).result, OPTIONS_RUN);
    EXPECT_EQ(client_options.connect, 0);
    EXPECT_EQ(client_options.frameTrace, nullptr);
    EXPECT_EQ(client_options.soundTrace, nullptr);
    EXPECT_EQ(client_options.noPrediction, 0);

    const Parsed p = parse({"-dedicated"});
    EXPECT_EQ(p.result, OPTIONS_RUN);
    EXPECT_EQ(p.err, "");
    // The flag itself is set by scan_arguments, at its place in the start-up.
    host_role.dedicated = false;
    char program[] = "rinkgame", word[] = "-dedicated";
    char *argv[] = {program, word};
    scan_arguments(2, argv);
    EXPECT_TRUE(host_role.dedicated);
    // host_role is global, so the flag is put back for tests that run later in the process.
    host_role.dedicated = false;
}

}  // namespace
