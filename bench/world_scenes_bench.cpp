// world_step on the fixed scenes of world_scenes.h: 1, 16 and 64 skaters with
// their sticks (the body table holds 31 sticks besides the puck), the puck and
// both goal nets, standing still or skating under scripted commands. Each scene
// settles for 200 ticks, then replays the same 256-tick stretch from a saved
// copy of the world, so every repetition times the same work.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/allocation_counter.h"
#include "fixtures/world_scenes.h"
#include "sim/nets.h"

namespace {

constexpr int settle_ticks = 200;
constexpr int stretch_ticks = 256;

struct SavedWorld {
    Bond bonds[MAX_BONDS];
    int32_t bondCount;
    Skeleton skeletons[MAX_SKELETONS];
    Body bodies[MAX_BODIES];
    GoalNet nets[GOAL_NET_COUNT];
    int32_t touches[PUCK_TOUCH_CAPACITY];
    int32_t touchHead, touchTail;
};

SavedWorld saved;

void save_world()
{
    std::memcpy(saved.bonds, bonds, sizeof(Bond) * (size_t)bond_count);
    saved.bondCount = bond_count;
    std::memcpy(saved.skeletons, skeletons, sizeof skeletons);
    std::memcpy(saved.bodies, bodies, sizeof bodies);
    std::memcpy(saved.nets, goal_nets, sizeof goal_nets);
    std::memcpy(saved.touches, puck_touches, sizeof puck_touches);
    saved.touchHead = puck_touch_head;
    saved.touchTail = puck_touch_tail;
}

void restore_world()
{
    std::memcpy(bonds, saved.bonds, sizeof(Bond) * (size_t)saved.bondCount);
    bond_count = saved.bondCount;
    std::memcpy(skeletons, saved.skeletons, sizeof skeletons);
    std::memcpy(bodies, saved.bodies, sizeof bodies);
    std::memcpy(goal_nets, saved.nets, sizeof goal_nets);
    std::memcpy(puck_touches, saved.touches, sizeof puck_touches);
    puck_touch_head = saved.touchHead;
    puck_touch_tail = saved.touchTail;
}

void BM_WorldStep(benchmark::State &state)
{
    const int skaters = (int)state.range(0);
    const SceneMotion motion = (SceneMotion)state.range(1);
    scene_build(skaters, false);
    for (int t = 0; t < settle_ticks; t++)
        scene_tick(t, motion);
    save_world();
    const uint64_t before = bench_allocations;
    int tick = 0;
    for (auto _ : state) {
        if (tick == stretch_ticks) {
            state.PauseTiming();
            restore_world();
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
