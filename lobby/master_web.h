// Finding the master list: one blocking HTTP exchange with the master list
// service's web endpoint, whose answer names the UDP address and port of the
// master list itself.
//
// The endpoint's host is a build setting (RINK_MASTER_HOST, "localhost" by
// default) that an optional one-line file "master.txt" in the working
// directory overrides with "host" or "host:port".
#pragma once

#include <cstdint>

constexpr int MASTER_HOST_NAME_SIZE = 256;
constexpr int MASTER_ANSWER_SIZE = 8192;      // only the first received piece is parsed
constexpr int MASTER_ANSWER_FIELD_SIZE = 32;  // longest address text taken from the answer
extern const char *const master_config_file;  // "master.txt"

extern char master_host_name[MASTER_HOST_NAME_SIZE];
extern int32_t master_web_port;  // 0: the system's port for the web service, else 80

// The master list's UDP endpoint (host order); 0 while unknown.
extern uint32_t master_address;
extern uint16_t master_port;

// Waits of the exchange: the connect wait, and the number of send and receive
// attempts with the pause before each. Tests shorten them.
struct MasterWebTiming {
    int32_t connectTimeoutMs;
    int32_t attempts;
    int32_t pauseMs;
};
extern MasterWebTiming master_web_timing;  // 10000 ms, 300 attempts, 100 ms
constexpr MasterWebTiming MASTER_WEB_DEFAULT_TIMING = {10000, 300, 100};

// Reads "host" or "host:port" from the first line of the file. Returns 1 when
// it set master_host_name; a missing file or a malformed line changes nothing.
int master_config_load(const char *path);

// The request line sequence sent to the endpoint (for tests and the service).
int master_request_text(char *out, int size, const char *host);

// Parses the answer within `length` bytes: headers without tabs, then tab,
// number, tab, dotted address, tab, port, tab, eight texts each followed by a
// tab. Returns 1 and sets address and port (host order) when the address is a
// dotted IPv4 address; 0 otherwise (outputs unchanged).
int parse_master_answer(const char *data, int length, uint32_t &address, uint16_t &port);

// The exchange with master_host_name / master_web_port: sets master_address and
// master_port and returns 1, or leaves master_address 0 and returns 0. The TCP
// socket is closed on every path. Blocks up to about 70 s with the default
// timing.
int master_web_exchange();

// master_config_load(master_config_file), then master_web_exchange().
int fetch_master_address();

// The same exchange on a thread of its own, for a program that must not wait
// for it (the dedicated server opens its game port and plays meanwhile):
// master_config_load(master_config_file) here, master_address 0, then the
// exchange runs in the background; it touches no shared table. Nothing
// happens while one still runs.
void master_lookup_start();
// From the program's loop: 1 in the call that finds the background exchange
// over (master_address and master_port are then set if it succeeded), 0
// before and after.
int master_lookup_poll();
