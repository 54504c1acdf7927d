// What a joined client draws: its last few received snapshots' poses (every
// segment of every skeleton that travels, every body) with their server ticks,
// and the frame's view interpolated between them at a render time that trails
// the newest snapshot by an adaptive delay.
//
// Only drawing reads the view; the world tables keep the received state for
// everything else (events, HUD numbers, local control, the nets, the
// acknowledgements). A hosted game draws its world tables as they are.
//
// The render time runs on the frame clock (milliseconds, any origin) mapped to
// server time (tick * 10 ms) through the quickest of the last few arrivals,
// minus a delay of about one observed snapshot interval plus the arrival
// jitter. It advances with the frame clock and is steered towards that target
// (closing the distance in about MOTION_STEER_TIME_MS, by at most a quarter of
// each frame's length), so it never stands still or jumps and follows a server
// that ticks slower than real time; only a large disagreement (a new match, a
// stall) sets it afresh.
//
// Between two snapshots positions are interpolated linearly and orientations
// through their quaternions (normalised lerp along the shorter arc). Past the
// newest snapshot positions go on with the velocity of the last two snapshots
// for at most the render delay (MOTION_EXTRAPOLATE_MS when that is shorter),
// then hold: the delay is about one snapshot interval, so a skater keeps
// moving across one lost snapshot instead of standing still until the next. An object whose motion between
// two snapshots could not have happened (a skater appearing or leaving or
// changing sides, a respawn, a face-off drop, anything faster than it can
// move) is drawn where the earlier snapshot has it until the later one's tick,
// then where the later one has it: one jump, never a slide.
//
// Fixed tables only; nothing is allocated.
#pragma once

#include <cstdint>

#include "net/messages.h"
#include "sim/physics/world.h"

constexpr int MOTION_SNAPSHOTS = 8;              // received snapshots kept
constexpr float MOTION_TICK_MS = 10.0f;          // server time of one tick
constexpr float MOTION_EXTRAPOLATE_MS = 100.0f;  // extrapolation past the newest snapshot allowed at any delay
constexpr float MOTION_DELAY_MIN_MS = 10.0f;
constexpr float MOTION_DELAY_MAX_MS = 500.0f;
constexpr float MOTION_RESYNC_MS = 250.0f;       // render time further off its target is set afresh
constexpr float MOTION_STEER_SHARE = 0.25f;      // most a frame's render step differs from its length
constexpr float MOTION_STEER_TIME_MS = 200.0f;   // the render time closes its distance to the target in about this
constexpr float MOTION_AVERAGE_WEIGHT = 0.125f;  // weight of a new sample in the running averages
constexpr int MOTION_OFFSET_WINDOW = 3;          // the clock offset is the quickest of this many arrivals
constexpr float MOTION_JITTER_FACTOR = 2.0f;     // delay = interval + factor * jitter
// Fastest motions that are still motion (metres a second), and the slack every
// snapshot pair gets on top (metres).
constexpr float SKATER_SPEED_LIMIT = 12.0f;
constexpr float STICK_SPEED_LIMIT = 30.0f;
constexpr float PUCK_SPEED_LIMIT = 60.0f;
constexpr float MOTION_JUMP_SLACK = 0.5f;
constexpr float STICK_OWNER_DISTANCE = 2.5f;  // a stick belongs to the nearest skater within this

struct Quat {
    float w, x, y, z;
};

struct MotionPose {
    Vec3 position;
    Quat rotation;
};

// One received snapshot as drawing needs it. `joined` marks an object whose
// motion from the snapshot before is continuous (it may be interpolated).
struct MotionSnapshot {
    int32_t tick;
    int32_t faceoffClock;
    double arrivalMs;
    int32_t skeletonInUse[NET_SKELETON_COUNT];
    int32_t skeletonTeam[NET_SKELETON_COUNT];
    int32_t skeletonSlot[NET_SKELETON_COUNT];
    uint8_t skeletonJoined[NET_SKELETON_COUNT];
    MotionPose segments[NET_SKELETON_COUNT][SEGMENTS_PER_SKELETON];
    int32_t bodyInUse[MAX_BODIES];
    int32_t bodyKind[MAX_BODIES];
    uint8_t bodyJoined[MAX_BODIES];
    MotionPose bodies[MAX_BODIES];
};

struct DrawnPose {
    Vec3 position;
    Mat3 orientation;
};

// Everything a frame draws of the moving world.
struct DrawnWorld {
    int32_t skeletonInUse[MAX_SKELETONS];
    int32_t skeletonTeam[MAX_SKELETONS];
    int32_t skeletonSlot[MAX_SKELETONS];
    DrawnPose segments[MAX_SKELETONS][SEGMENTS_PER_SKELETON];
    int32_t bodyInUse[MAX_BODIES];
    int32_t bodyKind[MAX_BODIES];
    DrawnPose bodies[MAX_BODIES];
};

struct MotionView {
    MotionSnapshot snapshots[MOTION_SNAPSHOTS];  // a ring; `newest` is the last written
    int32_t count;
    int32_t newest;
    int32_t matchNumber;
    double offsetMs;     // frame clock minus server time of the quickest recent arrival
    float intervalMs;    // running average of the server time between snapshots
    float jitterMs;      // running average of how much later than the quickest they arrive
    float delayMs;       // the render time's distance behind the newest snapshot it aims at
    int32_t rendering;   // renderMs holds a render time
    double renderMs;     // server time drawn by the last frame
    double lastFrameMs;  // frame clock of the last frame
};

// The view the game program's joined client keeps, and the frame clock at
// which the snapshots now being received arrived. motion_view_note_snapshot
// (called by the client side after every applied snapshot) records into it
// while it is set; programs without a view leave it null.
extern MotionView *motion_view_target;
extern double motion_view_arrival_ms;

// Forgets every snapshot and the clock estimates.
void motion_view_clear(MotionView &v);
// Records the world tables as the client side has just applied a snapshot
// (skeletons 0..NET_SKELETON_COUNT-1, bodies, tick_counter, faceoff_clock,
// match_number), arrived at the given frame clock. A snapshot of another match,
// of an earlier tick (the server restarted its count) or of a tick more than
// MOTION_TICK_JUMP_MOST ahead starts afresh, so the ticks held never lie
// further apart than that and their differences never overflow.
constexpr int64_t MOTION_TICK_JUMP_MOST = 1000;
void motion_view_record(MotionView &v, double arrivalMs);
// One snapshot of the world tables as drawing needs it, its continuity from
// `before` (null: none) marked; motion_view_record keeps these.
void motion_snapshot_capture(MotionSnapshot &s, const MotionSnapshot *before, double arrivalMs);
// The drawn world at `t` (0 to 1) of the way from a to b (b, when not null,
// continuing a where it is marked joined); objects that jump are held at a.
void motion_snapshot_draw(const MotionSnapshot &a, const MotionSnapshot *b, float t, DrawnWorld &out);
// Records into motion_view_target, when set.
void motion_view_note_snapshot();
// One frame: advances the render time to the frame clock and fills `out` with
// the interpolated view. Without any snapshot it draws the world tables.
void motion_view_draw(MotionView &v, double frameMs, DrawnWorld &out);
// The render time of the last frame, in server ticks.
double motion_view_render_tick(const MotionView &v);

// A hosted game's frame: the world tables as they are.
void drawn_world_from_tables(DrawnWorld &out);

// Rotation of an orthonormal frame (rows as Mat3 keeps them) and back.
Quat quat_from_frame(const Mat3 &m);
void frame_from_quat(Mat3 &out, const Quat &q);
// Normalised lerp along the shorter arc.
Quat quat_nlerp(const Quat &a, const Quat &b, float t);
