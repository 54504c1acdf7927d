// The client's command line. Options are rows of one table: a name, the
// value it takes (none for a switch), a line of help, and the setter that
// takes the value. Without options the client starts on the main menu.
#pragma once

#include <cstdint>
#include <cstdio>

// What the command line asked for.
struct ClientOptions {
    int32_t connect;           // 1: start by joining the server below
    uint32_t connectAddress;   // host order
    uint16_t connectPort;      // 0: the configured port
    const char *frameTrace;    // file of the drawn positions, or nullptr
    const char *soundTrace;    // file of the sounds started, or nullptr
    int32_t noPrediction;      // 1: a joined game draws the own skater as received
    const char *replay;        // a replay file to watch instead of the menu, or nullptr
    double replayStart;        // seconds into it to begin
    const char *exportFrames;  // with --replay: a directory for PNG frames instead of a window loop
    double exportFrom;         // seconds
    double exportTo;           // seconds; the end of the file when not given
};

extern ClientOptions client_options;

enum ClientOptionsResult {
    OPTIONS_RUN = 0,    // start the client
    OPTIONS_HELP = 1,   // usage printed; exit 0
    OPTIONS_ERROR = 2,  // reason and usage printed; exit 2
};

// Fills client_options from the arguments after the program name (both
// "--name VALUE" and "--name=VALUE"). The usage goes to `out` for --help and
// to `err` after an error. The single word "-dedicated" is accepted (it sets
// host_role.dedicated through scan_arguments, as it always has).
ClientOptionsResult parse_client_options(int argc, char **argv, FILE *out, FILE *err);

// "HOST" or "HOST:PORT": a dotted IPv4 address or "localhost", then a port of
// 1 to 65535 (port 0 when none is given). False when it does not parse.
bool parse_host_port(const char *text, uint32_t &address, uint16_t &port);
