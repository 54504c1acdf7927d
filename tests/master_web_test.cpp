/*
 * Tests the game's lookup of the master server: parsing the answer, loading the host file,
 * composing the request, and the whole exchange against a listener on 127.0.0.1. The code under
 * test takes its settings from globals and leaves its results in globals, so the fixtures set them
 * before a test and put them back afterwards. An exchange test opens a WebEndpoint, copies its
 * port to master_web_port, then runs the exchange directly or through the start and poll pair.
 * Descriptor counts before and after show that no socket leaks.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "lobby/master_web.h"

namespace {

TEST(MasterAnswer, ParsesTheTabSeparatedAnswer)
{
    const char answer[] = "x\t3\t10.0.0.5\t27585\ta\tb\tc\td\te\tf\tg\th\t";
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(parse_master_answer(answer, (int)strlen(answer), address, port));
    EXPECT_EQ(address, 0x0a000005u);
    EXPECT_EQ(port, 27585);
}

TEST(MasterAnswer, MalformedAnswersLeaveTheAddressUnknown)
{
    // In turn: no tabs, an empty address, a name instead of numbers, five parts, an overlong last
    // part, an end before the address, and no text.
    const char *cases[] = {
        "HTTP/1.1 200 OK\r\n\r\nno tabs at all",
        "x\t3\t\t27585\t",
        "x\t3\tmaster.example\t27585\t",
        "x\t3\t10.0.0.5.7\t27585\t",
        "x\t3\t10.0.0.512345678901234567890123456789\t1\t",
        "x\t",
        "",
    };
    for (const char *c : cases) {
        // Values no case could produce, so a parser that writes its outputs before it has accepted
        // the whole answer is caught.
        uint32_t address = 99;
        uint16_t port = 7;
        EXPECT_FALSE(parse_master_answer(c, (int)strlen(c), address, port)) << c;
        EXPECT_EQ(address, 99u);
        EXPECT_EQ(port, 7);
    }
}

TEST(MasterAnswer, ParsingStaysWithinTheReceivedLength)
{
    // No terminator anywhere: the parser must stop at the length.
    char answer[24];
    // The text is exactly 24 characters, so the literal's terminator is not copied.
    memcpy(answer, "H\t1\t127.0.0.9\t4000999999", 24);
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(parse_master_answer(answer, 24, address, port));
    EXPECT_EQ(address, 0x7f000009u);
    // A port too large for 16 bits keeps its low bits and is not refused: 4000999999 gives 27199.
    EXPECT_EQ(port, (uint16_t)(4000999999LL & 0xffff));
    // Cut inside the address: "127.0.0" is no address.
    EXPECT_FALSE(parse_master_answer(answer, 11, address, port));
}

struct ConfigFile : ::testing::Test {
    char path[64];
    void SetUp() override
    {
        // The process id in the name keeps test programs running at the same time off each other's
        // file.
        snprintf(path, sizeof path, "/tmp/rink_master_%d.txt", (int)getpid());
        strcpy(master_host_name, "default.host");
        master_web_port = 0;
    }
    void TearDown() override
    {
        unlink(path);
        strcpy(master_host_name, "localhost");
        master_web_port = 0;
    }
    int load(const char *text)
    {
        // Mode "w" empties the file first, so each case sees only its own text.
        FILE *f = fopen(path, "w");
        fputs(text, f);
        fclose(f);
        return master_config_load(path);
    }
};

TEST_F(ConfigFile, HostAndOptionalPort)
{
    // Rows with ok 0 expect the host and port set before the load, so a refused line must change
    // neither. 70000 is refused for exceeding 65535.
    const struct {
        const char *text;
        int ok;
        const char *host;
        int port;
    } cases[] = {
        {"lists.example.org\n", 1, "lists.example.org", 0},
        {"127.0.0.1:8080\r\n", 1, "127.0.0.1", 8080},
        {"  spaced.host  \n", 1, "spaced.host", 0},
        {"host:\n", 0, "default.host", 0},
        {"host:80x\n", 0, "default.host", 0},
        {"host:70000\n", 0, "default.host", 0},
        {"two words\n", 0, "default.host", 0},
        {"\n", 0, "default.host", 0},
        {"", 0, "default.host", 0},
    };
    for (auto c : cases) {
        // An accepted row leaves its host behind, which would spoil the unchanged check of a later
        // refused row.
        strcpy(master_host_name, "default.host");
        master_web_port = 0;
        EXPECT_EQ(load(c.text), c.ok) << c.text;
        EXPECT_STREQ(master_host_name, c.host) << c.text;
        EXPECT_EQ(master_web_port, c.port) << c.text;
    }
    EXPECT_FALSE(master_config_load("/nonexistent/master.txt"));
}

TEST(MasterRequest, ExactRequestText)
{
    char text[128];
    int n = master_request_text(text, sizeof text, "lists.example.org");
    EXPECT_STREQ(text, "GET /orbanzel/serverinfo.php HTTP/1.1\r\nHost:lists.example.org\r\n\r\n");
    // The returned length leaves out the terminator.
    EXPECT_EQ(n, (int)strlen(text));
}

// ---- the exchange over loopback ------------------------------------------------------

int open_fd_count()
{
    // The count includes the "." and ".." entries and the descriptor opendir itself holds, so only
    // the difference between two calls means anything.
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr)
        ++n;
    closedir(d);
    return n;
}

// A listening TCP socket on 127.0.0.1 that answers (or not) in a thread.
struct WebEndpoint {
    int fd;
    int port;
    std::thread worker;
    std::string request;
    WebEndpoint()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7f000001u);
        // Port 0 lets the system pick a free port, which getsockname then reports. Since the
        // socket already listens when the constructor returns, a client can connect before any
        // worker accepts.
        bind(fd, (sockaddr *)&a, sizeof a);
        listen(fd, 4);
        socklen_t n = sizeof a;
        getsockname(fd, (sockaddr *)&a, &n);
        port = ntohs(a.sin_port);
    }
    void answer_with(const std::string &reply)
    {
        // The reply is captured by copy because the caller's string may be a temporary that is
        // gone before the thread sends it.
        worker = std::thread([this, reply]() {
            pollfd p{fd, POLLIN, 0};
            // The time limit lets the worker end, and the join return, even when no client
            // connects.
            if (poll(&p, 1, 5000) != 1)
                return;
            int c = accept(fd, nullptr, nullptr);
            char buffer[512];
            ssize_t got = recv(c, buffer, sizeof buffer, 0);
            if (got > 0)
                request.assign(buffer, (size_t)got);
            if (!reply.empty())
                send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        });
    }
    ~WebEndpoint()
    {
        // The worker uses fd, so it has to finish before fd is closed; destroying a thread still
        // joinable would also end the program.
        if (worker.joinable())
            worker.join();
        close(fd);
    }
};

struct Exchange : ::testing::Test {
    void SetUp() override
    {
        master_web_timing = MasterWebTiming{2000, 50, 2};
        strcpy(master_host_name, "127.0.0.1");
        // A nonzero start value, so a test that later finds 0 knows the lookup cleared it.
        master_address = 123;
    }
    void TearDown() override
    {
        master_web_timing = MASTER_WEB_DEFAULT_TIMING;
        strcpy(master_host_name, "localhost");
        master_web_port = 0;
        master_address = 0;
        master_port = 0;
    }
};

TEST_F(Exchange, LoopbackEndpointGivesTheMasterAddress)
{
    WebEndpoint web;
    master_web_port = web.port;
    web.answer_with("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n\t0\t127.0.0.1\t27900\t\t\t\t\t\t\t\t\t");
    // Taken with the listening socket already open, so that socket is in both counts.
    int fds = open_fd_count();
    EXPECT_TRUE(master_web_exchange());
    EXPECT_EQ(master_address, 0x7f000001u);
    EXPECT_EQ(master_port, 27900);
    // Joining first makes the request string complete to read and ensures the worker has closed
    // its accepted socket before the second count.
    web.worker.join();
    EXPECT_EQ(web.request, "GET /orbanzel/serverinfo.php HTTP/1.1\r\nHost:127.0.0.1\r\n\r\n");
    EXPECT_EQ(open_fd_count(), fds);
}

// The dedicated server asks in the background: starting returns at once with
// the address unknown while the endpoint has not answered (it may take a
// minute to fail), and the loop's poll takes the answer once it came.
TEST_F(Exchange, BackgroundLookupLeavesTheCallerFree)
{
    WebEndpoint web;
    master_web_port = web.port;
    std::atomic<bool> go{false};
    web.worker = std::thread([&]() {
        pollfd p{web.fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1)
            return;
        int c = accept(web.fd, nullptr, nullptr);
        // Holds the reply until the test sets go, for about five seconds at most; the request
        // meanwhile waits in the socket's buffer.
        for (int i = 0; i < 500 && !go; ++i)
            usleep(10000);
        const std::string reply = "HTTP/1.1 200 OK\r\n\r\n\t0\t127.0.0.1\t27900\t\t\t\t\t\t\t\t\t";
        char buffer[512];
        recv(c, buffer, sizeof buffer, 0);
        send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(c);
    });
    master_lookup_start();
    EXPECT_EQ(master_address, 0u);
    EXPECT_EQ(master_lookup_poll(), 0);
    EXPECT_EQ(master_address, 0u);
    go = true;
    int done = 0;
    // Polls for up to about five seconds, since the answer arrives some time after go is set.
    for (int i = 0; i < 500 && !done; ++i) {
        done = master_lookup_poll();
        if (!done)
            usleep(10000);
    }
    EXPECT_EQ(done, 1);
    EXPECT_EQ(master_address, 0x7f000001u);
    EXPECT_EQ(master_port, 27900);
    EXPECT_EQ(master_lookup_poll(), 0);  // taken once
}

TEST_F(Exchange, EveryFailureClosesTheSocketAndLeavesTheAddressUnknown)
{
    int fds = open_fd_count();
    {
        // nobody listens: refused
        WebEndpoint gone;
        master_web_port = gone.port;
        // Closing the listener frees its port, so connecting there is refused. The new socket
        // gives the destructor a valid descriptor to close.
        close(gone.fd);
        gone.fd = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_FALSE(master_web_exchange());
        EXPECT_EQ(master_address, 0u);
    }
    {
        // accepted by the system but never answered: the receive attempts run out
        WebEndpoint silent;
        master_web_port = silent.port;
        // The refused case left 0 here, so a nonzero value is needed to show that this failure
        // clears the address too.
        master_address = 5;
        EXPECT_FALSE(master_web_exchange());
        EXPECT_EQ(master_address, 0u);
    }
    {
        // answered and closed with something that is no answer
        WebEndpoint wrong;
        master_web_port = wrong.port;
        wrong.answer_with("HTTP/1.1 404 Not Found\r\n\r\n");
        EXPECT_FALSE(master_web_exchange());
    }
    {
        // closed without a word
        WebEndpoint mute;
        master_web_port = mute.port;
        mute.answer_with("");
        EXPECT_FALSE(master_web_exchange());
    }
    master_host_name[0] = 0;  // resolves to nothing without asking any name server
    EXPECT_FALSE(master_web_exchange());
    // Each endpoint closed its own socket at the end of its block, so a surplus here would come
    // from an exchange.
    EXPECT_EQ(open_fd_count(), fds);
}

}  // namespace
