#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

#include "fixtures/loopback.h"
#include "lobby/discovery.h"
#include "lobby/master_web.h"
#include "net/messages.h"
#include "net/udp.h"
#include "tools/masterlist/master_service.h"

namespace {

const uint32_t LOOPBACK = NET_LOOPBACK_ADDRESS;

// A UDP socket on a loopback address (127.0.0.1 unless told) playing a game
// server or a join screen.
struct Peer : LoopbackPeer {
    using LoopbackPeer::LoopbackPeer;
    void send_kind(int to_port, int kind)
    {
        uint8_t d[5] = {'S', 'k', 'a', 'r', (uint8_t)kind};
        send_to(to_port, d, 5);
    }
};

MasterServiceConfig loopback_config(int64_t forget_ms) { return MasterServiceConfig{LOOPBACK, 0, 0, 0, forget_ms}; }

// Reads a list reply into `out`; returns the entry count or -1.
int read_list(Peer &p, MasterListReply &out)
{
    static uint8_t buffer[NET_PACKET_SIZE];
    int n = p.receive(buffer, sizeof buffer, 2000);
    if (n < 5 || memcmp(buffer, "Skar", 4) != 0 || buffer[4] != MSG_MASTER_LIST)
        return -1;
    BitReader r;
    bit_reader_init(r, buffer, n);
    r.position = 5;
    if (!read_master_list_reply(r, out))
        return -1;
    return out.count;
}

struct Service : ::testing::Test {
    void TearDown() override { master_service_close(); }
};

const InfoReply CHECKED_RINK = {protocol_version, 0, 0, 0, 5, "Checked"};

// A game server's side of an InfoQuery (the list's check or a join screen's):
// reads one, waiting up to wait_ms, and answers it with `reply` carrying the
// query's queryTime + `skew`, from `answering` (the peer itself when null).
// False when no query came.
bool answer_query(Peer &p, int wait_ms, InfoReply reply, int32_t *query_time = nullptr, int32_t skew = 0,
                  Peer *answering = nullptr)
{
    uint8_t in[64];
    sockaddr_in from;
    int n = p.receive(in, sizeof in, wait_ms, &from);
    if (n < 5 || memcmp(in, "Skar", 4) != 0 || in[4] != MSG_INFO_QUERY)
        return false;
    BitReader r;
    bit_reader_init(r, in, n);
    r.position = 5;
    InfoQuery q;
    if (!read_info_query(r, q))
        return false;
    if (query_time)
        *query_time = q.queryTime;
    reply.queryTime = q.queryTime + skew;
    uint8_t out[64];
    BitWriter w;
    bit_writer_init(w, out, sizeof out);
    net_write_bytes(w, "Skar", 1, 4);
    write_info_reply(w, reply);
    (answering ? answering : &p)->send_to(ntohs(from.sin_port), out, bit_writer_size(w));
    return true;
}

// A heartbeat from the peer, the list's check answered rightly, all at now_ms.
void beat_and_answer(Peer &p, int list_port, int64_t now_ms)
{
    p.send_kind(list_port, MSG_MASTER_HEARTBEAT);
    usleep(2000);
    master_service_poll(now_ms, 100);
    ASSERT_TRUE(answer_query(p, 2000, CHECKED_RINK));
    usleep(2000);
    master_service_poll(now_ms, 100);
}

TEST_F(Service, RecordsHeartbeatsAnswersQueriesAndForgetsSilentServers)
{
    ASSERT_TRUE(master_service_open(loopback_config(1000)));
    int list_port = master_service_udp_port();
    Peer server_a, server_b, player;
    static MasterListReply got;

    beat_and_answer(server_a, list_port, 0);
    beat_and_answer(server_b, list_port, 0);
    beat_and_answer(server_a, list_port, 0);  // once listed, only refreshed
    player.send_to(list_port, "Skax!", 5);    // no magic: ignored
    usleep(2000);
    master_service_poll(0, 0);
    EXPECT_EQ(listed_server_count, 2);

    player.send_kind(list_port, MSG_MASTER_LIST);
    master_service_poll(10, 100);
    ASSERT_EQ(read_list(player, got), 2);
    EXPECT_EQ(got.entries[0].address, LOOPBACK);
    EXPECT_EQ(got.entries[0].port, server_a.port);
    EXPECT_EQ(got.entries[1].port, server_b.port);

    // Only server b keeps beating; a is forgotten once it has been silent too long.
    beat_and_answer(server_b, list_port, 900);
    master_service_poll(1001, 0);
    player.send_kind(list_port, MSG_MASTER_LIST);
    master_service_poll(1002, 100);
    ASSERT_EQ(read_list(player, got), 1);
    EXPECT_EQ(got.entries[0].port, server_b.port);
}

// A heartbeat from an address where no game server answers, or answers
// wrongly, never makes the list; only the right queryTime from the very
// address and port does. Every check carries a new queryTime.
TEST_F(Service, ForgedHeartbeatsAreNeverListed)
{
    ASSERT_TRUE(master_service_open(loopback_config(60000)));
    const int list_port = master_service_udp_port();
    static MasterListReply got;
    Peer player(0x7f000005u);
    struct Case {
        const char *what;
        bool answers;
        int32_t skew;
        bool fromElsewhere;  // the answer comes from another port of the address
        int listed;
    } cases[] = {
        {"nobody answers", false, 0, false, 0},
        {"a wrong queryTime", true, 1, false, 0},
        {"the answer from another port", true, 0, true, 0},
        {"a game server", true, 0, false, 1},
    };
    int64_t now = 0;
    int32_t last_query_time = 0;
    for (const Case &c : cases) {
        Peer server, elsewhere;
        server.send_kind(list_port, MSG_MASTER_HEARTBEAT);
        usleep(2000);
        master_service_poll(now, 100);
        if (c.answers) {
            int32_t query_time = 0;
            ASSERT_TRUE(
                answer_query(server, 2000, CHECKED_RINK, &query_time, c.skew, c.fromElsewhere ? &elsewhere : nullptr))
                << c.what;
            EXPECT_NE(query_time, last_query_time) << c.what;
            last_query_time = query_time;
        }
        usleep(2000);
        master_service_poll(now, 100);
        now += 1000;
        player.send_kind(list_port, MSG_MASTER_LIST);
        master_service_poll(now, 100);
        ASSERT_EQ(read_list(player, got), c.listed) << c.what;
        if (c.listed) {
            EXPECT_EQ(got.entries[0].port, server.port);
        }
    }
}

// Replies waiting at the peer (all were sent before this is called; the
// first one is waited for a little, in case loopback delivery lags). Used
// only for upper bounds.
int count_waiting(Peer &p, int first_wait_ms = 20)
{
    static uint8_t buffer[NET_PACKET_SIZE];
    int n = 0;
    while (p.receive(buffer, sizeof buffer, n == 0 ? first_wait_ms : 0) > 0)
        ++n;
    return n;
}

// Opens the service and lists `server` at time 0; the list's port.
int open_listing(Peer &server)
{
    if (!master_service_open(loopback_config(60000)))
        return 0;
    const int list_port = master_service_udp_port();
    beat_and_answer(server, list_port, 0);
    return list_port;
}

// Neither list queries nor heartbeats make the list an amplifier: a burst of
// 200 queries from one address draws MASTER_QUERIES_PER_ADDRESS replies in
// that second, many addresses together at most MASTER_REPLIES_PER_SECOND, and
// a burst of heartbeats one check.
TEST_F(Service, BurstsDrawAHandfulOfReplies)
{
    Peer server;
    const int list_port = open_listing(server);
    ASSERT_EQ(listed_server_count, 1);

    Peer player(0x7f000005u);
    for (int i = 0; i < 200; ++i)
        player.send_kind(list_port, MSG_MASTER_LIST);
    usleep(2000);
    master_service_poll(5000, 100);
    master_service_poll(5999, 0);
    const int burst_replies = count_waiting(player);
    EXPECT_GE(burst_replies, 1);
    EXPECT_LE(burst_replies, MASTER_QUERIES_PER_ADDRESS);
    player.send_kind(list_port, MSG_MASTER_LIST);  // the next second
    usleep(2000);
    master_service_poll(6000, 100);
    EXPECT_LE(count_waiting(player), 1);

    static Peer *crowd[100];
    for (int i = 0; i < 100; ++i)
        crowd[i] = new Peer(0x7f000100u + (uint32_t)i);
    for (Peer *p : crowd)
        p->send_kind(list_port, MSG_MASTER_LIST);
    usleep(2000);
    master_service_poll(7000, 100);
    int replies = 0;
    for (Peer *p : crowd)
        replies += count_waiting(*p, 0);
    EXPECT_LE(replies, MASTER_REPLIES_PER_SECOND);
    for (Peer *p : crowd)
        delete p;

    Peer forger(0x7f000006u);
    for (int i = 0; i < 200; ++i)
        forger.send_kind(list_port, MSG_MASTER_HEARTBEAT);
    usleep(2000);
    master_service_poll(8000, 100);
    master_service_poll(8000 + MASTER_CHECK_REPEAT_MS - 1, 0);
    EXPECT_LE(count_waiting(forger), 1);
}

TEST_F(Service, WebAnswerIsWhatTheGameParses)
{
    char body[256];
    listed_server_count = 0;
    int n = master_answer_body(body, sizeof body, 0x7f000001u, 27900);
    ASSERT_GT(n, 0);
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(parse_master_answer(body, n, address, port));
    EXPECT_EQ(address, 0x7f000001u);
    EXPECT_EQ(port, 27900);
    int tabs = 0;
    for (int i = 0; i < n; ++i)
        tabs += body[i] == '\t';
    EXPECT_EQ(tabs, 4 + 8);
}

// The service runs in a thread of its own, as it would in its own process.
struct RunningService {
    std::atomic<bool> stop{false};
    std::thread worker;
    int webPort = 0, listPort = 0;
    explicit RunningService(int64_t forget_ms)
    {
        if (!master_service_open(loopback_config(forget_ms)))
            return;
        webPort = master_service_web_port();
        listPort = master_service_udp_port();
        worker = std::thread([this]() {
            while (!stop)
                master_service_poll(master_clock_ms(), 5);
        });
    }
    ~RunningService()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        master_service_close();
    }
};

struct GameSide : ::testing::Test {
    void SetUp() override
    {
        master_web_timing = MasterWebTiming{2000, 100, 5};
        strcpy(master_host_name, "127.0.0.1");
        discovery_reset();
    }
    void TearDown() override
    {
        net_close();
        master_web_timing = MASTER_WEB_DEFAULT_TIMING;
        strcpy(master_host_name, "localhost");
        master_web_port = 0;
        master_address = 0;
        master_port = 0;
        discovery_reset();
    }
};

TEST_F(GameSide, WebExchangeFindsTheList)
{
    RunningService service(60000);
    ASSERT_GT(service.webPort, 0);
    master_web_port = service.webPort;
    ASSERT_TRUE(master_web_exchange());
    EXPECT_EQ(master_address, LOOPBACK);
    EXPECT_EQ(master_port, service.listPort);
}

TEST_F(GameSide, JoinScreenFindsAServerThroughTheMasterList)
{
    RunningService service(60000);
    ASSERT_GT(service.webPort, 0);
    master_web_port = service.webPort;
    ASSERT_TRUE(master_web_exchange());

    // A game server keeps itself on the list and answers info queries, the
    // list's check among them; it is listed once it answered.
    const InfoReply rink = {protocol_version, 0, 3, 0, 4, "Loopback Rink"};
    Peer server;
    server.send_kind(master_port, MSG_MASTER_HEARTBEAT);
    Peer watcher(0x7f000003u);
    static MasterListReply got;
    bool listed = false;
    for (int i = 0; i < 20 && !listed; ++i) {
        if (!answer_query(server, 500, rink))
            continue;
        watcher.send_kind(master_port, MSG_MASTER_LIST);
        listed = read_list(watcher, got) == 1 && got.entries[0].port == server.port;
    }
    ASSERT_TRUE(listed);

    ASSERT_TRUE(net_open_client());
    int32_t now = 1000;
    for (int i = 0; i < 3000 && server_count == 0; ++i) {
        discovery_step(now += 11);
        answer_query(server, 1, rink);
        discovery_receive(now);
    }
    EXPECT_EQ(master_list_received, 1);
    ASSERT_EQ(server_count, 1);
    EXPECT_EQ(server_list[0].address, LOOPBACK);
    EXPECT_EQ(server_list[0].port, server.port);
    EXPECT_STREQ(server_list[0].serverName, "Loopback Rink");
    EXPECT_EQ(server_list[0].playerCount, 3);
    EXPECT_EQ(server_list[0].teamSize, 4);
    EXPECT_GE(server_list[0].pingMs, 0);
}

TEST_F(GameSide, OtherPathsGetNoAnswer)
{
    RunningService service(60000);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(LOOPBACK);
    a.sin_port = htons((uint16_t)service.webPort);
    ASSERT_EQ(connect(fd, (sockaddr *)&a, sizeof a), 0);
    const char request[] = "GET /index.html HTTP/1.1\r\nHost:x\r\n\r\n";
    send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
    char answer[256] = {};
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    recv(fd, answer, sizeof answer - 1, 0);
    close(fd);
    EXPECT_EQ(strncmp(answer, "HTTP/1.1 404", 12), 0);
    EXPECT_EQ(strchr(answer, '\t'), nullptr);
}

// Heartbeats from sockets where nobody answers the checks: every second from
// 200 ports of one address, from 20 addresses of 10 ports, from 200 addresses
// and from more addresses than the round of checks holds; and once each from
// a hundred new addresses a second. A game server at another address that
// beats after them (every 10 s here; servers beat every 10.24 s) answers a
// check and is listed before its next heartbeat, each time. The checks go
// round the flooding addresses: while they fit the round, no address is ever
// two checks ahead of another; one address gets at most
// MASTER_CHECKS_PER_ADDRESS in a second, all together at most
// MASTER_CHECKS_PER_SECOND.
TEST_F(Service, HeartbeatFloodsLeaveRoomForOthers)
{
    struct Case {
        const char *what;
        int addresses;  // each beating every second from sockets / addresses ports
        int sockets;
        int fresh;  // or: this many new addresses a second, each beating once
    } cases[] = {
        {"200 ports of one address", 1, 200, 0},
        {"20 addresses of 10 ports", 20, 200, 0},
        {"200 addresses", 200, 200, 0},
        {"more addresses than the round holds", MASTER_CHECK_ADDRESS_CAPACITY + 88, MASTER_CHECK_ADDRESS_CAPACITY + 88,
         0},
        {"a hundred new addresses a second", 0, 0, 100},
    };
    constexpr int BEAT_EVERY = 10;  // seconds between the game server's heartbeats
    constexpr int SECONDS = 2 * BEAT_EVERY + 2;
    constexpr uint32_t FLOOD_FROM = 0x7f010000u;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(master_service_open(loopback_config(MASTER_DEFAULT_FORGET_MS)));
        const int list_port = master_service_udp_port();
        const int addresses = k.fresh > 0 ? k.fresh : k.addresses;  // counted apart, in a second for fresh ones
        std::vector<std::unique_ptr<Peer>> flood;
        for (int i = 0; i < k.sockets; ++i)
            flood.push_back(std::make_unique<Peer>(FLOOD_FROM + (uint32_t)(i % k.addresses)));
        std::vector<int> checks_of((size_t)addresses, 0), this_second((size_t)addresses, 0);
        Peer server(0x7f000008u);
        int beat_second = -1, answered_second = -1, flood_checks = 0, most_of_one = 0, most_in_all = 0, spread = 0;
        int waits[2] = {-1, -1};  // seconds from each heartbeat to its check answered
        for (int second = 0; second < SECONDS; ++second) {
            const int64_t now = 1000 * (int64_t)second;
            if (k.fresh > 0) {  // their sockets are closed a second later, so few are open at once
                flood.clear();
                for (int i = 0; i < k.fresh; ++i)
                    flood.push_back(std::make_unique<Peer>(FLOOD_FROM + (uint32_t)(second * k.fresh + i)));
            }
            for (size_t i = 0; i < flood.size(); ++i) {
                flood[i]->send_kind(list_port, MSG_MASTER_HEARTBEAT);
                if (i % 50 == 49)
                    master_service_poll(now, 50);  // a socket buffer's worth at a time
            }
            master_service_poll(now, 0);
            if (second % BEAT_EVERY == 2) {
                if (beat_second >= 0) {
                    EXPECT_GE(answered_second, beat_second) << "no check before the heartbeat of second " << second;
                }
                server.send_kind(list_port, MSG_MASTER_HEARTBEAT);
                beat_second = second;
                master_service_poll(now, 100);
            }
            if (answer_query(server, 20, CHECKED_RINK)) {
                usleep(2000);
                master_service_poll(now, 100);
                if (answered_second < beat_second)
                    waits[beat_second / BEAT_EVERY] = second - beat_second;
                answered_second = second;
                ASSERT_EQ(listed_server_count, 1) << "second " << second;
                EXPECT_EQ(listed_servers[0].port, server.port);
                EXPECT_EQ(listed_servers[0].lastHeartbeatMs, now);
            }
            std::fill(this_second.begin(), this_second.end(), 0);
            for (size_t i = 0; i < flood.size(); ++i)
                this_second[i % (size_t)addresses] += count_waiting(*flood[i], 0);
            int in_all = 0;
            for (int a = 0; a < addresses; ++a) {
                checks_of[(size_t)a] += this_second[(size_t)a];
                in_all += this_second[(size_t)a];
                most_of_one = std::max(most_of_one, this_second[(size_t)a]);
            }
            flood_checks += in_all;
            most_in_all = std::max(most_in_all, in_all);
            const auto range = std::minmax_element(checks_of.begin(), checks_of.end());
            if (k.fresh == 0 && k.addresses <= MASTER_CHECK_ADDRESS_CAPACITY)
                spread = std::max(spread, *range.second - *range.first);
        }
        EXPECT_GE(answered_second, beat_second) << "no check after the last heartbeat";
        std::printf("[ figures  ] %s, %d s: %d checks to the flood (at most %d a second, %d to one address), "
                    "spread %d; the game server's checks answered %d s and %d s after its heartbeats\n",
                    k.what, SECONDS, flood_checks, most_in_all, most_of_one, spread, waits[0], waits[1]);
        EXPECT_LE(most_of_one, MASTER_CHECKS_PER_ADDRESS);
        EXPECT_LE(most_in_all, MASTER_CHECKS_PER_SECOND);
        EXPECT_LE(spread, 1);
        master_service_close();
    }
}

// Servers that answer from many ports of one address hold at most
// MASTER_SERVERS_PER_ADDRESS places.
TEST_F(Service, ServersOfOneAddressHoldAFewPlaces)
{
    ASSERT_TRUE(master_service_open(loopback_config(MASTER_DEFAULT_FORGET_MS)));
    const int list_port = master_service_udp_port();
    // Forty game servers on one address, all answering their checks, their
    // heartbeats spread over ten seconds (four a second).
    static std::vector<Peer *> fleet;
    for (int i = 0; i < 40; ++i)
        fleet.push_back(new Peer(0x7f000009u));
    for (int second = 20; second < 40; ++second) {
        const int64_t now = 1000 * (int64_t)second;
        for (size_t i = (size_t)second % 10; i < fleet.size(); i += 10)
            fleet[i]->send_kind(list_port, MSG_MASTER_HEARTBEAT);
        master_service_poll(now, 100);
        usleep(2000);
        master_service_poll(now, 0);
        for (Peer *p : fleet)
            answer_query(*p, 0, CHECKED_RINK);
        usleep(2000);
        master_service_poll(now, 100);
    }
    int of_fleet = 0;
    for (int i = 0; i < listed_server_count; ++i)
        of_fleet += listed_servers[i].address == 0x7f000009u;
    EXPECT_EQ(of_fleet, MASTER_SERVERS_PER_ADDRESS);
    for (Peer *p : fleet)
        delete p;
    fleet.clear();
}

// A list query's count belongs to its address for the whole second: queries
// from addresses that would share its place in a plain hash table, or from
// very many addresses, do not give the victim a fresh count.
TEST_F(Service, ReplyCountsCannotBeTakenOverByOtherAddresses)
{
    Peer server;
    const int list_port = open_listing(server);
    ASSERT_EQ(listed_server_count, 1);
    const uint32_t victim_address = 0x7f000005u;
    Peer victim(victim_address);
    auto plain_place = [](uint32_t a) { return (a * 2654435761u) >> 22; };
    std::vector<Peer *> others;
    for (uint32_t a = 0x7f000100u; others.size() < 8; ++a)
        if (plain_place(a) == plain_place(victim_address))
            others.push_back(new Peer(a));
    for (uint32_t i = 0; i < 200; ++i)
        others.push_back(new Peer(0x7f010000u + i));
    // Alternating with the others, all in one second.
    for (int round = 0; round < 48; ++round) {
        victim.send_kind(list_port, MSG_MASTER_LIST);
        others[(size_t)round % others.size()]->send_kind(list_port, MSG_MASTER_LIST);
        if (round < 8)
            others[(size_t)round]->send_kind(list_port, MSG_MASTER_LIST);
        usleep(200);
        master_service_poll(5000, 0);
    }
    master_service_poll(5999, 0);
    const int replies = count_waiting(victim);
    std::printf("[ figures  ] victim: 48 queries in one second among others: %d replies\n", replies);
    EXPECT_GE(replies, 1);
    EXPECT_LE(replies, MASTER_QUERIES_PER_ADDRESS);
    for (Peer *p : others)
        delete p;
}

// A TCP connection to the web endpoint from `address` (host order), or -1.
int web_connect(int port, uint32_t address)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local = loopback_address(0, address);
    sockaddr_in to = loopback_address((uint16_t)port);
    if (fd < 0 || bind(fd, (const sockaddr *)&local, sizeof local) != 0 ||
        connect(fd, (const sockaddr *)&to, sizeof to) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// Idle connections cannot keep the game programs out: with 40 held (from ten
// addresses, or all from one) a request still gets its answer; every waiting
// connection is taken, so no socket stays ready and the loop sleeps; one
// address keeps at most MASTER_WEB_PER_ADDRESS, and one that sends no first
// line within MASTER_WEB_FIRST_LINE_MS is dropped.
TEST_F(Service, IdleWebConnectionsNeitherKeepOthersOutNorSpin)
{
    struct Case {
        const char *what;
        uint32_t addresses;
    } cases[] = {{"ten addresses", 10}, {"one address", 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(master_service_open(loopback_config(60000)));
        const int web_port = master_service_web_port();
        std::vector<int> idle;
        for (uint32_t i = 0; i < 40; ++i) {
            const int fd = web_connect(web_port, 0x7f000020u + i % k.addresses);
            ASSERT_GE(fd, 0);
            idle.push_back(fd);
            master_service_poll(1000, 0);
        }
        const int ready = master_service_poll(1000, 0);
        EXPECT_EQ(ready, 0) << "nothing is waiting, so the loop would sleep";
        EXPECT_LE(master_web_connections(),
                  (int)std::min<uint32_t>(k.addresses * MASTER_WEB_PER_ADDRESS, MASTER_WEB_CONNECTION_CAPACITY));
        const int fd = web_connect(web_port, LOOPBACK);
        ASSERT_GE(fd, 0);
        const char request[] = "GET /orbanzel/serverinfo.php HTTP/1.1\r\nHost:x\r\n\r\n";
        send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char answer[512] = {};
        pollfd p{fd, POLLIN, 0};
        for (int pass = 0; pass < 100 && poll(&p, 1, 0) == 0; ++pass)
            master_service_poll(1100, 20);
        ASSERT_EQ(poll(&p, 1, 2000), 1);
        recv(fd, answer, sizeof answer - 1, 0);
        close(fd);
        EXPECT_EQ(strncmp(answer, "HTTP/1.1 200", 12), 0);
        master_service_poll(1000 + MASTER_WEB_FIRST_LINE_MS + 1, 0);
        EXPECT_EQ(master_web_connections(), 0);
        for (int f : idle)
            close(f);
        master_service_close();
    }
}

}  // namespace
