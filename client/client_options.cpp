/*
 * Turns the command line into client_options, driven by one table that serves both parsing and the
 * usage text. parse_client_options resets the options, finds each argument's row, settles where
 * its value comes from and calls the row's handler, which checks the value and stores it. The
 * first argument that fails ends parsing with a message and the usage. Stored texts are pointers
 * into argv rather than copies, so argv must outlive them.
 */
#include "client/client_options.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

ClientOptions client_options;

// Counts the terminating zero, so a host may have up to 63 characters.
constexpr int HOST_TEXT_SIZE = 64;

// Writes `address` and `port` only on success. A port of 0 means that none was given.
bool parse_host_port(const char *text, uint32_t &address, uint16_t &port)
{
    if (text == nullptr)
        return false;
    const char *colon = std::strrchr(text, ':');
    const size_t host_length = colon != nullptr ? (size_t)(colon - text) : std::strlen(text);
    // Refuses an empty host, as in ":5000", and one that would not fit the buffer.
    if (host_length == 0 || host_length >= HOST_TEXT_SIZE)
        return false;
    char host[HOST_TEXT_SIZE];
    std::memcpy(host, text, host_length);
    host[host_length] = 0;
    uint16_t parsed_port = 0;
    if (colon != nullptr) {
        char *end = nullptr;
        const long value = std::strtol(colon + 1, &end, 10);
        // The digit test is needed because strtol itself accepts leading spaces and signs: "+80"
        // is refused, and so are an empty port, "80x" and 70000.
        if (colon[1] < '0' || colon[1] > '9' || *end != 0 || value < 1 || value > 65535)
            return false;
        parsed_port = (uint16_t)value;
    }
    in_addr parsed;
    // inet_pton takes only dotted addresses and looks up no names, so localhost is handled
    // separately.
    if (std::strcmp(host, "localhost") == 0)
        parsed.s_addr = htonl(INADDR_LOOPBACK);
    else if (inet_pton(AF_INET, host, &parsed) != 1)
        return false;
    address = ntohl(parsed.s_addr);
    port = parsed_port;
    return true;
}

namespace {

bool set_connect(const char *value)
{
    // Parsed into locals first, so a bad value leaves the stored connection untouched.
    uint32_t address = 0;
    uint16_t port = 0;
    if (!parse_host_port(value, address, port))
        return false;
    client_options.connect = 1;
    client_options.connectAddress = address;
    client_options.connectPort = port;
    return true;
}

// Takes the option's pointer by reference so that both traces share one check. An empty name, as
// from "--frame-trace=", is refused.
bool set_trace(const char *&option, const char *value)
{
    if (value == nullptr || value[0] == 0)
        return false;
    option = value;
    return true;
}

bool set_frame_trace(const char *value) { return set_trace(client_options.frameTrace, value); }
bool set_sound_trace(const char *value) { return set_trace(client_options.soundTrace, value); }
bool set_replay(const char *value)
{
    if (value == nullptr || value[0] == 0)
        return false;
    client_options.replay = value;
    return true;
}

// A number of seconds, 0 to 10^7.
bool parse_seconds(const char *value, double &out)
{
    if (value == nullptr)
        return false;
    char *end = nullptr;
    const double seconds = std::strtod(value, &end);
    // Written as a negated range so that NaN, which fails every comparison, is refused too. `end
    // == value` catches text with no number and *end catches a tail such as "5s".
    if (end == value || *end != 0 || !(seconds >= 0.0 && seconds < 1e7))
        return false;
    out = seconds;
    return true;
}

bool set_replay_start(const char *value) { return parse_seconds(value, client_options.replayStart); }
bool set_export_from(const char *value) { return parse_seconds(value, client_options.exportFrom); }
bool set_export_to(const char *value) { return parse_seconds(value, client_options.exportTo); }

bool set_export_frames(const char *value)
{
    if (value == nullptr || value[0] == 0)
        return false;
    client_options.exportFrames = value;
    return true;
}

// The argument is null for a switch and is not looked at.
bool set_no_prediction(const char *)
{
    client_options.noPrediction = 1;
    return true;
}

// Accepted here; scan_arguments sets the flag at its place in the start-up.
bool accept_dedicated(const char *) { return true; }

// `value` does double duty: it is printed in the usage and its absence marks a switch. A switch's
// handler must return true, because the error message for a refused value prints both texts.
struct OptionRow {
    const char *name;
    const char *value;  // the value's name in the usage; nullptr: a switch
    const char *help;
    bool (*apply)(const char *value);  // false: the value is not valid
};

// The usage lists the rows in this order. A new option needs a row here and a handler.
const OptionRow option_table[] = {
    {"--connect", "HOST[:PORT]",
     "join the server at HOST (dotted IPv4 or localhost) on PORT, by default the configured port", set_connect},
    {"--frame-trace", "FILE",
     "write every drawn frame's skater waists and puck to FILE: one line 'MS OBJECT X Y Z' each, and the own skater "
     "('MS own sN') and its blade ('MS blade X Y Z')",
     set_frame_trace},
    {"--sound-trace", "FILE",
     "write the audio format ('# audio RATE CHANNELS FORMAT') and every sound started ('MS NAME GAIN PAN') to FILE",
     set_sound_trace},
    {"--no-prediction", nullptr,
     "in a joined game, draw the own skater and stick as the server sends them instead of predicting them",
     set_no_prediction},
    {"--replay", "FILE", "watch the replay FILE instead of opening the menu", set_replay},
    {"--replay-start", "SECONDS", "begin the replay that many seconds in", set_replay_start},
    {"--export-frames", "DIR", "with --replay: write the replay as numbered PNG frames, 60 a second, into DIR",
     set_export_frames},
    {"--from", "SECONDS", "with --export-frames: the first moment written", set_export_from},
    {"--to", "SECONDS", "with --export-frames: the last moment written (the end by default)", set_export_to},
    {"-dedicated", nullptr, "set the dedicated flag", accept_dedicated},
};

void print_usage(FILE *to)
{
    std::fprintf(to, "usage: rinkgame [options]\n\noptions:\n");
    for (const OptionRow &row : option_table) {
        char left[64];
        // A switch prints its name alone, without a trailing space. Text longer than the 24-column
        // field, such as "--export-frames DIR" with a longer value name, would push its help to
        // the right rather than be cut there.
        std::snprintf(left, sizeof left, "%s%s%s", row.name, row.value ? " " : "", row.value ? row.value : "");
        std::fprintf(to, "  %-24s %s\n", left, row.help);
    }
    std::fprintf(to, "  %-24s %s\n", "--help", "show this help and exit");
}

const OptionRow *find_row(const char *argument, size_t name_length)
{
    // Lengths are compared first because the argument may continue with "=value", and so that
    // "--replay" does not match "--replay-start".
    for (const OptionRow &row : option_table)
        if (std::strlen(row.name) == name_length && std::strncmp(row.name, argument, name_length) == 0)
            return &row;
    return nullptr;
}

}  // namespace

ClientOptionsResult parse_client_options(int argc, char **argv, FILE *out, FILE *err)
{
    client_options = ClientOptions{};
    // parse_seconds accepts only less than this, so the default end lies beyond any moment that
    // can be asked for.
    client_options.exportTo = 1e7;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i] != nullptr ? argv[i] : "";
        // Acts at once, so later arguments are not checked. After an option still waiting for its
        // value, "--help" is taken as that value instead.
        if (std::strcmp(argument, "--help") == 0) {
            print_usage(out);
            return OPTIONS_HELP;
        }
        // Only arguments starting with two dashes are split at "=", so "-dedicated=1" is looked up
        // whole and found unknown.
        const char *equals = std::strncmp(argument, "--", 2) == 0 ? std::strchr(argument, '=') : nullptr;
        const size_t name_length = equals ? (size_t)(equals - argument) : std::strlen(argument);
        const OptionRow *row = find_row(argument, name_length);
        const char *value = equals ? equals + 1 : nullptr;
        if (row == nullptr) {
            std::fprintf(err, "rinkgame: unknown option '%s'\n", argument);
        } else if (row->value == nullptr && value != nullptr) {
            std::fprintf(err, "rinkgame: %s takes no value\n", row->name);
        } else if (row->value != nullptr && value == nullptr && i + 1 >= argc) {
            std::fprintf(err, "rinkgame: %s needs %s\n", row->name, row->value);
        } else {
            // "--replay a" and "--replay=a" end up the same; the increment keeps the loop from
            // reading the value as an option.
            if (row->value != nullptr && value == nullptr)
                value = argv[++i];
            // The only way on to the next argument; every other branch falls through to the usage
            // and OPTIONS_ERROR.
            if (row->apply(value))
                continue;
            std::fprintf(err, "rinkgame: %s: '%s' is not a valid %s\n", row->name, value, row->value);
        }
        print_usage(err);
        return OPTIONS_ERROR;
    }
    return OPTIONS_RUN;
}
