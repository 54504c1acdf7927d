// Replays: what recording costs the authoritative tick, what a recorded
// five-a-side minute weighs, and how long reaching a moment of a long
// recording takes.
//
//   build/bench/rink_bench --benchmark_filter=Replay
//
// BM_ReplayRecordingShare plays a seeded match of five AI players a side
// through the tick steps and times the recorder's call apart from the rest of
// each tick (processor time of the thread): record_share_percent is the
// recorder's time over the rest of the tick's.
// BM_ReplaySeekAnyMoment records a 20-minute match once (about half a minute
// of work), then shows random moments of it, each from an unrelated one:
// seek_ms_max is the slowest, and bytes_per_minute the file's weight.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <random>
#include <string>

#include "common/host_role.h"
#include "replay/replay_reader.h"
#include "replay/replay_writer.h"
#include "sim/ai/ai.h"
#include "sim/rules/world_tick.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/rules/teams.h"
#include "tools/aimatch/ai_match.h"

namespace {

// The thread's processor time: a busy machine does not blur the share.
double thread_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

constexpr int PER_SIDE = 5;
constexpr int32_t LONG_MATCH_TICKS = 20 * 60 * 100;

double seconds_since(double t) { return thread_seconds() - t; }

// One tick as the server runs it (without the network), the recorder timed apart.
void tick(double &recording_seconds)
{
    ai_tick();
    team_tick();
    world_step(host_rules_side());
    match_tick(host_rules_side());
    const double t = thread_seconds();
    replay_record_tick();
    recording_seconds += seconds_since(t);
    tick_counter++;
    apply_events(host_rules_side());
}

void begin_match(const std::string &dir)
{
    ai_match_prepare();
    ai_match_begin(11, PER_SIDE);
    start_game();
    replay_record_start(dir.c_str(), 0);
}

std::string bench_directory() { return std::string("/tmp/rink_replay_bench_") + std::to_string(getpid()); }

void BM_ReplayRecordingShare(benchmark::State &state)
{
    const std::string dir = bench_directory();
    begin_match(dir);
    double recording = 0.0, total = 0.0;
    int64_t ticks = 0;
    for (auto _ : state) {
        const double t = thread_seconds();
        tick(recording);
        total += seconds_since(t);
        ticks++;
    }
    const std::string path = replay_recorder.path;
    replay_record_stop();
    unlink(path.c_str());
    rmdir(dir.c_str());
    state.counters["record_us_per_tick"] = recording / (double)ticks * 1e6;
    state.counters["tick_us"] = total / (double)ticks * 1e6;
    state.counters["record_share_percent"] = 100.0 * recording / (total - recording);
}
BENCHMARK(BM_ReplayRecordingShare)->Iterations(6000)->Unit(benchmark::kMicrosecond);

void BM_ReplaySeekAnyMoment(benchmark::State &state)
{
    const std::string dir = bench_directory();
    begin_match(dir);
    double recording = 0.0;
    for (int32_t t = 0; t < LONG_MATCH_TICKS && !game_over; t++)
        tick(recording);
    const std::string path = replay_recorder.path;
    replay_record_stop();
    host_role.hosting = false;
    if (replay_open_file(replay_reader, path.c_str()) != REPLAY_OPEN_OK) {
        state.SkipWithError(replay_reader.error);
        return;
    }
    unlink(path.c_str());
    rmdir(dir.c_str());
    std::mt19937 random(3);
    double slowest = 0.0, sum = 0.0;
    int64_t seeks = 0;
    for (auto _ : state) {
        const int32_t frame = (int32_t)(random() % (uint32_t)replay_reader.frameCount);
        const double t = thread_seconds();
        replay_show_frame(replay_reader, frame);
        const double s = seconds_since(t);
        slowest = s > slowest ? s : slowest;
        sum += s;
        seeks++;
    }
    const double minutes = (double)replay_length_ticks(replay_reader) / 6000.0;
    state.counters["seek_ms_max"] = slowest * 1e3;
    state.counters["seek_ms_mean"] = sum / (double)seeks * 1e3;
    state.counters["minutes"] = minutes;
    state.counters["bytes_per_minute"] = (double)replay_reader.size / minutes;
    state.counters["recording_ms_per_minute"] = recording * 1e3 / minutes;
}
BENCHMARK(BM_ReplaySeekAnyMoment)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
