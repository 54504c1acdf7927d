// The prediction's cost on a joined client, per 60 Hz frame: a dedicated
// server's code with 16 players (the predicting client and 15 bots that skate
// circles, both teams full, the rest watching) at the default byte budget,
// 100 ms of round trip, run in this process (fixtures/prediction_session.h).
// Only the client's prediction work is timed: its tick (corrections with their
// replays, and one predicted step) for the 5/3 ticks of a frame, and drawing
// the prediction into the frame's world. Reports the heap allocations made
// while timed (always 0), the corrections and the ticks stepped again.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "bench/allocation_counter.h"
#include "fixtures/prediction_session.h"

namespace {

constexpr int BENCH_BOTS = 15;
constexpr int BENCH_ROUND_TRIP_MS = 100;
constexpr double TICKS_PER_FRAME = 100.0 / 60.0;

PredictionSession bench_session;
DrawnWorld bench_drawn;

Command skating(int tick, int index)
{
    Command k;
    std::memset(&k, 0, sizeof k);
    k.forward = 1.0f;
    k.turn = 0.5f * std::sin(0.01f * (float)tick + (float)index);
    k.stickYaw = std::sin(0.07f * (float)tick + (float)index);
    return k;
}

void BM_PredictionFrame16Players(benchmark::State &state)
{
    if (!session_start(bench_session, GAME_MODE_GAME, BENCH_ROUND_TRIP_MS, 0, BENCH_BOTS, true)) {
        state.SkipWithError("no loopback socket");
        return;
    }
    int tick = 0;
    auto bots = [&] {
        for (int b = 0; b < BENCH_BOTS; b++) {
            Command k = skating(tick, b + 1);
            // Nine bots skate (five Blue, four Red beside the client); six watch.
            if (b < 9)
                k.buttons = b % 2 == 0 ? BUTTON_JOIN_BLUE : BUTTON_JOIN_RED;
            else
                std::memset(&k, 0, sizeof k);
            session_bot_input(bench_session, b, k);
        }
    };
    auto own = [&] {
        Command k = skating(tick, 0);
        k.buttons = BUTTON_JOIN_RED;
        return k;
    };
    // Until the own skater is predicted and every bot has taken the ice.
    for (; tick < 600 || !prediction_drawn(prediction); tick++) {
        session_server_tick(bench_session, bots);
        session_client_tick(bench_session, own());
        if (tick > 3000) {
            state.SkipWithError("no prediction");
            return;
        }
    }
    const int corrections = prediction.corrections;
    const int replayed = prediction.replayedTicks;
    uint64_t allocations = 0;
    double ticks_owed = 0;
    double cpu_seconds = 0;
    for (auto _ : state) {
        double seconds = 0;
        // A frame's worth of ticks; only the client's prediction is timed.
        for (ticks_owed += TICKS_PER_FRAME; ticks_owed >= 1; ticks_owed -= 1, tick++) {
            session_server_tick(bench_session, bots);
            bench_session.timedPredictionSeconds = 0;
            const uint64_t before = bench_allocations;
            session_client_tick(bench_session, own());
            allocations += bench_allocations - before;
            seconds += bench_session.timedPredictionSeconds;
            cpu_seconds += bench_session.timedPredictionCpuSeconds;
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_seconds();
        const uint64_t before = bench_allocations;
        prediction_draw(prediction, bench_drawn);
        allocations += bench_allocations - before;
        cpu_seconds += thread_cpu_seconds() - cpu_start;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(bench_drawn.segments[0][0].position.x);
        state.SetIterationTime(seconds);
    }
    state.counters["allocations"] = (double)allocations;
    // Processor time a frame (us): the wall time above also counts waits for
    // a core on a shared machine.
    state.counters["cpu_us_per_frame"] = cpu_seconds * 1e6 / (double)state.iterations();
    state.counters["corrections"] = (double)(prediction.corrections - corrections);
    state.counters["replayed_ticks"] = (double)(prediction.replayedTicks - replayed);
    session_stop(bench_session);
}

}  // namespace

BENCHMARK(BM_PredictionFrame16Players)->UseManualTime()->Unit(benchmark::kMicrosecond);
