// Runs one of the benchmark scenes for a number of ticks inside counted_ticks(),
// so that callgrind can count the instructions of exactly those world steps:
//
//   valgrind --tool=callgrind --toggle-collect=counted_ticks
//            build/run/world_step_count [skaters] [idle|skating] [ticks]
//
// tools/world_step_count/count.sh does that and prints instructions per tick.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/command_line.h"
#include "fixtures/world_scenes.h"

namespace {
constexpr int settle_ticks = 200;
}

// Kept out of line so callgrind can switch counting on and off at its entry.
extern "C" __attribute__((noinline)) void counted_ticks(int first, int count, int motion)
{
    for (int t = first; t < first + count; t++)
        scene_tick(t, (SceneMotion)motion);
}

int main(int argc, char **argv)
{
    const char *const usage = "usage: world_step_count [skaters 0-64] [idle|skating] [ticks]\n";
    const int status = command_line_words(argc, argv, 0, 3, usage);
    if (status != COMMAND_LINE_GO_ON)
        return status;
    const int skaters = argc > 1 ? std::atoi(argv[1]) : 16;
    const SceneMotion motion = (argc > 2 && std::strcmp(argv[2], "skating") == 0) ? SCENE_SKATING : SCENE_IDLE;
    const int ticks = argc > 3 ? std::atoi(argv[3]) : 100;
    if (skaters < 0 || skaters > MAX_SKELETONS || ticks < 1) {
        std::fputs(usage, stderr);
        return 2;
    }
    scene_build(skaters, false);
    for (int t = 0; t < settle_ticks; t++)
        scene_tick(t, motion);
    counted_ticks(settle_ticks, ticks, motion);
    std::printf("skaters %d, %s, %d ticks counted, bonds %d, world hash %016" PRIx64 "\n", skaters,
                motion == SCENE_SKATING ? "skating" : "idle", ticks, bond_count, scene_world_hash());
    return 0;
}
