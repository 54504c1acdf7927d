/*
 * Turns the command line into a ServerOptions record and prints the usage, both driven by
 * server_option_table. parse_server_options starts from the defaults, finds the row for each
 * argument and passes the next argument, if the row takes one, to the row's store function, which
 * checks it and writes the field. A false from that function ends the parse. A new option needs a
 * row, a store function and a higher SERVER_OPTION_COUNT.
 */
#include "server/server_options.h"

#include <cstdlib>
#include <cstring>

#include "common/port_text.h"
#include "common/settings.h"
#include "sim/ai/ai.h"

// Filled before main runs, so server_run also finds usable defaults when no command line was
// parsed.
ServerOptions server_options = default_server_options();

namespace {

bool store_log(ServerOptions &options, const char *)
{
    options.log = 1;
    return true;
}

bool store_port(ServerOptions &options, const char *value)
{
    int32_t port = port_from_text(value);
    // 0 stands for text that is not a usable port; the field is written only after this check.
    if (port == 0)
        return false;
    options.port = port;
    return true;
}

bool store_config(ServerOptions &options, const char *value)
{
    if (value[0] == 0)
        return false;
    // Keeps the pointer, not a copy, so the text must outlive the record, as argv does.
    options.config = value;
    return true;
}

bool store_shutdown_after_game(ServerOptions &options, const char *)
{
    options.shutdownAfterGame = 1;
    return true;
}

// A whole decimal number from 0 to `most`, nothing after it; -1 otherwise.
int32_t count_from_text(const char *value, int32_t most)
{
    // With most 10, "7" gives 7, while "11", "-1", "7x" and "" give -1. A number too long for long
    // is clamped by strtol and fails the range test as well.
    char *end = nullptr;
    long n = std::strtol(value, &end, 10);
    if (end == value || *end != 0 || n < 0 || n > most)
        return -1;
    return (int32_t)n;
}

bool store_bots(ServerOptions &options, const char *value)
{
    const int32_t n = count_from_text(value, SERVER_BOTS_MOST);
    if (n != -1)
        options.bots = n;
    return n != -1;
}

bool store_clients_per_address(ServerOptions &options, const char *value)
{
    // 0 is accepted and lifts the cap, unlike the default -1, which leaves the settings file's
    // value in force.
    const int32_t n = count_from_text(value, SERVER_CLIENTS_PER_ADDRESS_MOST);
    if (n != -1)
        options.clientsPerAddress = n;
    return n != -1;
}

bool store_bots_level(ServerOptions &options, const char *value)
{
    const int level = ai_level_by_name(value);
    if (level < 0)
        return false;
    options.botsLevel = level;
    return true;
}

bool store_help(ServerOptions &options, const char *)
{
    options.help = 1;
    return true;
}

// Compares whole names, so "--bots" does not catch "--bots-level", and "--port=5" is unknown.
const ServerOptionRow *find_option(const char *name)
{
    for (const ServerOptionRow &row : server_option_table)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

}  // namespace

// Row order is the order of the usage text. The row count must equal SERVER_OPTION_COUNT: with too
// few, the leftover rows have a null name that find_option would pass to strcmp.
const ServerOptionRow server_option_table[SERVER_OPTION_COUNT] = {
    {"--log", 0, "", "print one line per event (joins, goals, ...) on stdout", store_log},
    {"--port", 1, "N", "UDP game port (overrides port= of the settings file)", store_port},
    {"--config", 1, "FILE", "read the settings from FILE instead of config.txt", store_config},
    {"--shutdown-after-game", 0, "", "under a fleet manager: ask to be shut down after a Game ends",
     store_shutdown_after_game},
    {"--bots", 1, "N", "keep N AI players (0 to 10) on the ice, alternately Red and Blue", store_bots},
    {"--clients-per-address", 1, "N",
     "admit at most N players from one IP address (default 3, or clientsperaddress= of the settings file; 0: no cap)",
     store_clients_per_address},
    {"--bots-level", 1, "LEVEL", "the AI players play easy, normal (the default) or hard", store_bots_level},
    {"--help", 0, "", "show this help and exit", store_help},
};

ServerOptions default_server_options()
{
    ServerOptions options;
    // The zero fill also sets botsLevel, so level 0 has to be the normal one.
    std::memset(&options, 0, sizeof options);
    options.port = -1;
    options.clientsPerAddress = -1;
    options.config = CONFIG_FILE_NAME;
    return options;
}

ServerOptionsResult parse_server_options(int argc, const char *const *argv, ServerOptions &options)
{
    options = default_server_options();
    // Starts behind the program name; with argc 0 the loop does not run and a null argv is not
    // touched. When an option is repeated, the last value stays.
    for (int i = 1; i < argc; i++) {
        const ServerOptionRow *row = find_option(argv[i]);
        if (row == nullptr)
            return SERVER_OPTIONS_ERROR;
        const char *value = "";
        if (row->takesValue) {
            if (i + 1 >= argc)
                return SERVER_OPTIONS_ERROR;
            // Takes the next argument whatever it looks like: "--config --log" names a file
            // "--log".
            value = argv[++i];
        }
        if (!row->store(options, value))
            return SERVER_OPTIONS_ERROR;
    }
    // Decided after the whole line, so a bad argument behind --help still gives an error.
    return options.help ? SERVER_OPTIONS_HELP : SERVER_OPTIONS_RUN;
}

void print_server_usage(std::FILE *stream)
{
    std::fprintf(stream, "usage: rinkserver [options]\n");
    for (const ServerOptionRow &row : server_option_table) {
        char left[64];
        // Joined first so that name and value are padded as one column; text over 24 characters
        // pushes its help to the right.
        std::snprintf(left, sizeof left, "%s%s%s", row.name, row.takesValue ? " " : "", row.valueName);
        std::fprintf(stream, "  %-24s %s\n", left, row.help);
    }
    std::fprintf(stream, "Without options: reads config.txt from the working directory and runs silently.\n");
}
