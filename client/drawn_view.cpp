#include "client/drawn_view.h"

#include <SDL.h>

#include <cstdio>

#include "sim/physics/world.h"

DrawnWorld drawn_world;
MotionView joined_motion;

static std::FILE *frame_trace_file;

double frame_clock_ms()
{
    static const Uint64 start = SDL_GetPerformanceCounter();
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    return (double)(SDL_GetPerformanceCounter() - start) * 1000.0 / (double)frequency;
}

void drawn_view_begin_game()
{
    motion_view_clear(joined_motion);
    motion_view_target = hosting_flag == 1 ? nullptr : &joined_motion;
}

void drawn_view_end_game()
{
    // With a trace open, the joined game's last clock estimates go beside it.
    if (frame_trace_file != nullptr && motion_view_target != nullptr && joined_motion.count > 0)
        std::fprintf(
            stderr, "rinkgame: frame trace: render delay %.1f ms (snapshot interval %.1f ms, arrival jitter %.1f ms)\n",
            joined_motion.delayMs, joined_motion.intervalMs, joined_motion.jitterMs);
    motion_view_target = nullptr;
    motion_view_clear(joined_motion);
}

void drawn_view_match_reset() { motion_view_clear(joined_motion); }

void drawn_view_set_arrival(double frame_ms) { motion_view_arrival_ms = frame_ms; }

void drawn_view_update(double frame_ms)
{
    if (hosting_flag == 1)
        drawn_world_from_tables(drawn_world);
    else
        motion_view_draw(joined_motion, frame_ms, drawn_world);
    frame_trace_write(frame_ms, drawn_world);
}

bool frame_trace_open(const char *path)
{
    frame_trace_close();
    frame_trace_file = std::fopen(path, "w");
    if (frame_trace_file == nullptr) {
        std::fprintf(stderr, "rinkgame: cannot write the frame trace %s\n", path);
        return false;
    }
    return true;
}

void frame_trace_close()
{
    if (frame_trace_file != nullptr)
        std::fclose(frame_trace_file);
    frame_trace_file = nullptr;
}

void frame_trace_write(double frame_ms, const DrawnWorld &drawn)
{
    if (frame_trace_file == nullptr)
        return;
    for (int k = 0; k < MAX_SKELETONS; k++) {
        if (!drawn.skeletonInUse[k])
            continue;
        const Vec3 &p = drawn.segments[k][SEG_WAIST].position;
        std::fprintf(frame_trace_file, "%.3f s%d %.6f %.6f %.6f\n", frame_ms, k, p.x, p.y, p.z);
    }
    if (drawn.bodyInUse[0]) {
        const Vec3 &p = drawn.bodies[0].position;
        std::fprintf(frame_trace_file, "%.3f puck %.6f %.6f %.6f\n", frame_ms, p.x, p.y, p.z);
    }
    // A frame is whole on disk even when the game is stopped from outside.
    std::fflush(frame_trace_file);
}
