// The master list service: a web endpoint that tells game programs where the
// list lives, and the list itself, which records servers from their heartbeats,
// forgets the silent ones and answers list queries from join screens.
//
// Single-threaded: master_service_poll does one bounded pass of all the work.
#pragma once

#include <cstdint>

constexpr int MASTER_SERVER_CAPACITY = 8191;   // every server fits one list reply
constexpr int MASTER_WEB_CONNECTION_CAPACITY = 32;
constexpr int MASTER_WEB_REQUEST_SIZE = 2048;
constexpr int64_t MASTER_WEB_REQUEST_TIMEOUT_MS = 5000;
// Servers send a heartbeat every 1024 ticks (10.24 s); a server is forgotten
// when about three in a row went missing.
constexpr int64_t MASTER_DEFAULT_FORGET_MS = 41000;
constexpr int MASTER_DEFAULT_UDP_PORT = 27900;
constexpr int MASTER_DEFAULT_WEB_PORT = 80;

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
void master_service_poll(int64_t now_ms, int wait_ms);

// The web answer's body for a list at address:port (host order).
int master_answer_body(char *out, int size, uint32_t address, int port);
// Monotonic milliseconds.
int64_t master_clock_ms();
