// world_step on the fixed scenes of world_scenes.h: 1, 16 and 64 skaters with
// their sticks (the body table holds 31 sticks besides the puck), the puck and
// both goal nets, standing still or skating under scripted commands. Each scene
// settles for 200 ticks, then replays the same 256-tick stretch from a saved
// copy of the world, so every repetition times the same work.
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "fixtures/world_scenes.h"

namespace {

constexpr int settle_ticks = 200;
constexpr int stretch_ticks = 256;

// The whole world once the scene has settled.
WorldState saved;

void BM_WorldStep(benchmark::State &state)
{
    const int skaters = (int)state.range(0);
    const SceneMotion motion = (SceneMotion)state.range(1);
    scene_build(skaters, false);
    for (int t = 0; t < settle_ticks; t++)
        scene_tick(t, motion);
    saved = world_state;
    const uint64_t before = bench_allocations;
    int tick = 0;
    for (auto _ : state) {
        if (tick == stretch_ticks) {
            state.PauseTiming();
            world_state = saved;
            tick = 0;
            state.ResumeTiming();
        }
        scene_tick(settle_ticks + tick, motion);
        tick++;
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = (double)(bench_allocations - before);
    // Time per skater and tick, shown in seconds with an SI prefix.
    state.counters["per_skater"] = benchmark::Counter((double)state.iterations() * (skaters > 0 ? skaters : 1),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(motion == SCENE_SKATING ? "skating" : "idle");
}

BENCHMARK(BM_WorldStep)
    ->ArgNames({"skaters", "skating"})
    ->ArgsProduct({{1, 16, 64}, {SCENE_IDLE, SCENE_SKATING}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
