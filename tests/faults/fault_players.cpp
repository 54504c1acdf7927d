// rink_fault_players: headless players behind a faulty network and one
// onlooker on a clean path, for the network-fault tests.
//
//   rink_fault_players -p PLAYER_PORT -sp SERVER_PORT -admin PASSWORD
//                      [-n BOTS] [-t SECONDS] [-silent I] [-silent-at SECONDS]
//
// BOTS players (Fault0, Fault1, ...) send from 127.0.1.1, 127.0.1.2, ... to
// 127.0.0.1:PLAYER_PORT (the fault relay), pick teams and chase the puck. The
// onlooker ("Onlooker", a spectator) sends from 127.0.0.2 straight to the
// server at 127.0.0.1:SERVER_PORT: what it sees is what the server has. It
// becomes admin, starts the game, resets it at 45% of the run (a new match
// number) and starts it again. In two chat windows every player says
// numbered lines ("F<i> line <k>"), each one as soon as the server echoed the
// last (and at least 260 ms after it, within the server's chat cap). With -silent, player I stops sending at the given
// second.
//
// At the end it checks, and prints "ok: ..." or "FAILED: ..." for each:
// - every player applied its events in order, each once (no gap, no repeat,
//   no match coming back), with the same contents as the onlooker;
// - every player (the silent one aside) ends in the onlooker's match, with
//   its score, period and events of the last three seconds, and went through
//   the reset;
// - every confirmed chat line was seen exactly once by every player and the
//   onlooker (lines confirmed close to the reset at most once), from the
//   right slot, and no line more than once;
// - nobody was dropped (" Exited"), except the silent player, whose drop
//   comes 1200 server ticks after its silence.
// Figures: one "figures ..." line per player and for the onlooker. Exit
// status 0 when every check holds.
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/command_line.h"
#include "sim/skater/skater.h"
#include "tools/bots/bots.h"

namespace {

constexpr int MAX_PLAYERS = 8;
constexpr int MAX_LINES = 256;
constexpr int RING_TICKS = 300;  // the onlooker's last three seconds
constexpr uint32_t LOOPBACK = 0x7f000001u;
// A player's lines are at least this far apart: within the server's chat cap
// of four lines a second, over which lines are dropped although echoed.
constexpr int64_t LINE_GAP_MS = 260;

int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct SeenState {
    int32_t match, red, blue, period, gameOver, events;
};

// What the driver keeps per bot (players first, the onlooker last).
struct Follow {
    int32_t linesSaid;  // lines submitted
    int32_t pending;    // a submitted line waits for its echo
    int64_t lastSubmitMs;
    int64_t confirmedMs[MAX_LINES];        // -1 until echoed
    uint8_t seen[MAX_PLAYERS][MAX_LINES];  // lines seen, per sender
    int32_t foreignLines;                  // text from a player that is no line of ours
    int32_t wrongSender;                   // a line under another slot
    int32_t recordsRead;
    int32_t chatSeen;
    int64_t silentFromMs;  // -1 while it talks
    int32_t lastSnapshots;
    int64_t lastSnapshotMs;
};

Follow follows[MAX_PLAYERS + 1];
SeenState ring[RING_TICKS];
int ring_next = 0, ring_filled = 0;
int failures = 0;

void check(bool ok, const char *what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok)
        failures += 1;
}

int events_in_match(const BotEventTrack &t, int32_t match)
{
    for (int i = 0; i < t.matchCount; ++i)
        if (t.matches[i] == match)
            return t.nextIndex[i];
    return 0;
}

// The text events a bot applied in its last tick: tally its chat lines.
void tally_lines(Bot &bot, Follow &f, int players)
{
    const BotEventTrack &t = bot.track;
    for (; f.recordsRead < t.recordCount; ++f.recordsRead) {
        const BotEventRecord &r = t.records[f.recordsRead];
        if (r.kind != EVENT_TEXT)
            continue;
        const EventEntry &e = event_log[r.index & 0xffff];
        int32_t sender = event_get_int(e, TEXT_EVENT_SENDER);
        if (sender == -1)
            continue;
        char text[EVENT_TEXT_MAX + 1];
        std::memcpy(text, e.bytes + TEXT_EVENT_TEXT, EVENT_TEXT_MAX);
        text[EVENT_TEXT_MAX] = 0;
        int who = -1, line = -1, used = 0;
        if (std::sscanf(text, "F%d line %d%n", &who, &line, &used) != 2 || text[used] != 0 || who < 0 ||
            who >= players || line < 0 || line >= MAX_LINES) {
            f.foreignLines += 1;
            continue;
        }
        if (sender != bots[who].context.localSlot)
            f.wrongSender += 1;
        if (f.seen[who][line] < 255)
            f.seen[who][line] += 1;
        f.chatSeen += 1;
    }
}

// Onlooker's view of the server's tick counter: a clock that keeps counting
// across match resets (where the counter starts again from 0).
struct TickClock {
    int32_t lastTick;
    int32_t started;
    int64_t total;
    int64_t segmentTicks, segmentMs;  // whole segments, for the rate
    int32_t firstTick;
    int64_t firstMs, lastMs;
};

void clock_sample(TickClock &c, int32_t tick, int64_t ms)
{
    if (!c.started) {
        c = TickClock{tick, 1, 0, 0, 0, tick, ms, ms};
        return;
    }
    if (tick >= c.lastTick) {
        c.total += tick - c.lastTick;
    } else {
        c.total += tick;  // a reset: the counter restarted
        c.segmentTicks += c.lastTick - c.firstTick;
        c.segmentMs += c.lastMs - c.firstMs;
        c.firstTick = tick;
        c.firstMs = ms;
    }
    c.lastTick = tick;
    c.lastMs = ms;
}

double clock_rate(const TickClock &c)
{
    const int64_t ticks = c.segmentTicks + (c.lastTick - c.firstTick);
    const int64_t ms = c.segmentMs + (c.lastMs - c.firstMs);
    return ms > 0 ? 1000.0 * (double)ticks / (double)ms : 0.0;
}

}  // namespace

int main(int argc, char **argv)
{
    int player_port = 0, server_port = 0, count = 4, seconds = 30, silent = -1;
    double silent_at = 3.0;
    const char *password = nullptr;
    const CommandLineOption options[] = {
        {"-p", nullptr, OPTION_INT, &player_port, "PORT", "the players join 127.0.0.1:PORT (the relay)"},
        {"-sp", nullptr, OPTION_INT, &server_port, "PORT", "the onlooker joins the server itself on PORT"},
        {"-n", nullptr, OPTION_INT, &count, "COUNT", "players"},
        {"-t", nullptr, OPTION_INT, &seconds, "SECONDS", "how long (12 to 600)"},
        {"-silent", nullptr, OPTION_INT, &silent, "I", "player I falls silent"},
        {"-silent-at", nullptr, OPTION_REAL, &silent_at, "SECONDS", "when it falls silent"},
        {"-admin", nullptr, OPTION_TEXT, &password, "PASSWORD", "the server's admin password"},
    };
    const int status = command_line_options(argc, argv, "usage: rink_fault_players [OPTION VALUE]...", options,
                                            (int)(sizeof options / sizeof options[0]));
    if (status != COMMAND_LINE_GO_ON)
        return status;
    if (count < 1 || count > MAX_PLAYERS || seconds < 12 || seconds > 600 || player_port <= 0 || player_port > 65535 ||
        server_port <= 0 || server_port > 65535 || password == nullptr || silent >= count) {
        std::fprintf(stderr, "rink_fault_players: bad arguments\n");
        return 2;
    }
    build_skater_templates();
    bots_begin();
    for (int i = 0; i < count; i++) {
        char name[BOT_NAME_SIZE];
        std::snprintf(name, sizeof name, "Fault%d", i);
        bot_add(name, LOOPBACK, (uint16_t)player_port, i % 2, 0x7f000100u + 1u + (uint32_t)i);
    }
    const int onlooker = bot_add("Onlooker", LOOPBACK, (uint16_t)server_port, BOT_TEAM_SPECTATOR, 0x7f000002u);
    if (onlooker != count) {
        std::fprintf(stderr, "rink_fault_players: cannot open the players' sockets\n");
        return 1;
    }
    for (int i = 0; i <= count; i++) {
        std::memset(&follows[i], 0, sizeof follows[i]);
        for (int k = 0; k < MAX_LINES; k++)
            follows[i].confirmedMs[k] = -1;
        follows[i].silentFromMs = -1;
    }

    // The run's timeline, in milliseconds from the start.
    const int64_t run_ms = (int64_t)seconds * 1000;
    const int64_t reset_ms = run_ms * 45 / 100;
    struct Window {
        int64_t from, to;
    } windows[2] = {{3000, reset_ms - 3000}, {reset_ms + 1000, run_ms - 4000}};
    // Lines confirmed this close before the reset may miss players that reset
    // first: they must arrive at most once.
    const int64_t firm_before_reset = reset_ms - 1500;
    struct AdminStep {
        int64_t at;
        char line[64];
    } steps[4] = {{1000, ""}, {2000, "/startgame"}, {reset_ms, "/resetgame"}, {reset_ms + 2000, "/startgame"}};
    std::snprintf(steps[0].line, sizeof steps[0].line, "/admin %s", password);
    int next_step = 0;
    int64_t silence_clock = -1, exit_clock = -1;
    int exited_silent = 0, exited_others = 0;
    char exited_names[256] = "";

    TickClock clock = {};
    const int64_t start = now_ms();
    int64_t next_tick = start;
    while (now_ms() - start < run_ms) {
        int ticks = 0;
        while (now_ms() >= next_tick && ticks < 8) {
            const int64_t t = now_ms() - start;
            // The onlooker's admin lines, each after the last was echoed.
            Bot &o = bots[onlooker];
            if (next_step < 4 && t >= steps[next_step].at && o.joined && o.client.chatEcho == o.client.chatSequence) {
                bot_chat(o, steps[next_step].line);
                next_step++;
            }
            for (int i = 0; i <= count; i++) {
                Bot &b = bots[i];
                Follow &f = follows[i];
                if (i == silent && f.silentFromMs < 0 && t >= (int64_t)(silent_at * 1000)) {
                    b.silent = 1;
                    f.silentFromMs = t;
                    silence_clock = clock.total;
                }
                if (i < count && f.pending && b.client.chatEcho == b.client.chatSequence) {
                    f.pending = 0;
                    f.confirmedMs[f.linesSaid - 1] = t;
                }
                if (i < count && !b.silent && b.joined && !f.pending && f.linesSaid < MAX_LINES &&
                    t - f.lastSubmitMs >= LINE_GAP_MS + 37 * i) {
                    for (const Window &w : windows) {
                        if (t < w.from || t >= w.to)
                            continue;
                        char line[32];
                        std::snprintf(line, sizeof line, "F%d line %d", i, f.linesSaid);
                        bot_chat(b, line);
                        f.linesSaid++;
                        f.pending = 1;
                        f.lastSubmitMs = t;
                    }
                }
                const int32_t applied_before = b.track.recordCount;
                bot_tick(b);
                tally_lines(b, f, count);
                if (b.client.snapshotsApplied != f.lastSnapshots) {
                    f.lastSnapshots = b.client.snapshotsApplied;
                    f.lastSnapshotMs = t;
                    if (i == onlooker)
                        clock_sample(clock, b.context.tickCounter, now_ms());
                }
                // The onlooker watches for dropped players.
                for (int r = applied_before; i == onlooker && r < b.track.recordCount; r++) {
                    const BotEventRecord &rec = b.track.records[r];
                    if (rec.kind != EVENT_TEXT)
                        continue;
                    const EventEntry &e = event_log[rec.index & 0xffff];
                    const char *text = (const char *)e.bytes + TEXT_EVENT_TEXT;
                    const size_t n = strnlen(text, EVENT_TEXT_MAX);
                    if (event_get_int(e, TEXT_EVENT_SENDER) != -1 || n < 7 || std::strcmp(text + n - 7, " Exited"))
                        continue;
                    char name[BOT_NAME_SIZE];
                    std::snprintf(name, sizeof name, "%.*s", (int)(n - 7), text);
                    std::snprintf(exited_names + std::strlen(exited_names),
                                  sizeof exited_names - std::strlen(exited_names), "%s%s", exited_names[0] ? "," : "",
                                  name);
                    if (silent >= 0 && !std::strcmp(name, bots[silent].name)) {
                        exited_silent += 1;
                        exit_clock = clock.total;
                    } else {
                        exited_others += 1;
                    }
                }
            }
            const MatchState &k = bots[onlooker].context.match;
            ring[ring_next] =
                SeenState{k.matchNumber, k.score[0], k.score[1],
                          k.period,      k.gameOver, events_in_match(bots[onlooker].track, k.matchNumber)};
            ring_next = (ring_next + 1) % RING_TICKS;
            if (ring_filled < RING_TICKS)
                ring_filled++;
            next_tick += 10;
            ticks++;
        }
        if (ticks == 8)
            next_tick = now_ms();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int64_t end_ms = now_ms() - start;

    // Figures.
    const Bot &o = bots[onlooker];
    const double rate = clock_rate(clock);
    for (int i = 0; i <= count; i++) {
        const Bot &b = bots[i];
        const Follow &f = follows[i];
        bot_report(b);
        int confirmed = 0;
        for (int k = 0; k < f.linesSaid; k++)
            confirmed += f.confirmedMs[k] >= 0;
        std::printf("figures %s snapshots_per_second %.1f datagrams_per_second %.1f events %d chat_said %d "
                    "chat_seen %d resets %d%s\n",
                    b.name, b.client.snapshotsApplied * 1000.0 / (double)end_ms, b.datagrams * 1000.0 / (double)end_ms,
                    b.track.applied, confirmed, f.chatSeen, b.resets, i == silent ? " silent" : "");
    }
    std::printf("figures server ticks_per_second %.2f dropped %d%s%s\n", rate, exited_silent + exited_others,
                exited_names[0] ? " names " : "", exited_names);
    char what[512];

    // Every bot's events: in order, each once, the onlooker's contents.
    for (int i = 0; i <= count; i++) {
        const Bot &b = bots[i];
        std::snprintf(what, sizeof what, "%s applied %d events in order, each once%s%s", b.name, b.track.applied,
                      b.track.faults ? ": " : "", b.track.faults ? b.track.firstFault : "");
        check(b.track.faults == 0 && b.track.recordCount == b.track.applied, what);
        if (i == onlooker)
            continue;
        int compared = 0, differ = 0;
        for (int r = 0; r < b.track.recordCount; r++) {
            const BotEventRecord &mine = b.track.records[r];
            for (int q = 0; q < o.track.recordCount; q++) {
                const BotEventRecord &theirs = o.track.records[q];
                if (theirs.match != mine.match || theirs.index != mine.index)
                    continue;
                compared++;
                if (theirs.hash != mine.hash)
                    differ++;
                break;
            }
        }
        std::snprintf(what, sizeof what, "%s events the same as the onlooker's (%d compared, %d differ)", b.name,
                      compared, differ);
        check(differ == 0 && compared > 0, what);
    }

    // Following the match.
    const BotEventTrack &ot = o.track;
    check(ot.matchCount >= 2 && next_step == 4, "the onlooker saw the reset (a new match number)");
    for (int i = 0; i < count; i++) {
        if (i == silent)
            continue;
        const Bot &b = bots[i];
        const MatchState &k = b.context.match;
        const int events = events_in_match(b.track, k.matchNumber);
        bool found = false;
        for (int r = 0; r < ring_filled && !found; r++) {
            const SeenState &s = ring[r];
            found = s.match == k.matchNumber && s.red == k.score[0] && s.blue == k.score[1] && s.period == k.period &&
                    s.gameOver == k.gameOver && s.events <= events;
        }
        const MatchState &ok = o.context.match;
        found = found && events <= events_in_match(ot, k.matchNumber);
        std::snprintf(what, sizeof what,
                      "%s follows the server: match %d score %d:%d period %d events %d (onlooker: match %d score "
                      "%d:%d period %d events %d)",
                      b.name, k.matchNumber, k.score[0], k.score[1], k.period, events, ok.matchNumber, ok.score[0],
                      ok.score[1], ok.period, events_in_match(ot, ok.matchNumber));
        check(found, what);
        const BotEventTrack &t = b.track;
        const bool reset_seen = t.matchCount >= 2 && ot.matchCount >= 2 &&
                                t.matches[t.matchCount - 1] == ot.matches[ot.matchCount - 1] &&
                                t.matches[t.matchCount - 2] == ot.matches[ot.matchCount - 2];
        std::snprintf(what, sizeof what, "%s went through the reset with the server", b.name);
        check(reset_seen, what);
        std::snprintf(what, sizeof what, "%s kept getting snapshots (last %.1f s before the end)", b.name,
                      (double)(end_ms - follows[i].lastSnapshotMs) / 1000.0);
        check(end_ms - follows[i].lastSnapshotMs < 1000, what);
    }

    // Chat: every confirmed line exactly once everywhere.
    int said = 0, missing = 0, doubled = 0, foreign = 0, wrong = 0, late = 0;
    for (int j = 0; j < count; j++) {
        const Follow &sender = follows[j];
        for (int k = 0; k < sender.linesSaid; k++) {
            const int64_t c = sender.confirmedMs[k];
            const bool firm = c >= 0 && (c < firm_before_reset || c >= reset_ms) && c < end_ms - 2000;
            said += firm;
            late += c >= 0 && !firm;
            for (int i = 0; i <= count; i++) {
                const int n = follows[i].seen[j][k];
                if (n > 1)
                    doubled++;
                const bool must = firm && i != silent;
                if (must && n != 1)
                    missing += n == 0;
            }
        }
    }
    for (int i = 0; i <= count; i++) {
        foreign += follows[i].foreignLines;
        wrong += follows[i].wrongSender;
    }
    std::snprintf(what, sizeof what,
                  "chat: %d confirmed lines each seen exactly once by every player and the onlooker "
                  "(%d missing, %d seen twice or more, %d strange, %d under a wrong slot, %d close to the reset)",
                  said, missing, doubled, foreign, wrong, late);
    check(said > 0 && missing == 0 && doubled == 0 && foreign == 0 && wrong == 0, what);

    // Drops.
    if (silent < 0) {
        std::snprintf(what, sizeof what, "nobody dropped (exited: %s)", exited_names[0] ? exited_names : "none");
        check(exited_silent + exited_others == 0, what);
    } else {
        const int64_t silent_ticks = exit_clock >= 0 && silence_clock >= 0 ? exit_clock - silence_clock : -1;
        std::snprintf(what, sizeof what, "only the silent %s dropped, once (exited: %s)", bots[silent].name,
                      exited_names[0] ? exited_names : "none");
        check(exited_silent == 1 && exited_others == 0, what);
        std::snprintf(what, sizeof what, "the silent player dropped %lld server ticks after its silence (1200)",
                      (long long)silent_ticks);
        check(silent_ticks >= 1190 && silent_ticks <= 1225, what);
        std::printf("figures silent_drop_ticks %lld\n", (long long)silent_ticks);
    }
    for (int i = 0; i <= count; i++)
        bot_leave(bots[i]);
    bot_close_all();
    std::printf("%s\n", failures == 0 ? "fault players: all held" : "fault players: FAILED");
    return failures == 0 ? 0 : 1;
}
