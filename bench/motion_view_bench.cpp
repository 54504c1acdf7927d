// One frame of a joined client's interpolated view: 16 skaters (every one of
// their 15 segments), the puck and 16 sticks between two of eight received
// snapshots, each pose's position interpolated and its orientation turned
// through quaternions back into a frame. The snapshots are taken from the
// seeded skating scene, 20 ticks apart (five a second). Reports the heap
// allocations made while drawing (always 0).
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "fixtures/world_scenes.h"
#include "join/motion_view.h"
#include "sim/rules/match.h"

namespace {

constexpr int MOTION_BENCH_SKATERS = 16;
constexpr int MOTION_BENCH_SPACING = 20;  // ticks between snapshots

MotionView bench_view;
DrawnWorld bench_drawn;

void BM_MotionViewFrame16Skaters(benchmark::State &state)
{
    scene_build(MOTION_BENCH_SKATERS, false);
    match_number = 1;
    motion_view_clear(bench_view);
    int tick = 0;
    for (int s = 0; s < MOTION_SNAPSHOTS; s++) {
        for (int t = 0; t < MOTION_BENCH_SPACING; t++)
            scene_tick(tick++, SCENE_SKATING);
        tick_counter = tick;
        motion_view_record(bench_view, 10.0 * tick);
    }
    // Frames cycle through the interval before the newest snapshot, each one
    // placed afresh so that the render time stays in it.
    const double newest = 10.0 * tick;
    double clock = newest;
    const uint64_t allocations = bench_allocations;
    for (auto _ : state) {
        bench_view.rendering = 0;
        motion_view_draw(bench_view, clock, bench_drawn);
        benchmark::DoNotOptimize(bench_drawn.segments[5][7].position.x);
        clock += 1000.0 / 60.0;
        if (clock >= newest + 10.0 * MOTION_BENCH_SPACING)
            clock = newest;
    }
    state.counters["allocations"] = (double)(bench_allocations - allocations);
    state.counters["render_tick"] = motion_view_render_tick(bench_view);
}

}  // namespace

BENCHMARK(BM_MotionViewFrame16Skaters);
