// What the goal replay's ring costs the client every tick: the world tables
// of a five-a-side Game (ten skaters, the puck) kept as one moment of the
// ring, after every tick of the game.
//   build/bench/rink_client_bench --benchmark_filter=GoalReplay
#include <benchmark/benchmark.h>

#include "client/goal_replay.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"
#include "sim/rules/teams.h"
#include "sim/skater/skater.h"

namespace {

void BM_GoalReplayRingTickTenSkaters(benchmark::State &state)
{
    build_skater_templates();
    build_stick_shape();
    build_rink();
    for (int i = 0; i < 10; i++) {
        Mat3 facing;
        mat3_identity(facing);
        const Vec3 at = {rink_width / 2 + 2.5f * (float)(i % 5 - 2), SPAWN_HEIGHT,
                         rink_length / 2 + (i < 5 ? SPAWN_OFFSET : -SPAWN_OFFSET)};
        create_skater(i, at, facing);
    }
    create_body(BODY_PUCK, Vec3{rink_width / 2, 0.05f, rink_length / 2}, 0);
    goal_replay_clear(goal_replay);
    double frame_ms = 0;
    for (auto _ : state) {
        tick_counter++;
        frame_ms += 10;
        goal_replay_tick(goal_replay, 1, frame_ms);
    }
    benchmark::DoNotOptimize(goal_replay.newest);
    state.counters["moment_bytes"] = (double)sizeof(goal_replay.moments[0]);
}
BENCHMARK(BM_GoalReplayRingTickTenSkaters);

}  // namespace
