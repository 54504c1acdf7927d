// The AI's own cost: the commands of ten AI players (five a side with
// goalies) in play, against one world step of the same scene.
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "common/host_role.h"
#include "sim/ai/ai.h"
#include "sim/rules/match.h"
#include "sim/rules/teams.h"
#include "sim/physics/world.h"
#include "sim/rules/world_tick.h"
#include "tools/aimatch/ai_match.h"

namespace {

// Two AI teams of five a few seconds into the first period.
void ten_ai_players_in_play()
{
    ai_match_prepare();
    ai_match_play(3, 5, 0, 2500);
}

// Every tick of the scene goes on (teams, world, rules), but only the AI's
// commands are timed.
void BM_AiTenPlayers(benchmark::State &state)
{
    ten_ai_players_in_play();
    const uint64_t before = bench_allocations;
    for (auto _ : state) {
        ai_tick();
        benchmark::ClobberMemory();
        state.PauseTiming();
        team_tick();
        world_step(host_rules_side());
        match_tick(host_rules_side());
        state.ResumeTiming();
    }
    state.counters["allocations"] = (double)(bench_allocations - before);
}
BENCHMARK(BM_AiTenPlayers);

// The world step of the same scene, AI commands made but not timed.
void BM_AiTenPlayersWorldStep(benchmark::State &state)
{
    ten_ai_players_in_play();
    for (auto _ : state) {
        state.PauseTiming();
        ai_tick();
        team_tick();
        state.ResumeTiming();
        world_step(host_rules_side());
        benchmark::ClobberMemory();
        state.PauseTiming();
        match_tick(host_rules_side());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AiTenPlayersWorldStep);

}  // namespace
