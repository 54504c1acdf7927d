// One whole tick of the dedicated server with 16 connected players, over real
// loopback sockets: the receive pass with every player's ControlInput waiting,
// team handling, the world step, the match rules, on even ticks a snapshot to
// each player, then the tick's events. Each measured tick is server_tick(),
// exactly what the server's loop runs; the players' sending and reading happen
// between the measured ticks.
//
// The players join through the server's own door (a JoinRequest each, then the
// join button of their side in their input), a few at a time so they do not
// all spawn into one another, then chase the puck with seeded stick, look,
// crouch and jump movement. The byte budget is raised so that every player gets
// every snapshot (16 snapshots on each even tick), the heaviest send pass.
//
// Reported: the mean in the usual column, the median, 99th percentile and
// slowest tick in microseconds (wall time, which includes any time the tick
// waited for a core), the 99th percentile and slowest tick of the thread's
// processor time, the median of the even (sending) ticks alone,
// the heap allocations made inside the measured ticks, and how many inputs
// were not waiting when their tick ran.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "bench/allocation_counter.h"
#include "common/host_role.h"
#include "fixtures/client_datagrams.h"
#include "fixtures/loopback.h"
#include "fixtures/world_scenes.h"
#include "common/settings.h"
#include "net/messages.h"
#include "net/udp.h"
#include "server/game_tick.h"
#include "server/server_main.h"
#include "server/server_side.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/physics/tick_loop.h"

// The measured tick in a function of its own, so callgrind can count exactly
// these ticks: valgrind --tool=callgrind --toggle-collect=server_tick_measured
extern "C" __attribute__((noinline)) void server_tick_measured() { server_tick(); }

namespace {

constexpr int TICK_PLAYERS = 16;
constexpr int TICK_MEASURED = 3000;
constexpr int TICK_JOIN_SPACING = 40;          // ticks between two players' joins
constexpr int TICK_SETTLE = 300;               // ticks after the last join before measuring
constexpr int32_t TICK_BYTE_BUDGET = 8000000;  // bytes a second for all players together

struct TickPlayer {
    int handle;
    uint16_t port;
    int team;             // 0 Red, 1 Blue
    int slot;             // -1 until the server admitted it
    int32_t snapshotAck;  // last snapshot received, -1 none
};

TickPlayer tick_players[TICK_PLAYERS];
double tick_times[TICK_MEASURED];
double send_tick_times[TICK_MEASURED];  // the even ticks, which build the snapshots
double tick_cpu_times[TICK_MEASURED];   // the thread's processor time in each tick

double thread_cpu_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}
uint8_t tick_out[512];
uint8_t tick_in[NET_PACKET_SIZE];
uint16_t tick_server_port;

int open_player_socket(uint16_t &port)
{
    const int s = loopback_open(port, NET_LOOPBACK_ADDRESS, true);
    int big = 1 << 20;
    if (s >= 0)
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    return s;
}

void player_send(const TickPlayer &p, const BitWriter &w)
{
    loopback_send(p.handle, tick_server_port, w.data, (size_t)w.length);
}

void player_join(TickPlayer &p, int index)
{
    char name[PLAYER_NAME_SIZE];
    std::snprintf(name, sizeof name, "Player%d", index);
    BitWriter w;
    write_join_datagram(w, tick_out, sizeof tick_out, name);
    bit_writer_flush(w);
    player_send(p, w);
}

int find_player_slot(const TickPlayer &p)
{
    int index = connection_find(NET_LOOPBACK_ADDRESS, p.port);
    return index < 0 ? -1 : connections[index].slot;
}

// The player's command: the join button while it has no side, then a chase of
// the puck (read from the world, as a client reads it from its snapshot) with
// stick, look, crouch and jump movement drawn from a generator seeded by
// player and 40-tick period.
void player_command(const TickPlayer &p, int index, int tick, Command &c)
{
    c.buttons = 0;
    if (p.slot < 0)
        return;
    const PlayerSlot &me = player_slots[p.slot];
    if (me.team == -1) {
        c.buttons = p.team == 0 ? BUTTON_JOIN_RED : BUTTON_JOIN_BLUE;
        return;
    }
    uint32_t state = 0x9e3779b9u ^ (uint32_t)(index * 7919 + (tick / 40) * 104729 + 1);
    for (int k = 0; k < 3; k++)
        scene_random(state);
    const uint32_t choice = scene_random(state);
    c.stickTwist = scene_random_unit(state);
    c.stickYaw = 1.5f * scene_random_unit(state);
    c.stickPitch = 0.6f * scene_random_unit(state) - 0.3f;
    c.lookYaw = 2.0f * scene_random_unit(state);
    c.lookPitch = scene_random_unit(state);
    c.forward = 1.0f;
    c.turn = scene_turn_to_puck(me.skeleton);
    if (choice % 5u == 0u)
        c.forward = -1.0f;  // some back off for a while
    const int phase = tick % 40;
    if ((choice >> 4) % 5u == 0u && phase < 20)
        c.buttons |= BUTTON_CROUCH;
    if ((choice >> 7) % 7u == 0u && phase == 30)
        c.buttons |= BUTTON_JUMP;
    if ((choice >> 10) % 3u == 0u)
        c.buttons |= BUTTON_TOE_TURN;
}

void player_send_input(TickPlayer &p, int index, int tick)
{
    ControlInput m;
    std::memset(&m, 0, sizeof m);
    m.matchNumber = match_number;
    player_command(p, index, tick, m.command);
    m.snapshotAck = p.snapshotAck;
    m.eventAck = event_count;
    BitWriter w;
    begin_client_datagram(w, tick_out, sizeof tick_out);
    write_control_input(w, m);
    bit_writer_flush(w);
    player_send(p, w);
}

// Reads every waiting datagram; a snapshot's number is acknowledged.
void player_drain(TickPlayer &p)
{
    for (;;) {
        ssize_t n = recv(p.handle, tick_in, sizeof tick_in, 0);
        if (n <= 0)
            return;
        if (n < 5)
            continue;
        BitReader r;
        bit_reader_init(r, tick_in, (int)n);
        r.position = 4;
        int32_t kind = -1;
        SnapshotHeader h;
        int32_t number = -1;
        if (read_message_kind(r, kind) && kind == MSG_SNAPSHOT && read_snapshot_header(r, h) &&
            net_read_int32(r, number))
            p.snapshotAck = number;  // the number this player was sent
    }
}

void players_close()
{
    for (TickPlayer &p : tick_players)
        if (p.handle >= 0)
            close(p.handle);
}

// Start-up as the dedicated server does it, with a fixed face-off seed and
// `per_side` players allowed on each side.
bool server_tick_setup(int per_side)
{
    std::memset(&settings, 0, sizeof settings);
    std::snprintf(settings.servername, sizeof settings.servername, "Bench");
    settings.teammax = 5;
    settings.servermaxbytespersecond = TICK_BYTE_BUDGET;
    std::snprintf(settings.serverpassword, sizeof settings.serverpassword, "bench");
    server_clear();
    event_log_clear();
    match_number = 0;
    server_start();
    match_random_seed(20261215u);
    team_max_active = per_side;
    if (!net_open_server(0))
        return false;
    tick_server_port = (uint16_t)net_local_port();
    for (int i = 0; i < TICK_PLAYERS; ++i) {
        TickPlayer &p = tick_players[i];
        p.handle = open_player_socket(p.port);
        p.team = i % 2;
        p.slot = -1;
        p.snapshotAck = -1;
        if (p.handle < 0)
            return false;
    }
    return true;
}

// One tick of the players' side, outside the measured time: their inputs go
// out (every player, every tick) and joins at their turn.
void players_before_tick(int tick, bool joining)
{
    for (int i = 0; i < TICK_PLAYERS; ++i) {
        TickPlayer &p = tick_players[i];
        if (p.slot < 0) {
            if (joining && tick >= i * TICK_JOIN_SPACING)
                player_join(p, i);
            continue;
        }
        player_send_input(p, i, tick);
    }
}

void players_after_tick()
{
    for (TickPlayer &p : tick_players) {
        player_drain(p);
        if (p.slot < 0)
            p.slot = find_player_slot(p);
    }
}

// The loop pass around the tick: a fresh match when the first player arrives.
void loop_pass_rules()
{
    if (recount_players())
        match_reset(host_rules_side());
}

double percentile(const double *sorted, int count, double fraction)
{
    int index = (int)std::ceil(fraction * count) - 1;
    if (index < 0)
        index = 0;
    if (index >= count)
        index = count - 1;
    return sorted[index];
}

void BM_ServerTickSixteenPlayers(benchmark::State &state)
{
    const int per_side = (int)state.range(0);
    if (!server_tick_setup(per_side)) {
        state.SkipWithError("no loopback sockets");
        players_close();
        net_close();
        return;
    }
    int tick = 0;
    const int setup_ticks = TICK_PLAYERS * TICK_JOIN_SPACING + TICK_SETTLE;
    for (; tick < setup_ticks; ++tick) {
        players_before_tick(tick, true);
        loop_pass_rules();
        server_tick();
        players_after_tick();
    }
    int skaters = 0;
    for (const Skeleton &s : skeletons)
        skaters += s.inUse ? 1 : 0;

    int measured = 0, send_measured = 0;
    uint64_t allocations = 0;
    int64_t inputs_missed = 0;
    for (auto _ : state) {
        players_before_tick(tick, false);
        loop_pass_rules();
        const uint64_t allocations_before = bench_allocations;
        const bool sends = snapshot_tick();
        const double cpu_start = thread_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        server_tick_measured();
        const auto end = std::chrono::steady_clock::now();
        const double cpu_end = thread_cpu_seconds();
        allocations += bench_allocations - allocations_before;
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        if (measured < TICK_MEASURED) {
            tick_cpu_times[measured] = (cpu_end - cpu_start) * 1e6;
            tick_times[measured++] = seconds * 1e6;
        }
        if (sends && send_measured < TICK_MEASURED)
            send_tick_times[send_measured++] = seconds * 1e6;
        // Every input of this tick was taken in its receive pass.
        for (int i = 0; i < connection_count; ++i)
            inputs_missed += connections[i].silentTicks != 0 ? 1 : 0;
        players_after_tick();
        ++tick;
    }
    std::sort(tick_times, tick_times + measured);
    state.counters["p50_us"] = percentile(tick_times, measured, 0.50);
    state.counters["p99_us"] = percentile(tick_times, measured, 0.99);
    state.counters["max_us"] = measured > 0 ? tick_times[measured - 1] : 0.0;
    std::sort(tick_cpu_times, tick_cpu_times + measured);
    state.counters["cpu_p99_us"] = percentile(tick_cpu_times, measured, 0.99);
    state.counters["cpu_max_us"] = measured > 0 ? tick_cpu_times[measured - 1] : 0.0;
    std::sort(send_tick_times, send_tick_times + send_measured);
    state.counters["send_p50_us"] = percentile(send_tick_times, send_measured, 0.50);
    state.counters["allocations"] = (double)allocations;
    state.counters["inputs_missed"] = (double)inputs_missed;
    state.counters["players"] = connection_count;
    state.counters["skaters"] = skaters;
    players_close();
    net_close();
    server_clear();
}
BENCHMARK(BM_ServerTickSixteenPlayers)
    ->Arg(8)
    ->Arg(5)
    ->ArgName("per_side")
    ->Iterations(TICK_MEASURED)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
