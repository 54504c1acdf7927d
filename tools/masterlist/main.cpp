// rinkmaster: the master list service for rink servers and players.
//
//   rinkmaster [--web-port N] [--udp-port N] [--bind A.B.C.D] [--announce A.B.C.D]
//              [--forget-seconds S] [--run-seconds S] [--help]
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/masterlist/master_service.h"

// Runs the master list service as a single-threaded foreground process. Options are read into a
// config and checked before any socket opens, then one loop polls the service until a signal or
// the optional run time ends it. The signal handler only sets a flag that the loop tests, so the
// sockets are closed in normal code and not inside the handler.
static volatile sig_atomic_t stop_requested = 0;
static void on_signal(int) { stop_requested = 1; }

static int parse_address(const char *text, uint32_t &out)
{
    in_addr a;
    if (inet_pton(AF_INET, text, &a) != 1)
        return 0;
    out = ntohl(a.s_addr);
    return 1;
}

static void print_usage(FILE *out)
{
    fprintf(out, "usage: rinkmaster [--web-port N] [--udp-port N] [--bind A.B.C.D] [--announce A.B.C.D]\n"
                 "                  [--forget-seconds S] [--run-seconds S] [--help]\n");
}

// A mistake on the command line: the usage on stderr, status 2.
static int usage()
{
    print_usage(stderr);
    return 2;
}

int main(int argc, char **argv)
{
    // A zero bind address means every interface; a zero announced address makes each web answer
    // give the local address its connection came in on.
    MasterServiceConfig config{0, MASTER_DEFAULT_WEB_PORT, MASTER_DEFAULT_UDP_PORT, 0, MASTER_DEFAULT_FORGET_MS};
    double run_seconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0) {
            print_usage(stdout);
            return 0;
        }
        // Every option but --help takes a value, so a last argument without one is a usage error.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return usage();
        if (strcmp(argv[i], "--web-port") == 0)
            config.webPort = atoi(value);
        else if (strcmp(argv[i], "--udp-port") == 0)
            config.udpPort = atoi(value);
        else if (strcmp(argv[i], "--bind") == 0) {
            if (!parse_address(value, config.bindAddress))
                return usage();
        } else if (strcmp(argv[i], "--announce") == 0) {
            if (!parse_address(value, config.announcedAddress))
                return usage();
        } else if (strcmp(argv[i], "--forget-seconds") == 0)
            config.forgetAfterMs = (int64_t)(atof(value) * 1000.0);
        else if (strcmp(argv[i], "--run-seconds") == 0)
            run_seconds = atof(value);
        else
            return usage();
        ++i;
    }
    // Port 0 passes and lets the system pick one. The forget time is tested after truncation to
    // whole milliseconds: 0.0004 seconds becomes 0 and is refused.
    if (config.webPort < 0 || config.webPort > 65535 || config.udpPort < 0 || config.udpPort > 65535 ||
        config.forgetAfterMs <= 0)
        return usage();
    if (!master_service_open(config))
        return 1;
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    // Asks the sockets for their ports, since a configured 0 is not the port really bound.
    printf("rinkmaster: web endpoint on TCP port %d, master list on UDP port %d\n", master_service_web_port(),
           master_service_udp_port());
    fflush(stdout);
    int64_t start = master_clock_ms();
    // No real count is -1, so the first pass prints one even when it is 0.
    int last_count = -1;
    while (!stop_requested) {
        int64_t now = master_clock_ms();
        // Zero or less means no time limit.
        if (run_seconds > 0 && now - start >= (int64_t)(run_seconds * 1000.0))
            break;
        // The 100 ms cap on waiting lets an idle loop still notice the stop flag and the run time.
        master_service_poll(now, 100);
        if (listed_server_count != last_count) {
            last_count = listed_server_count;
            printf("rinkmaster: %d server%s listed\n", last_count, last_count == 1 ? "" : "s");
            fflush(stdout);
        }
    }
    master_service_close();
    return 0;
}
