// Asking one server for its InfoReply, and the two ways rinkquery prints it.
#pragma once

#include <cstdint>

#include "net/messages.h"

constexpr int32_t QUERY_DEFAULT_PORT = 27585;
constexpr uint32_t QUERY_WAIT_MS = 2000;   // nothing within this: no answer
constexpr uint32_t QUERY_RESEND_MS = 250;  // the query goes out again this often
constexpr int QUERY_HOST_SIZE = 256;
constexpr int QUERY_TEXT_SIZE = 512;  // a printed answer fits

struct QueryTarget {
    char host[QUERY_HOST_SIZE];
    int32_t port;
};

// "HOST" (the default port) or "HOST:PORT" with PORT 1 to 65535 in digits.
// False for an empty host, a host that does not fit or a bad port.
bool parse_query_target(const char *text, QueryTarget &target);

// A dotted IPv4 address or a host name looked up for its IPv4 address (host
// order). False when there is none.
bool resolve_query_host(const char *host, uint32_t &address);

struct QueryAnswer {
    uint32_t address;  // host order
    int32_t port;
    uint32_t roundTripMs;
    InfoReply reply;
};

// Sends an InfoQuery to address:port every QUERY_RESEND_MS and takes the first
// InfoReply from there that echoes one of our query times, for at most
// wait_ms. Opens and closes the game's client socket. False when nothing
// answered.
bool query_server(uint32_t address, uint16_t port, uint32_t wait_ms, QueryAnswer &answer);

// One line: address:port name "NAME" players N team T mode MODE version V rtt R ms
int format_query_line(char *out, int size, const QueryAnswer &answer);
// The same fields as one JSON object.
int format_query_json(char *out, int size, const QueryAnswer &answer);
