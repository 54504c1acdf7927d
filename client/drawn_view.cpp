/*
 * Fills drawn_world for each frame and, when a trace file is open, writes the drawn positions to
 * it. A hosted game takes them from its own tables; a joined one interpolates the snapshots in
 * joined_motion and then lets the prediction work on the result. drawn_view_begin_game points
 * motion_view_target at that buffer for a joined game only, so host_role.hosting must be set
 * before it is called. The trace also follows the own skater and its blade, found by own_skeleton
 * and own_blade.
 */
#include "client/drawn_view.h"

#include <SDL.h>

#include <cstdio>

#include "common/host_role.h"
#include "join/prediction.h"
#include "net/prediction_wire.h"
#include "sim/physics/world.h"
#include "sim/skater/skater.h"

DrawnWorld drawn_world;
MotionView joined_motion;

static std::FILE *frame_trace_file;
static int32_t traced_own_skeleton = -1;  // the own skater the trace last named

double frame_clock_ms()
{
    // Set on the first call, so the clock counts from there. The counts are subtracted as integers
    // before conversion: 48000 counts at 24 MHz give 2 ms.
    static const Uint64 start = SDL_GetPerformanceCounter();
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    return (double)(SDL_GetPerformanceCounter() - start) * 1000.0 / (double)frequency;
}

void drawn_view_begin_game()
{
    motion_view_clear(joined_motion);
    prediction_reset(prediction);
    // Makes the trace name the own skater again, even if the skeleton number is the same as in the
    // last game.
    traced_own_skeleton = -1;
    motion_view_target = host_role.hosting ? nullptr : &joined_motion;
}

void drawn_view_end_game()
{
    // With a trace open, the joined game's last clock estimates go beside it.
    if (frame_trace_file != nullptr && motion_view_target != nullptr && joined_motion.count > 0)
        std::fprintf(
            stderr, "rinkgame: frame trace: render delay %.1f ms (snapshot interval %.1f ms, arrival jitter %.1f ms)\n",
            joined_motion.delayMs, joined_motion.intervalMs, joined_motion.jitterMs);
    // A non-null motion_view_target marks a joined game, so both reports come before it is
    // cleared.
    if (frame_trace_file != nullptr && motion_view_target != nullptr && prediction.corrections > 0)
        std::fprintf(stderr, "rinkgame: frame trace: prediction: %d corrections, %d snaps, %d ticks stepped again\n",
                     prediction.corrections, prediction.snaps, prediction.replayedTicks);
    motion_view_target = nullptr;
    motion_view_clear(joined_motion);
}

// The game itself goes on, so motion_view_target stays as it is, unlike at the end of a game.
void drawn_view_match_reset()
{
    motion_view_clear(joined_motion);
    prediction_reset(prediction);
}

void drawn_view_set_arrival(double frame_ms) { motion_view_arrival_ms = frame_ms; }

void drawn_view_update(double frame_ms)
{
    if (host_role.hosting)
        drawn_world_from_tables(drawn_world);
    else
        motion_view_draw(joined_motion, frame_ms, drawn_world);
    // Comes after motion_view_draw because it works on the world filled there.
    if (!host_role.hosting)
        prediction_draw(prediction, drawn_world);
    frame_trace_write(frame_ms, drawn_world);
}

int own_skeleton()
{
    if (host_role.localSlot < 0 || host_role.localSlot >= MAX_PLAYER_SLOTS || !player_slots[host_role.localSlot].inUse)
        return -1;
    const int k = player_slots[host_role.localSlot].skeleton;
    return k >= 0 && k < MAX_SKELETONS ? k : -1;
}

// The own stick as drawn: the predicted one, the owned one of a hosted world,
// or else the drawn stick nearest the own skater's hands.
static int own_stick(const DrawnWorld &drawn, int own)
{
    if (host_role.hosting)
        return owned_stick(own);
    // The predicted stick counts only when the prediction is for this skater.
    if (prediction_drawn(prediction) && prediction.liveSkeleton == own)
        return prediction.liveStick;
    int best = -1;
    // Starting at the limit means a stick at that distance or farther is not picked; of two
    // equally near, the lower index wins.
    float nearest = STICK_OWNER_DISTANCE;
    for (int b = 0; b < MAX_BODIES; b++) {
        if (!drawn.bodyInUse[b] || drawn.bodyKind[b] != BODY_STICK)
            continue;
        const float d = vec3_distance(drawn.bodies[b].position, drawn.segments[own][SEG_HAND1].position);
        if (d < nearest) {
            nearest = d;
            best = b;
        }
    }
    return best;
}

bool own_blade(const DrawnWorld &drawn, int own, Vec3 &out)
{
    // On false, out is left unwritten. The index must be below MAX_SKELETONS, as own_skeleton
    // ensures.
    if (own < 0 || !drawn.skeletonInUse[own])
        return false;
    const int s = own_stick(drawn, own);
    if (s < 0 || !drawn.bodyInUse[s])
        return false;
    Vec3 offset;
    mat3_transform(offset, stick_blade_centre, drawn.bodies[s].orientation);
    vec3_add(out, drawn.bodies[s].position, offset);
    return true;
}

bool frame_trace_open(const char *path)
{
    // A trace already open is closed first, so after a failure no trace is running.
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
    const int own = own_skeleton();
    if (own != traced_own_skeleton && own >= 0)
        std::fprintf(frame_trace_file, "%.3f own s%d\n", frame_ms, own);
    // Stored even when -1, so a skater lost and found again is named again: 3, -1, 3 writes "own
    // s3" twice.
    traced_own_skeleton = own;
    Vec3 blade;
    if (own_blade(drawn, own, blade))
        std::fprintf(frame_trace_file, "%.3f blade %.6f %.6f %.6f\n", frame_ms, blade.x, blade.y, blade.z);
    // A frame is whole on disk even when the game is stopped from outside.
    std::fflush(frame_trace_file);
}

void frame_trace_replay(double frame_ms, double tick)
{
    if (frame_trace_file != nullptr) {
        std::fprintf(frame_trace_file, "%.3f replay %.2f\n", frame_ms, tick);
        std::fflush(frame_trace_file);
    }
}
