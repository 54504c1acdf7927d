// One physics tick of the empty rink with the puck sliding and both goal nets.
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "common/host_role.h"
#include "fixtures/empty_world.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"
#include "sim/rules/world_tick.h"

namespace {

void empty_rink_with_puck()
{
    empty_world();
    int p = create_body(BODY_PUCK, Vec3{15, 0.5f, 30.5f}, 0);
    bodies[p].velocity = Vec3{0.05f, 0, 0.2f};
}

void BM_WorldStepEmptyRink(benchmark::State &state)
{
    empty_rink_with_puck();
    for (int t = 0; t < 100; t++)  // settle onto the ice
        world_step(host_rules_side());
    const uint64_t before = bench_allocations;
    for (auto _ : state) {
        world_step(host_rules_side());
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = (double)(bench_allocations - before);
}
BENCHMARK(BM_WorldStepEmptyRink);

}  // namespace
