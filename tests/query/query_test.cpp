/*
 * Checks the two ends of the query tool: reading a host and port text into a target, and writing a
 * server's answer as a text line and as JSON. Each test runs a table of cases and compares the
 * results exactly. The print test ends with a name made only of quotes, to show that a fully
 * escaped answer still fits its buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/query/query.h"

namespace {

TEST(QueryTarget, HostAndPortTexts)
{
    // Without a colon the port is 27585. After a colon the rest must be a number from 1 to 65535
    // and nothing else, so an empty port, a leading space and a trailing letter are refused.
    struct Case {
        const char *text;
        bool ok;
        const char *host;
        int32_t port;
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1", 27585},
        {"127.0.0.1:27586", true, "127.0.0.1", 27586},
        {"rinks.example.org:1", true, "rinks.example.org", 1},
        {"localhost:65535", true, "localhost", 65535},
        {"127.0.0.1:", false, "", 0},
        {":27585", false, "", 0},
        {"", false, "", 0},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {"127.0.0.1:27585x", false, "", 0},
        {"127.0.0.1: 27585", false, "", 0},
    };
    for (const Case &c : cases) {
        QueryTarget target;
        std::memset(&target, 0, sizeof target);
        EXPECT_EQ(parse_query_target(c.text, target), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_STREQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
    }
    // This many characters leave no room for the terminating zero.
    std::string long_host(QUERY_HOST_SIZE, 'a');
    QueryTarget target;
    EXPECT_FALSE(parse_query_target(long_host.c_str(), target)) << "a host that does not fit";
}

TEST(QueryPrint, LineAndJsonKeepHostileNamesInside)
{
    // Both forms work byte by byte: the two UTF-8 bytes of the accented letter give two question
    // marks, or two escapes.
    struct Case {
        const char *name;
        int32_t mode;
        const char *lineName;
        const char *jsonName;
        const char *modeText;
    } cases[] = {
        {"North Pond", 0, "North Pond", "North Pond", "Game"},
        {"a\"b\\c", 1, "a?b?c", "a\\u0022b\\u005cc", "Skills"},
        {"line\nbreak\x1b", 2, "line?break?", "line\\u000abreak\\u001b", "Practice"},
        {"caf\xc3\xa9", 7, "caf??", "caf\\u00c3\\u00a9", "unknown"},
    };
    for (const Case &c : cases) {
        QueryAnswer a;
        std::memset(&a, 0, sizeof a);
        // The highest byte is printed first: 0x7f000001 is 127.0.0.1.
        a.address = 0x7f000001u;
        a.port = 27585;
        a.roundTripMs = 3;
        a.reply.version = 62;
        a.reply.playerCount = 16;
        a.reply.teamSize = 5;
        a.reply.gameMode = c.mode;
        std::strncpy(a.reply.serverName, c.name, NET_NAME_SIZE - 1);
        char text[QUERY_TEXT_SIZE];
        format_query_line(text, sizeof text, a);
        EXPECT_EQ(std::string(text), std::string("127.0.0.1:27585 name \"") + c.lineName +
                                         "\" players 16 team 5 mode " + c.modeText + " version 62 rtt 3 ms");
        format_query_json(text, sizeof text, a);
        EXPECT_EQ(std::string(text), std::string("{\"address\":\"127.0.0.1\",\"port\":27585,\"name\":\"") + c.jsonName +
                                         "\",\"players\":16,\"teamSize\":5,\"mode\":\"" + c.modeText +
                                         "\",\"version\":62,\"rttMs\":3}");
    }
    // The longest name, every byte escaped, still fits.
    QueryAnswer a;
    std::memset(&a, 0, sizeof a);
    // A quote grows to six characters in JSON.
    std::memset(a.reply.serverName, '"', NET_NAME_SIZE - 1);
    char text[QUERY_TEXT_SIZE];
    int n = format_query_json(text, sizeof text, a);
    EXPECT_LT(n, QUERY_TEXT_SIZE);
    EXPECT_EQ(std::string(text).substr((size_t)n - 1), "}");
}

}  // namespace
