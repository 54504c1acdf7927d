// rinkbots: many headless bots in one process.
//
//   rinkbots [-a ADDRESS] [-p PORT] [-n COUNT] [-name PREFIX] [-t SECONDS] [-from LOCAL] [-report 1]
//            [-ticks 1] [-watch 1]
//   rinkbots -discover 1 [-a ADDRESS] [-p PORT] [-t SECONDS]
//   rinkbots -discover 2 [-p PORT] [-t SECONDS]
//   rinkbots --help
//
// Every option also has a long form (--address, --port, --count, --name,
// --seconds, --from, --discover, --report, --watch, --ticks); an unknown
// option, or one without its value, prints the usage on stderr (status 2).
//
// Joins the server at ADDRESS (dotted IPv4, default 127.0.0.1) and PORT
// (default 27585) with COUNT bots (default 1) named PREFIX0, PREFIX1, ...
// (default "Bot"); even bots pick Red, odd ones Blue. With -from, bot I sends
// from the loopback address LOCAL + I (so bans of one bot spare the others);
// without it, against a server on 127.0.0.0/8, from 127.0.1.1 + I (a server
// admits three players an address unless told otherwise). Runs for SECONDS
// (default 60, at most 3600) or until standard input says "quit". Commands on
// standard input, one a line:
//   chat I TEXT     bot I says TEXT
//   leave I         bot I leaves (sends one Leave)
//   silence I       bot I stops sending anything; prints "bot I silent at T",
//                   T the server tick of the last snapshot it applied
//   quit
//
// With -ticks 1, the event lines (slot, text, goal) end in " at T", the
// server tick of the snapshot that brought the event.
//
// With -watch 1, the bots stay spectators (onlookers that never join a team)
// and only print what they see.
//
// With -report 1, every bot prints one summary line when the run ends (match,
// score and period as it sees them, snapshots, datagrams, events applied,
// resets and the check of its event order; see bot_report in bots.h).
//
// With -discover, no bot joins: the join screen's discovery runs instead (the
// master list named by "master.txt", plus ADDRESS:PORT typed in; with 2 the
// local network's broadcast addresses on PORT instead) and every server found
// is printed as
//   server A.B.C.D:PORT name NAME players N team T ping MS
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "common/command_line.h"
#include "lobby/discovery.h"
#include "lobby/master_web.h"
#include "net/udp.h"
#include "sim/skater/skater.h"
#include "tools/bots/bots.h"

static int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static Bot *bot_at(const char *text)
{
    int i = std::atoi(text);
    if (i < 0 || i >= bot_count)
        return nullptr;
    return &bots[i];
}

// Returns 0 on "quit".
static int run_command(char *line)
{
    line[std::strcspn(line, "\r\n")] = 0;
    char *space = std::strchr(line, ' ');
    char *rest = space ? space + 1 : line + std::strlen(line);
    if (std::strncmp(line, "quit", 4) == 0)
        return 0;
    if (std::strncmp(line, "chat ", 5) == 0) {
        Bot *bot = bot_at(rest);
        char *text = std::strchr(rest, ' ');
        if (bot && text)
            bot_chat(*bot, text + 1);
    } else if (std::strncmp(line, "leave ", 6) == 0) {
        if (Bot *bot = bot_at(rest))
            bot_leave(*bot);
    } else if (std::strncmp(line, "silence ", 8) == 0) {
        if (Bot *bot = bot_at(rest)) {
            bot->silent = 1;
            std::printf("bot %d silent at %d\n", bot->index, bot->context.tickCounter);
            std::fflush(stdout);
        }
    }
    return 1;
}

static int discover(int mode, const char *typed, int port, int seconds)
{
    if (mode == 1)
        fetch_master_address();
    net_open_client();
    discovery_reset();
    if (mode == 2) {
        add_lan_addresses(port);
    } else {
        add_typed_address(typed, port);
        send_master_query();
    }
    int64_t start = now_ms();
    int printed[SERVER_LIST_CAPACITY] = {0};
    while (now_ms() - start < (int64_t)seconds * 1000) {
        int32_t now = (int32_t)(uint32_t)now_ms();
        discovery_step(now);
        discovery_receive(now);
        for (int i = 0; i < server_count && i < SERVER_LIST_CAPACITY; ++i) {
            if (printed[i])
                continue;
            printed[i] = 1;
            const ServerEntry &e = server_list[i];
            in_addr a;
            a.s_addr = htonl(e.address);
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &a, text, sizeof text);
            std::printf("server %s:%d name %s players %d team %d ping %d\n", text, e.port, e.serverName, e.playerCount,
                        e.teamSize, e.pingMs);
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    net_close();
    return 0;
}

int main(int argc, char **argv)
{
    const char *address_text = "127.0.0.1";
    int port = 27585;
    int count = 1;
    const char *prefix = "Bot";
    int seconds = 60;
    const char *from_text = nullptr;
    int discovery = 0;
    int report = 0;
    int watch = 0;
    int ticks = 0;
    const CommandLineOption options[] = {
        {"--address", "-a", OPTION_TEXT, &address_text, "ADDRESS",
         "the server's dotted IPv4 address (default 127.0.0.1)"},
        {"--port", "-p", OPTION_INT, &port, "PORT", "the server's UDP port (default 27585)"},
        {"--count", "-n", OPTION_INT, &count, "COUNT", "how many bots join (default 1)"},
        {"--name", "-name", OPTION_TEXT, &prefix, "PREFIX", "the bots are named PREFIX0, PREFIX1, ... (default Bot)"},
        {"--seconds", "-t", OPTION_INT, &seconds, "SECONDS", "run that long (default 60, at most 3600) or until quit"},
        {"--from", "-from", OPTION_TEXT, &from_text, "LOCAL", "bot I sends from the loopback address LOCAL + I"},
        {"--discover", "-discover", OPTION_INT, &discovery, "1|2",
         "list the servers found: 1 the master list and ADDRESS, 2 the local network"},
        {"--report", "-report", OPTION_INT, &report, "1", "every bot prints a summary line at the end"},
        {"--watch", "-watch", OPTION_INT, &watch, "1", "the bots stay spectators and only print what they see"},
        {"--ticks", "-ticks", OPTION_INT, &ticks, "1",
         "event lines end in \" at T\", the server tick that brought them"},
    };
    const int status = command_line_options(argc, argv, "usage: rinkbots [OPTION VALUE]...", options,
                                            (int)(sizeof options / sizeof options[0]));
    if (status != COMMAND_LINE_GO_ON)
        return status;
    bot_print_ticks = ticks != 0;
    if (seconds < 1)
        seconds = 1;
    if (seconds > 3600)
        seconds = 3600;
    if (count < 1)
        count = 1;
    if (count > MAX_BOTS)
        count = MAX_BOTS;
    in_addr parsed;
    if (inet_pton(AF_INET, address_text, &parsed) != 1 || port <= 0 || port > 65535) {
        std::fprintf(stderr, "rinkbots: bad address or port\n");
        return 2;
    }
    uint32_t from = 0;
    if (from_text) {
        in_addr f;
        if (inet_pton(AF_INET, from_text, &f) != 1) {
            std::fprintf(stderr, "rinkbots: bad local address\n");
            return 2;
        }
        from = ntohl(f.s_addr);
    }
    if (discovery)
        return discover(discovery, address_text, port, seconds);
    if (from == 0 && (ntohl(parsed.s_addr) >> 24) == 127)
        from = BOTS_LOOPBACK_FROM;
    build_skater_templates();
    bots_begin();
    for (int i = 0; i < count; ++i) {
        char name[BOT_NAME_SIZE];
        std::snprintf(name, sizeof name, "%s%d", prefix, i);
        bot_add(name, ntohl(parsed.s_addr), (uint16_t)port,
                watch ? BOT_TEAM_SPECTATOR : (i % 2 ? BOT_TEAM_BLUE : BOT_TEAM_RED), from ? from + (uint32_t)i : 0);
    }
    int flags = fcntl(0, F_GETFL, 0);
    if (flags >= 0)
        fcntl(0, F_SETFL, flags | O_NONBLOCK);
    char input[512];
    size_t pending = 0;
    int running = 1;
    int64_t start = now_ms();
    int64_t next_tick = start;
    while (running && now_ms() - start < (int64_t)seconds * 1000) {
        ssize_t n = read(0, input + pending, sizeof input - 1 - pending);
        if (n > 0)
            pending += (size_t)n;
        input[pending] = 0;
        char *newline;
        while (running && (newline = std::strchr(input, '\n')) != nullptr) {
            *newline = 0;
            running = run_command(input);
            size_t used = (size_t)(newline - input) + 1;
            std::memmove(input, newline + 1, pending - used + 1);
            pending -= used;
        }
        if (pending == sizeof input - 1)
            pending = 0;  // an overlong line is dropped
        int ticks = 0;
        while (now_ms() >= next_tick && ticks < 8) {
            for (int i = 0; i < bot_count; ++i)
                bot_tick(bots[i]);
            next_tick += 10;
            ++ticks;
        }
        if (ticks == 8)
            next_tick = now_ms();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (report) {
        for (int i = 0; i < bot_count; ++i)
            bot_report(bots[i]);
    }
    for (int i = 0; i < bot_count; ++i)
        bot_leave(bots[i]);
    bot_close_all();
    return 0;
}
