/*
 * Records the world into a ring tick by tick and plays the stretch around a goal back through the
 * normal drawing path. goal_replay_tick is the only writer of moments: it moves the show's clock,
 * records, and starts a show when goal_pause rises. goal_replay_frame works between ticks: it
 * turns the frame clock into a playhead, overwrites drawn_world with the interpolated moment and
 * then places the camera from it. Both sides share one GoalReplay, whose count of 0 means an empty
 * ring whatever newest says.
 */
#include "client/goal_replay.h"

#include <cmath>
#include <cstdio>

#include "client/camera.h"
#include "client/drawn_view.h"
#include "client/scene.h"
#include "client/text.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"

GoalReplay goal_replay;

namespace {

// Index 0 is the oldest moment and count - 1 the newest. The ring size is added before the
// remainder because newest - count + 1 can be negative. With 153 slots, all full, and newest 2,
// index 0 gives (2 - 153 + 1 + 153) % 153 = 3, the slot written next.
const MotionSnapshot &moment_from_oldest(const GoalReplay &g, int i)
{
    return g.moments[(g.newest - g.count + 1 + i + GOAL_REPLAY_MOMENTS) % GOAL_REPLAY_MOMENTS];
}

// Recording stands still while a show holds its moments, so keeping them would leave a gap that
// later interpolation would slide across.
void end_show(GoalReplay &g)
{
    g.showing = 0;
    g.count = 0;  // the ring starts afresh after a show
}

// The show holds its moments once the ring reaches past the span's end.
bool ring_held(const GoalReplay &g)
{
    return g.showing && g.count > 0 && g.moments[g.newest].tick >= g.goalTick + GOAL_REPLAY_AFTER_TICKS;
}

void record_moment(GoalReplay &g, double frame_ms)
{
    if (g.count > 0) {
        // A negative difference means the tick count went back. Such moments would break the
        // rising order that the search in goal_replay_draw relies on.
        const int32_t ahead = tick_counter - g.moments[g.newest].tick;
        if (match_number != g.matchNumber || ahead < 0)
            g.count = 0;  // a new match, or the server's count started again
        else if (ahead < GOAL_REPLAY_EVERY_TICKS)
            return;
    }
    const MotionSnapshot *before = g.count > 0 ? &g.moments[g.newest] : nullptr;
    const int slot = g.count > 0 ? (g.newest + 1) % GOAL_REPLAY_MOMENTS : 0;
    motion_snapshot_capture(g.moments[slot], before, frame_ms);
    g.newest = slot;
    g.matchNumber = match_number;
    if (g.count < GOAL_REPLAY_MOMENTS)
        g.count += 1;
}

void begin_show(GoalReplay &g)
{
    // goal_pause counts down from GOAL_PAUSE_TICKS, so what is already gone from it dates the
    // goal. A pause first seen 10 ticks below full puts the goal 10 ticks before tick_counter.
    g.goalTick = tick_counter - (GOAL_PAUSE_TICKS - goal_pause);
    // An empty ring counts as starting at the goal itself. The show then starts at the later of
    // the oldest moment and GOAL_REPLAY_BEFORE_TICKS before the goal, so it never asks for play
    // older than the ring.
    const int32_t oldest = g.count > 0 ? moment_from_oldest(g, 0).tick : g.goalTick;
    g.fromTick = oldest > g.goalTick - GOAL_REPLAY_BEFORE_TICKS ? oldest : g.goalTick - GOAL_REPLAY_BEFORE_TICKS;
    if (g.count == 0 || g.goalTick - g.fromTick < GOAL_REPLAY_LEAST_TICKS)
        return;  // too little before the goal to show
    g.showing = 1;
    g.showTicks = 0;
    g.scorerSlot = goal_count > 0 ? goal_log[(goal_count - 1) % GOAL_LOG_CAPACITY].scorer : -1;
}

}  // namespace

void goal_replay_clear(GoalReplay &g)
{
    g.count = 0;
    g.newest = 0;
    g.matchNumber = 0;
    g.lastGoalPause = 0;
    g.showing = 0;
    g.showTicks = 0;
    g.lastTickMs = 0;
}

void goal_replay_tick(GoalReplay &g, int enabled, double frame_ms)
{
    if (!enabled) {
        goal_replay_clear(g);
        return;
    }
    if (g.showing) {
        g.showTicks += 1;
        g.lastTickMs = frame_ms;
        // A goal's log entry may come a tick or two after its pause.
        if (g.scorerSlot < 0 && goal_count > 0)
            g.scorerSlot = goal_log[(goal_count - 1) % GOAL_LOG_CAPACITY].scorer;
        // Ending the show here empties the ring before the recording step below, so this same tick
        // becomes the first moment of the new ring.
        if (goal_pause == 0 || match_number != g.matchNumber ||
            goal_replay_playhead(g, g.showTicks).phase == GOAL_REPLAY_NONE)
            end_show(g);
    }
    if (!ring_held(g))
        record_moment(g, frame_ms);
    // A goal: the pause rises. Only a pause long enough for the whole show.
    if (!g.showing && goal_pause > g.lastGoalPause && goal_pause >= GOAL_REPLAY_SHOW_TICKS) {
        begin_show(g);
        g.lastTickMs = frame_ms;
    }
    // Stored last, because the test for a goal above compares against the value of the tick
    // before.
    g.lastGoalPause = goal_pause;
}

void goal_replay_skip(GoalReplay &g)
{
    if (g.showing)
        end_show(g);
}

// The phases follow one another on the show's clock. With a full span of 290 ticks, the wait lasts
// to 60, normal speed to 350 and the slow pass to 930. At 400 the slow pass is 50 ticks old, which
// at half speed shows fromTick + 25.
GoalReplayPlayhead goal_replay_playhead(const GoalReplay &g, double show_ticks)
{
    if (!g.showing)
        return {GOAL_REPLAY_NONE, 0};
    if (show_ticks < GOAL_REPLAY_WAIT_TICKS)
        return {GOAL_REPLAY_WAITING, 0};
    const double span = (double)(g.goalTick + GOAL_REPLAY_AFTER_TICKS - g.fromTick);
    double e = show_ticks - GOAL_REPLAY_WAIT_TICKS;
    if (e < span)
        return {GOAL_REPLAY_NORMAL, g.fromTick + e};
    e -= span;
    if (e < span / GOAL_REPLAY_SLOW_SPEED)
        return {GOAL_REPLAY_SLOW, g.fromTick + e * GOAL_REPLAY_SLOW_SPEED};
    return {GOAL_REPLAY_NONE, 0};
}

double goal_replay_show_ticks(const GoalReplay &g, double frame_ms)
{
    double part = (frame_ms - g.lastTickMs) / (double)MOTION_TICK_MS;
    // Held to one tick, so a late frame waits at the next tick instead of running past it, and a
    // frame clock behind the last tick does not run the show backwards.
    part = part < 0 ? 0 : part > 1 ? 1 : part;
    return (double)g.showTicks + part;
}

bool goal_replay_draw(const GoalReplay &g, double tick, DrawnWorld &out)
{
    if (g.count == 0)
        return false;
    for (int i = 0; i + 1 < g.count; i++) {
        const MotionSnapshot &a = moment_from_oldest(g, i), &b = moment_from_oldest(g, i + 1);
        if (tick < (double)b.tick) {
            // Between moments at ticks 100 and 102, tick 101 gives 0.5. Recording keeps moments at
            // least GOAL_REPLAY_EVERY_TICKS apart, so the divisor is not zero. A tick before the
            // oldest moment is held at that moment, and one past the newest falls through to the
            // newest alone.
            const double t = (tick - (double)a.tick) / (double)(b.tick - a.tick);
            motion_snapshot_draw(a, &b, (float)(t < 0 ? 0 : t), out);
            return true;
        }
    }
    motion_snapshot_draw(g.moments[g.newest], nullptr, 0, out);
    return true;
}

GoalReplayCamera goal_replay_camera_choice(GoalReplayPhase phase, int scorer_skeleton)
{
    return phase == GOAL_REPLAY_SLOW && scorer_skeleton >= 0 ? GOAL_CAMERA_SCORER : GOAL_CAMERA_BEHIND_GOAL;
}

int goal_replay_skeleton_of(const DrawnWorld &drawn, int slot)
{
    if (slot < 0)
        return -1;
    for (int k = 0; k < NET_SKELETON_COUNT; k++)
        if (drawn.skeletonInUse[k] && drawn.skeletonSlot[k] == slot)
            return k;
    return -1;
}

int goal_replay_goal_scored(const DrawnWorld &drawn)
{
    // Body 0 is taken as the puck. Without it the middle of the rink stands in, and equal
    // distances choose goal 0.
    const float puck_z = drawn.bodyInUse[0] ? drawn.bodies[0].position.z : rink_length * 0.5f;
    const float low = goal_points[0].z, high = goal_points[MAX_GOAL_POINTS / 2].z;
    return std::fabs(puck_z - low) <= std::fabs(puck_z - high) ? 0 : 1;
}

// ---- the frame ---------------------------------------------------------------------

namespace {

// The camera at `from` looking at `at`.
void look_from(const Vec3 &from, const Vec3 &at)
{
    Vec3 d;
    vec3_sub(d, at, from);
    CameraPreset p = camera_presets[0];
    p.position = from;
    // Yaw is 0 when looking along -z, and pitch is positive when looking down.
    p.yaw = std::atan2(d.x, -d.z);
    p.pitch = std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z));
    camera_position = from;
    camera_orientation = preset_orientation(p);
    camera_fov_scale = 1.0f;
}

void place_goal_camera(GoalReplayPhase phase, const GoalReplay &g)
{
    const int scorer = goal_replay_skeleton_of(drawn_world, g.scorerSlot);
    if (goal_replay_camera_choice(phase, scorer) == GOAL_CAMERA_SCORER) {
        const DrawnPose &waist = drawn_world.segments[scorer][SEG_WAIST];
        camera_behind_skater(waist.position, waist.orientation.row[2]);
        return;
    }
    // The goal scored into, from the moment of the goal: behind its mouth and
    // above the net, looking at the puck.
    static DrawnWorld at_goal;
    // The goal is chosen at goalTick, not at the playhead, because earlier in the replay the puck
    // may be nearer the other end and the camera would jump across the rink.
    goal_replay_draw(g, (double)g.goalTick, at_goal);
    const int goal = goal_replay_goal_scored(at_goal);
    const float out = goal == 0 ? -1.0f : 1.0f;
    const Vec3 from = vec3(rink_width * 0.5f, GOAL_CAMERA_HEIGHT,
                           goal_points[goal * (MAX_GOAL_POINTS / 2)].z + out * GOAL_CAMERA_BEHIND);
    const Vec3 puck =
        drawn_world.bodyInUse[0] ? drawn_world.bodies[0].position : vec3(rink_width * 0.5f, 0.0f, rink_length * 0.5f);
    look_from(from, puck);
}

}  // namespace

GoalReplayPhase goal_replay_frame(GoalReplay &g, double frame_ms)
{
    const GoalReplayPlayhead at = goal_replay_playhead(g, goal_replay_show_ticks(g, frame_ms));
    if (at.phase != GOAL_REPLAY_NORMAL && at.phase != GOAL_REPLAY_SLOW)
        return at.phase;
    if (!goal_replay_draw(g, at.tick, drawn_world))
        return GOAL_REPLAY_NONE;
    // Must follow the drawing above: the scorer's waist and the puck are read from drawn_world,
    // which now holds the replayed moment.
    place_goal_camera(at.phase, g);
    frame_trace_replay(frame_ms, at.tick);
    return at.phase;
}

void draw_goal_replay_band(GoalReplayPhase phase)
{
    if (phase != GOAL_REPLAY_NORMAL && phase != GOAL_REPLAY_SLOW)
        return;
    // Below the score and clock, left of the map.
    draw_rect(-1, 0, 128, 820, 36, 0, 0, 0, 0, 0.6f);
    char title[32];
    std::snprintf(title, sizeof title, "Replay  %.2gx",
                  phase == GOAL_REPLAY_SLOW ? (double)GOAL_REPLAY_SLOW_SPEED : 1.0);
    draw_text(title, 24, 134, 24, TEXT_SHADOW | TEXT_LITERAL, 1, 0.85f, 0.2f, 1);
    draw_text("Any key: back to the game", 804, 140, 14, TEXT_RIGHT | TEXT_SHADOW | TEXT_LITERAL, 1, 1, 1, 0.9f);
}
