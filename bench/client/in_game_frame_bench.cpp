// Frame time of a hosted Game with four skaters on the ice: one displayed
// frame (camera, scene, HUD, overhead map, widgets, buffer swap) and one 10 ms
// tick of the hosted world, at 1024 x 640. Run under Xvfb for Mesa's software
// renderer:  cd build/run && xvfb-run -a ../bench/rink_client_bench
#include <benchmark/benchmark.h>

#include <cstdio>

#include "client/in_game.h"
#include "common/host_role.h"
#include "common/settings.h"
#include "fixtures/client_scene.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"
#include "sim/rules/teams.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"

namespace {

bool open_game_window()
{
    if (!open_scene_window(1024, 640))
        return false;
    build_skater_templates();
    build_stick_shape();
    return true;
}

void BM_HostedGameFrameFourSkaters(benchmark::State &state)
{
    static const bool opened = open_game_window();
    if (!opened) {
        state.SkipWithError("no window (run under xvfb-run from build/run)");
        return;
    }
    host_role.hosting = true;
    game_mode = GAME_MODE_GAME;
    team_max_active = 5;
    in_game_enter();
    show_map = (int32_t)state.range(0);
    for (int i = 1; i <= 4; i++) {
        PlayerSlot &s = player_slots[i];
        s.inUse = 1;
        s.team = -1;
        s.skeleton = -1;
        std::snprintf(s.name, sizeof(s.name), "Bot%d", i - 1);
        s.team = (i & 1) ? 0 : 1;
        Mat3 facing;
        mat3_identity(facing);
        const Vec3 at = {rink_width / 2 + 3.0f * (float)(i - 2), SPAWN_HEIGHT,
                         rink_length / 2 + ((i & 1) ? SPAWN_OFFSET : -SPAWN_OFFSET)};
        s.skeleton = create_skater(i, at, facing);
    }
    int skaters = 0;
    for (const Skeleton &s : skeletons)
        skaters += s.inUse ? 1 : 0;
    for (auto _ : state) {
        in_game_draw();
        in_game_tick();
    }
    state.counters["skaters"] = skaters;
    state.counters["show_map"] = show_map;
    in_game_leave();
}
// Argument: the overhead map shown (1) or not (0).
BENCHMARK(BM_HostedGameFrameFourSkaters)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
