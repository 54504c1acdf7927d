// A dedicated server, the master list service and bots, each its own process,
// talking over loopback only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fixtures/loopback.h"
#include "server/server_side.h"
#include "processes.h"

namespace {

// Only bounds a wait for something that comes: the programs are polled, so a
// passing test takes no longer for it. The sanitizer build on a busy machine
// takes seconds to start a program.
const int WAIT_MS = 30000;

class EndToEnd : public ::testing::Test {
protected:
    std::string folder;
    int port = 0;
    Child server;
    Child bots;
    Child master;

    void SetUp() override
    {
        folder = make_temp_folder();
        port = loopback_free_port();
    }
    void TearDown() override
    {
        child_stop(bots);
        child_stop(server);
        child_stop(master);
        for (const char *f : {"/config.txt", "/master.txt"})
            std::remove((folder + f).c_str());
        rmdir(folder.c_str());
    }
    // master_web: "127.0.0.1:PORT" of the master's web endpoint, or a closed port.
    void start_server(const std::string &master_web = "")
    {
        write_file(folder + "/config.txt", "port=" + std::to_string(port) +
                                               "\r\nservername=E2E Rink\r\nteammax=3\r\nserverpassword=letmein\r\n");
        write_file(folder + "/master.txt", master_web.empty() ? "127.0.0.1:1\n" : master_web + "\n");
        ASSERT_TRUE(child_start(server, folder, {RINK_SERVER_PROGRAM}));
    }
    void start_bots(int count, const std::string &from, int seconds = 60, bool ticks = false)
    {
        ASSERT_TRUE(
            child_start(bots, folder,
                        {RINK_BOTS_PROGRAM, "-a", "127.0.0.1", "-p", std::to_string(port), "-n", std::to_string(count),
                         "-t", std::to_string(seconds), "-from", from, "-ticks", ticks ? "1" : "0"}));
    }
    // The server tick T of the first line holding `text` and then " at T"; -1 when none.
    int tick_of(const std::string &text)
    {
        for (const std::string &line : bots.lines) {
            size_t at = line.find(text + " at ");
            if (at != std::string::npos)
                return std::atoi(line.c_str() + at + text.size() + 4);
        }
        return -1;
    }
    // Every bot of 0..count-1 has seen a line "bot I <text>".
    void expect_all_see(int count, const std::string &text)
    {
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(child_wait_for(bots, "bot " + std::to_string(i) + " " + text, WAIT_MS))
                << "bot " << i << " never saw: " << text;
    }
    int line_index(const std::string &text)
    {
        for (size_t i = 0; i < bots.lines.size(); ++i)
            if (bots.lines[i].find(text) != std::string::npos)
                return (int)i;
        return -1;
    }
};

TEST_F(EndToEnd, BotsJoinAndSeeEachOther)
{
    start_server();
    start_bots(3, "127.0.0.2");
    expect_all_see(3, "snapshot");
    for (int i = 0; i < 3; ++i) {
        std::string me = "bot " + std::to_string(i);
        int notice = line_index(me + " notice");
        int snapshot = line_index(me + " snapshot");
        EXPECT_NE(notice, -1);
        EXPECT_LT(notice, snapshot) << "a MatchNotice comes first";
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(child_wait_for(bots, me + " slot " + std::to_string(j) + " in 1 team ", WAIT_MS) &&
                        child_count(bots, "name Bot" + std::to_string(j)) > 0);
    }
}

TEST_F(EndToEnd, ChatArrivesOnceEverywhere)
{
    start_server();
    start_bots(3, "127.0.0.2");
    expect_all_see(3, "snapshot");
    child_say(bots, "chat 1 good game everyone");
    expect_all_see(3, "text 1 good game everyone");
    child_read_for(bots, 500);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(child_count(bots, "bot " + std::to_string(i) + " text 1 good game everyone"), 1);
}

TEST_F(EndToEnd, AdminCommands)
{
    start_server();
    start_bots(2, "127.0.0.2");
    expect_all_see(2, "snapshot 2");
    child_say(bots, "chat 0 /startgame");  // not admin yet: nothing
    child_say(bots, "chat 1 /admin wrong");
    child_read_for(bots, 300);
    child_say(bots, "chat 0 /admin letmein");
    expect_all_see(2, "text -1 Bot0 admin");
    child_say(bots, "chat 0 /servername Friday Night Rink");
    expect_all_see(2, "text -1 servername:Friday Night Rink");
    child_say(bots, "chat 0 /startgame");
    expect_all_see(2, "period 1");
    child_say(bots, "chat 0 /resetgame");
    expect_all_see(2, "notice 3");
    expect_all_see(2, "snapshot 3");
    for (const std::string &line : bots.lines) {
        EXPECT_EQ(line.find("letmein"), std::string::npos) << line;
        EXPECT_EQ(line.find("/admin"), std::string::npos) << line;
        EXPECT_EQ(line.find("wrong"), std::string::npos) << line;
    }
    child_stop(server);
    for (const std::string &line : server.lines)
        EXPECT_EQ(line.find("letmein"), std::string::npos);
}

TEST_F(EndToEnd, KickBansUntilClearkick)
{
    start_server();
    start_bots(2, "127.0.0.2");
    expect_all_see(2, "snapshot");
    child_say(bots, "chat 0 /admin letmein");
    expect_all_see(2, "text -1 Bot0 admin");
    child_say(bots, "chat 0 /kick Bot1");
    EXPECT_TRUE(child_wait_for(bots, "bot 0 text -1 Bot1 Exited", WAIT_MS));
    // The banned address gets no answer, not even a MatchNotice.
    Child again;
    ASSERT_TRUE(child_start(again, folder,
                            {RINK_BOTS_PROGRAM, "-a", "127.0.0.1", "-p", std::to_string(port), "-n", "1", "-t", "30",
                             "-from", "127.0.0.3", "-name", "Back"}));
    EXPECT_FALSE(child_wait_for(again, "notice", 1500));
    child_say(bots, "chat 0 /clearkick");
    EXPECT_TRUE(child_wait_for(again, "bot 0 notice", WAIT_MS));
    EXPECT_TRUE(child_wait_for(bots, "bot 0 slot 1 in 1 team -1 name Back0", WAIT_MS));
    child_stop(again);
}

TEST_F(EndToEnd, LeaveAndSilenceBothExit)
{
    start_server();
    start_bots(3, "127.0.0.2", 60, true);
    expect_all_see(3, "snapshot");
    child_say(bots, "leave 1");
    EXPECT_TRUE(child_wait_for(bots, "bot 0 text -1 Bot1 Exited", WAIT_MS));
    child_say(bots, "silence 2");
    ASSERT_TRUE(child_wait_for(bots, "bot 2 silent at ", WAIT_MS));
    const int silent_at = tick_of("bot 2 silent");
    // Counted in the server's ticks (as the bots see them in the snapshots),
    // so a busy machine does not matter: the exit comes 1200 ticks after the
    // last datagram, give or take the few ticks between a bot's last input and
    // the snapshot it saw last, and between the exit and the snapshot bringing it.
    // The wall-clock wait only bounds the test.
    ASSERT_TRUE(child_wait_for(bots, "bot 0 text -1 Bot2 Exited", 60000));
    const int exited_at = tick_of("bot 0 text -1 Bot2 Exited");
    ASSERT_GE(silent_at, 0);
    std::printf("silence to exit: %d server ticks\n", exited_at - silent_at);
    EXPECT_GE(exited_at - silent_at, CONNECTION_TIMEOUT_TICKS - 20) << silent_at << " to " << exited_at;
    EXPECT_LE(exited_at - silent_at, CONNECTION_TIMEOUT_TICKS + 100) << silent_at << " to " << exited_at;
}

TEST_F(EndToEnd, SeventeenthPlayerGetsNoAnswer)
{
    start_server();
    start_bots(17, "127.0.0.2");
    expect_all_see(16, "notice");
    child_read_for(bots, 1500);
    EXPECT_EQ(child_count(bots, "bot 16 notice"), 0);
    child_say(bots, "leave 3");
    EXPECT_TRUE(child_wait_for(bots, "bot 16 notice", WAIT_MS));  // its retry gets the freed slot
}

TEST_F(EndToEnd, ServerIsListedAndDiscovered)
{
    const std::string master_program = RINK_MASTER_PROGRAM;
    if (master_program.empty())
        GTEST_SKIP() << "no master list service in this build";
    ASSERT_TRUE(child_start(
        master, folder,
        {master_program, "--web-port", "0", "--udp-port", "0", "--bind", "127.0.0.1", "--run-seconds", "60"}));
    ASSERT_TRUE(child_wait_for(master, "web endpoint on TCP port", WAIT_MS));
    int web_port = 0, udp_port = 0;
    for (const std::string &line : master.lines)
        std::sscanf(line.c_str(), "rinkmaster: web endpoint on TCP port %d, master list on UDP port %d", &web_port,
                    &udp_port);
    ASSERT_GT(web_port, 0);
    start_server("127.0.0.1:" + std::to_string(web_port));
    // Listed only once the server answered the list's InfoQuery.
    EXPECT_TRUE(child_wait_for(master, "rinkmaster: 1 server listed", WAIT_MS));
    start_bots(2, "127.0.0.2");
    expect_all_see(2, "snapshot");
    // A join screen that has the master list and the typed address.
    Child finder;
    ASSERT_TRUE(
        child_start(finder, folder,
                    {RINK_BOTS_PROGRAM, "-discover", "1", "-a", "127.0.0.1", "-p", std::to_string(port), "-t", "5"}));
    std::string expected = "server 127.0.0.1:" + std::to_string(port) + " name E2E Rink players 2 team 3 ping ";
    EXPECT_TRUE(child_wait_for(finder, expected, WAIT_MS));
    child_read_for(finder, 200);
    child_stop(finder);
    // Found once, although both the master list and the typed address name it.
    EXPECT_EQ(child_count(finder, "server 127.0.0.1:" + std::to_string(port)), 1);
}

// The local network is only ever queried inside a network namespace of the
// test's own, whose only interface is its loopback; the host name is made to
// resolve to 127.0.0.1 there, so the "broadcast" goes to 127.0.0.255.
TEST_F(EndToEnd, LocalNetworkDiscoveryInsideItsOwnNamespace)
{
    if (std::system("unshare -n -m -u true 2>/dev/null") != 0)
        GTEST_SKIP() << "no network namespaces here";
    write_file(folder + "/config.txt", "port=" + std::to_string(port) + "\r\nservername=Lan Rink\r\n");
    write_file(folder + "/master.txt", "127.0.0.1:1\n");
    write_file(folder + "/hosts", "127.0.0.1 localhost\n127.0.0.1 rinklan\n");
    // Every program in the script is bounded, and says how it ended.
    write_file(folder + "/lan.sh",
               std::string("set -e\n"
                           "exec 2>&1\n"
                           "ip link set lo up\n"
                           "hostname rinklan\n"
                           "mount --bind hosts /etc/hosts\n") +
                   "timeout -k 2 10 " + RINK_SERVER_PROGRAM + " &\n" + "server=$!\n" + "sleep 0.3\n" + "status=0\n" +
                   "timeout -k 2 10 " + RINK_BOTS_PROGRAM + " -discover 2 -p " + std::to_string(port) +
                   " -t 2 || status=$?\n" + "echo finder ended $status\n" + "kill $server\n" + "status=0\n" +
                   "wait $server || status=$?\n" + "echo server ended $status\n" + "echo lan done\n");
    Child lan;
    ASSERT_TRUE(child_start(lan, folder, {"/usr/bin/unshare", "-n", "-m", "-u", "/bin/sh", "lan.sh"}));
    EXPECT_TRUE(child_wait_for(lan, "server 127.0.0.1:" + std::to_string(port) + " name Lan Rink players 0", WAIT_MS));
    // The script ends the server itself (and `timeout` bounds it in any case).
    EXPECT_TRUE(child_wait_for(lan, "lan done", 3 * WAIT_MS));
    for (const std::string &line : lan.lines)
        std::printf("lan: %s\n", line.c_str());
    child_stop(lan);
    for (const char *f : {"/hosts", "/lan.sh"})
        std::remove((folder + f).c_str());
}

}  // namespace
