// The master list service: a web endpoint that tells game programs where the
// list lives, and the list itself, which records servers from their heartbeats,
// forgets the silent ones and answers list queries from join screens.
//
// A heartbeat's sender is listed only once it has shown that a game server
// runs there: every heartbeat makes the list send that address and port an
// InfoQuery with an unpredictable queryTime from its own socket, and only an
// InfoReply carrying that queryTime from that very address and port lists the
// server (or keeps it listed). A forged sender address gets one small query
// at most every MASTER_CHECK_REPEAT_MS, and never a place on the list.
// List queries are answered at most MASTER_QUERIES_PER_ADDRESS times a second
// per address and MASTER_REPLIES_PER_SECOND times a second in all, so the
// service cannot be aimed at somebody as an amplifier.
//
// Floods: heartbeats wait for their check in a table of addresses (at most
// MASTER_WAITING_PER_ADDRESS ports each), and the MASTER_CHECKS_PER_SECOND
// checks are handed out round the table, one to each address with a
// heartbeat waiting before any address gets its next, so an address flooding
// from many ports, or many addresses together, only lengthen the round. One
// address is also checked at most MASTER_CHECKS_PER_ADDRESS times in
// MASTER_CHECK_REPEAT_MS (or while unanswered) and holds at most
// MASTER_SERVERS_PER_ADDRESS places on the list. When the table is full, a
// heartbeat from a new address takes the place of an address with nothing
// waiting, else of the address that has sent the most heartbeats since its
// last check, if that is more than one; a game server, which beats once in a
// heartbeat period, keeps its place, and a round of the whole table
// (MASTER_CHECK_ADDRESS_CAPACITY / MASTER_CHECKS_PER_SECOND, 8 s) is shorter
// than that period (10.24 s), so it is checked before its next heartbeat. The
// per-address reply counts are found by a hash keyed with a secret of the
// run, and a count of the running second is never given to another address.
// The web endpoint keeps at most MASTER_WEB_PER_ADDRESS connections of one
// address, drops one that has not sent its first line within
// MASTER_WEB_FIRST_LINE_MS, and makes room for a new connection by dropping
// the oldest, so idle connections cannot keep the game programs out.
//
// Single-threaded: master_service_poll does one bounded pass of all the work.
#pragma once

#include <cstdint>

constexpr int MASTER_SERVER_CAPACITY = 8191;  // every server fits one list reply
constexpr int MASTER_WEB_CONNECTION_CAPACITY = 32;
constexpr int MASTER_WEB_REQUEST_SIZE = 2048;
constexpr int64_t MASTER_WEB_REQUEST_TIMEOUT_MS = 5000;
constexpr int64_t MASTER_WEB_FIRST_LINE_MS = 1000;
constexpr int MASTER_WEB_PER_ADDRESS = 4;
constexpr int MASTER_WEB_ACCEPTS_PER_PASS = 256;
// Servers send a heartbeat every 1024 ticks (10.24 s); a server is forgotten
// when about three in a row went missing.
constexpr int64_t MASTER_DEFAULT_FORGET_MS = 41000;
constexpr int MASTER_DEFAULT_UDP_PORT = 27900;
constexpr int MASTER_DEFAULT_WEB_PORT = 80;
constexpr int MASTER_CHECK_CAPACITY = 1024;         // checks sent and still counted
constexpr int MASTER_CHECK_ADDRESS_CAPACITY = 512;  // addresses with heartbeats waiting or checks counted
constexpr int MASTER_WAITING_PER_ADDRESS = 8;       // ports of one address waiting for their check
constexpr int64_t MASTER_CHECK_TIMEOUT_MS = 5000;   // an unanswered check is given up
constexpr int64_t MASTER_CHECK_REPEAT_MS = 1000;    // one check per address and port in this time
constexpr int32_t MASTER_CHECKS_PER_SECOND = 64;    // InfoQuery datagrams sent in all
constexpr int32_t MASTER_CHECKS_PER_ADDRESS = 4;    // of one address in MASTER_CHECK_REPEAT_MS, or unanswered
constexpr int MASTER_SERVERS_PER_ADDRESS = 32;      // listed servers of one address
constexpr int MASTER_QUERY_TABLE_SIZE = 1024;       // addresses counted, by keyed hash
constexpr int MASTER_QUERY_PROBES = 16;             // places looked at from an address's own
constexpr int32_t MASTER_QUERIES_PER_ADDRESS = 4;   // list replies per address and second
constexpr int32_t MASTER_REPLIES_PER_SECOND = 64;   // list replies in all

struct MasterServiceConfig {
    uint32_t bindAddress;       // host order; 0 = every interface
    int32_t webPort;            // 0: the system picks
    int32_t udpPort;            // 0: the system picks
    uint32_t announcedAddress;  // told in the web answer; 0 = the address the request came in on
    int64_t forgetAfterMs;
};

struct ListedServer {
    uint32_t address;  // host order
    uint16_t port;
    int64_t lastHeartbeatMs;
};

extern ListedServer listed_servers[MASTER_SERVER_CAPACITY];
extern int32_t listed_server_count;

// Opens both sockets. Returns 1 on success; on failure both stay closed and a
// line on stderr says why.
int master_service_open(const MasterServiceConfig &config);
void master_service_close();
int master_service_web_port();
int master_service_udp_port();

// Waits up to wait_ms for work, then answers web requests, records
// heartbeats, answers list queries and forgets silent servers (clock now_ms).
// Returns how many of its sockets were ready (0 when the wait ran out).
int master_service_poll(int64_t now_ms, int wait_ms);
// Web connections held open (waiting for their request).
int master_web_connections();

// The web answer's body for a list at address:port (host order).
int master_answer_body(char *out, int size, uint32_t address, int port);
// Monotonic milliseconds.
int64_t master_clock_ms();
