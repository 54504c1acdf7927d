// rink_load_client: headless bots at full rate against a server on loopback,
// for the load tests. Every bot joins, plays and chats a long line every
// second; the process measures what the players get.
//
//   rink_load_client -p PORT [-n BOTS] [-t SECONDS] [-w WARMUP] [-admin PASSWORD] [-server-pid PID]
//
// After WARMUP seconds (joins, the first player's match reset) it counts, for
// SECONDS, every bot's accepted snapshots, and follows the server's tick
// counter in the snapshots against its own clock. With -admin, bot 0 tries
// "/admin " with a wrong password six times and then the right one.
// With -server-pid, the server process's processor time over the same span
// is read from /proc. Prints the bots' own lines, then
//   load ticks_per_second R snapshots_min A snapshots_mean M seconds S bots N server_ticks T server_cpu_ms C
// (server_ticks: the server's ticks over the counted span, as its snapshots
// tell; server_cpu_ms -1 without -server-pid).
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/command_line.h"
#include "sim/skater/skater.h"
#include "tools/bots/bots.h"

namespace {

int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The server's tick counter in bot 0's snapshots against this clock: a least
// squares line through every sample, so the jitter of single arrivals (which
// the send budget spaces some 200 ms apart) does not count.
struct TickFollow {
    int32_t firstTick, lastTick;
    int64_t firstMs, lastMs;
    int32_t started;
    int32_t seenSnapshots;
    double n, sx, sy, sxy, sxx;
};

void follow_add(TickFollow &f, int32_t tick, int64_t ms)
{
    const double x = (double)(ms - f.firstMs), y = (double)(tick - f.firstTick);
    f.n += 1;
    f.sx += x;
    f.sy += y;
    f.sxy += x * y;
    f.sxx += x * x;
    f.lastTick = tick;
    f.lastMs = ms;
}

// Processor time (user and system) of a process in milliseconds, -1 when unknown.
int64_t process_cpu_ms(int pid)
{
    if (pid <= 0)
        return -1;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE *f = std::fopen(path, "r");
    if (!f)
        return -1;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const char *p = std::strrchr(text, ')');
    unsigned long long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    return (int64_t)((utime + stime) * 1000 / (unsigned long long)sysconf(_SC_CLK_TCK));
}

// Ticks per second along the fitted line.
double follow_rate(const TickFollow &f)
{
    const double d = f.n * f.sxx - f.sx * f.sx;
    return f.n >= 3 && d > 0 ? 1000.0 * (f.n * f.sxy - f.sx * f.sy) / d : 0.0;
}

}  // namespace

int main(int argc, char **argv)
{
    int port = 27585, count = 16, seconds = 30, warmup = 5;
    const char *password = nullptr;
    int server_pid = 0;
    const CommandLineOption options[] = {
        {"-p", nullptr, OPTION_INT, &port, "PORT", "the server's port on 127.0.0.1"},
        {"-n", nullptr, OPTION_INT, &count, "COUNT", "players"},
        {"-t", nullptr, OPTION_INT, &seconds, "SECONDS", "how long"},
        {"-w", nullptr, OPTION_INT, &warmup, "SECONDS", "left out of the figures at the start"},
        {"-admin", nullptr, OPTION_TEXT, &password, "PASSWORD", "the server's admin password"},
        {"-server-pid", nullptr, OPTION_INT, &server_pid, "PID", "the server's process, for its processor time"},
    };
    const int status = command_line_options(argc, argv, "usage: rink_load_client [OPTION VALUE]...", options,
                                            (int)(sizeof options / sizeof options[0]));
    if (status != COMMAND_LINE_GO_ON)
        return status;
    if (count < 1 || count > MAX_BOTS || seconds < 1 || seconds > 600 || port <= 0 || port > 65535) {
        std::fprintf(stderr, "rink_load_client: bad arguments\n");
        return 2;
    }
    build_skater_templates();
    bots_begin();
    for (int i = 0; i < count; i++) {
        char name[BOT_NAME_SIZE];
        std::snprintf(name, sizeof name, "Load%d", i);
        // Each bot sends from its own loopback address.
        bot_add(name, 0x7f000001u, (uint16_t)port, i % 2, 0x7f000100u + 1u + (uint32_t)i);
    }
    char line[CHAT_LINE_SIZE];
    int32_t applied_at_start[MAX_BOTS] = {};
    int64_t cpu_at_start = -1;
    TickFollow follow = {};
    const int64_t start = now_ms();
    const int64_t measure_from = start + (int64_t)warmup * 1000;
    const int64_t end = measure_from + (int64_t)seconds * 1000;
    int64_t next_tick = start;
    int32_t tick = 0;
    bool measuring = false;
    while (now_ms() < end) {
        int ticks = 0;
        while (now_ms() >= next_tick && ticks < 8) {
            for (int i = 0; i < bot_count; i++) {
                Bot &b = bots[i];
                if (tick % 100 == i % 100 && b.joined) {
                    // A long line: 200 characters.
                    std::snprintf(line, sizeof line, "%s says %0190d", b.name, tick);
                    bot_chat(b, line);
                }
                if (password != nullptr && i == 0 && b.joined && tick % 50 == 25 && tick / 50 < 20) {
                    const int attempt = tick / 50;
                    if (attempt < 6)
                        std::snprintf(line, sizeof line, "/admin wrong%d", attempt);
                    else
                        std::snprintf(line, sizeof line, "/admin %s", password);
                    bot_chat(b, line);
                }
                bot_tick(b);
            }
            tick++;
            next_tick += 10;
            ticks++;
            const Bot &first = bots[0];
            if (measuring && first.client.snapshotsApplied != follow.seenSnapshots) {
                follow.seenSnapshots = first.client.snapshotsApplied;
                const int32_t server_tick = first.context.tickCounter;
                const int64_t ms = now_ms();
                if (!follow.started || server_tick < follow.lastTick)
                    follow = TickFollow{server_tick, server_tick, ms, ms, 1, follow.seenSnapshots, 0, 0, 0, 0, 0};
                follow_add(follow, server_tick, ms);
            }
        }
        if (ticks == 8)
            next_tick = now_ms();
        if (!measuring && now_ms() >= measure_from) {
            measuring = true;
            cpu_at_start = process_cpu_ms(server_pid);
            for (int i = 0; i < bot_count; i++)
                applied_at_start[i] = bots[i].client.snapshotsApplied;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int64_t cpu_at_end = process_cpu_ms(server_pid);
    const int64_t server_cpu = cpu_at_start >= 0 && cpu_at_end >= 0 ? cpu_at_end - cpu_at_start : -1;
    long total = 0;
    long least = -1;
    for (int i = 0; i < bot_count; i++) {
        const long got = bots[i].client.snapshotsApplied - applied_at_start[i];
        total += got;
        if (least < 0 || got < least)
            least = got;
    }
    const double span = (double)(follow.lastMs - follow.firstMs) / 1000.0;
    const double rate = follow_rate(follow);
    const int joined = bot_count;
    for (int i = 0; i < bot_count; i++)
        bot_leave(bots[i]);
    bot_close_all();
    std::printf("load server ticks %d to %d over %.3f s in %.0f snapshots\n", follow.firstTick, follow.lastTick, span,
                follow.n);
    std::printf("load ticks_per_second %.2f snapshots_min %ld snapshots_mean %.1f seconds %d bots %d server_ticks %d "
                "server_cpu_ms %lld\n",
                rate, least, joined ? (double)total / joined : 0.0, seconds, joined, follow.lastTick - follow.firstTick,
                (long long)server_cpu);
    return 0;
}
