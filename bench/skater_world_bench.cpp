// world_step with idle skaters standing on the ice, plus the puck and both nets.
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "common/host_role.h"
#include "fixtures/empty_world.h"
#include "sim/physics/face_contacts.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"
#include "sim/rules/world_tick.h"

namespace {

void build_world(int skaters)
{
    empty_world();
    create_body(BODY_PUCK, Vec3{15, 0.05f, 30.5f}, 0);
    Mat3 m;
    mat3_identity(m);
    // Rows of eight, 3 apart in x and 4 in z: skater 0 starts at (4, 12), skater 63 at (25, 40).
    // Slot -1 ties none of them to a player slot.
    for (int k = 0; k < skaters; k++)
        create_skater(-1, Vec3{4.0f + 3.0f * (k % 8), 1.25f, 12.0f + 4.0f * (k / 8)}, m);
    // Let them settle into their stance first.
    for (int t = 0; t < 200; t++)
        world_step(host_rules_side());
}

void BM_WorldStepIdleSkaters(benchmark::State &state)
{
    build_world((int)state.range(0));
    // Read after the build, so allocations made while creating and settling the world stay out of
    // the count.
    const uint64_t before = bench_allocations;
    for (auto _ : state) {
        // The world is not restored between iterations; each step continues from the state the
        // last one left.
        world_step(host_rules_side());
        benchmark::ClobberMemory();
    }
    // A total over the whole run, not a figure per step.
    state.counters["allocations"] = (double)(bench_allocations - before);
    state.SetLabel("skaters standing, puck, two nets");
}

BENCHMARK(BM_WorldStepIdleSkaters)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
