// rinkquery: asks one rink server how it is.
//
//   rinkquery [--json] HOST[:PORT]
//
// Prints one line (or with --json one JSON object) with the server's name,
// players, team size, mode, protocol version and the round-trip time, and
// exits 0. When nothing answers within 2 seconds (the query is sent again
// every 250 ms in that time) one line on stderr says so and the exit status is
// 1. A command line it cannot take: the usage on stderr, exit status 2.
#include <cstdio>
#include <cstring>

#include "net/udp.h"
#include "tools/query/query.h"

static void usage(std::FILE *stream)
{
    std::fprintf(stream,
                 "usage: rinkquery [--json] HOST[:PORT]\n"
                 "  asks the rink server at HOST (port %d unless given) for its name, players,\n"
                 "  team size, mode and version; exit 0 with one line, 1 when nothing answers\n"
                 "  within 2 s\n"
                 "  --json   print the answer as a JSON object\n"
                 "  --help   show this help\n",
                 QUERY_DEFAULT_PORT);
}

int main(int argc, char **argv)
{
    bool json = false;
    const char *target_text = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            usage(stdout);
            return 0;
        } else if (argv[i][0] == '-' || target_text != nullptr) {
            usage(stderr);
            return 2;
        } else {
            target_text = argv[i];
        }
    }
    QueryTarget target;
    if (target_text == nullptr || !parse_query_target(target_text, target)) {
        usage(stderr);
        return 2;
    }
    uint32_t address = 0;
    if (!resolve_query_host(target.host, address)) {
        std::fprintf(stderr, "rinkquery: cannot find host %s\n", target.host);
        return 1;
    }
    net_startup();
    QueryAnswer answer;
    bool answered = query_server(address, (uint16_t)target.port, QUERY_WAIT_MS, answer);
    net_shutdown();
    if (!answered) {
        std::fprintf(stderr, "rinkquery: no answer from %s:%d within %u ms\n", target.host, target.port, QUERY_WAIT_MS);
        return 1;
    }
    char text[QUERY_TEXT_SIZE];
    if (json)
        format_query_json(text, sizeof text, answer);
    else
        format_query_line(text, sizeof text, answer);
    std::printf("%s\n", text);
    return 0;
}
