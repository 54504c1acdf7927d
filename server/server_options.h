// The dedicated server's command line.
//
//   rinkserver [--log] [--port N] [--config FILE] [--shutdown-after-game] [--bots N]
//              [--clients-per-address N] [--bots-level easy|normal|hard] [--help]
//
// One table row per option: its text, whether it takes a value, and the
// procedure that stores it. Without options every field keeps its default and
// the server runs exactly as it always has (silent, "config.txt", port=).
#pragma once

#include <cstdint>
#include <cstdio>

#include "sim/physics/world.h"

struct ServerOptions {
    int32_t log;                // --log: one line per event on stdout
    int32_t port;               // --port N: overrides port=; -1 when not given
    const char *config;         // --config FILE: the settings file to read
    int32_t shutdownAfterGame;  // --shutdown-after-game: ask the fleet to end us after a Game
    int32_t help;               // --help: usage on stdout, exit 0
    int32_t bots;               // --bots N: AI players kept on the ice (0..10)
    int32_t clientsPerAddress;  // --clients-per-address N: overrides clientsperaddress=; -1 when not given
    int32_t botsLevel;          // --bots-level: their AiLevelId (normal when not given)
};

// What the program does after parsing.
enum ServerOptionsResult {
    SERVER_OPTIONS_RUN = 0,
    SERVER_OPTIONS_HELP = 1,   // usage printed to stdout; exit 0
    SERVER_OPTIONS_ERROR = 2,  // usage printed to stderr; exit 2
};

struct ServerOptionRow {
    const char *name;  // "--port"
    int32_t takesValue;
    const char *valueName;  // shown in the usage: "N", "FILE"
    const char *help;
    // Stores the option; false when the value is not acceptable.
    bool (*store)(ServerOptions &options, const char *value);
};

constexpr int SERVER_OPTION_COUNT = 8;
constexpr int32_t SERVER_CLIENTS_PER_ADDRESS_MOST = 256;    // as many as connections
constexpr int32_t SERVER_BOTS_MOST = 2 * TEAM_MAX_HIGHEST;  // --bots: at most a full team a side
extern const ServerOptionRow server_option_table[SERVER_OPTION_COUNT];

// The defaults: no log, port from the settings, "config.txt", no shutdown.
ServerOptions default_server_options();

// Fills `options` from argv[1..argc-1]. An unknown option, a missing value or
// a bad value gives SERVER_OPTIONS_ERROR (the parser prints nothing itself).
ServerOptionsResult parse_server_options(int argc, const char *const *argv, ServerOptions &options);

// The usage text, one line per table row.
void print_server_usage(std::FILE *stream);

// The options the running server was started with.
extern ServerOptions server_options;
