#include "client/sound_events.h"

#include <cmath>

#include "client/audio.h"
#include "client/drawn_view.h"
#include "client/scene.h"
#include "common/host_role.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"
#include "sim/rules/match.h"
#include "sim/skater/skater.h"

namespace {

// The puck: a change of velocity between two frames faster than this is a
// contact, and two contact sounds are at least this far apart in world time.
constexpr float PUCK_HIT_ACCELERATION = 120.0f;  // m/s^2: 1.2 m/s in one tick
constexpr double PUCK_SOUND_GAP_MS = 80;
constexpr float BOARDS_REACH = 0.4f;  // puck centre this near the boards: a board contact
constexpr float BOARDS_TOP = 1.1f;    // above the boards' top edge is the glass
constexpr float POST_REACH = 0.25f;   // beyond a goal bar's radius
constexpr float BLADE_REACH = 0.6f;
constexpr float NET_REACH = 0.2f;                 // around the box of a goal's frame
constexpr float FULL_HIT_ACCELERATION = 1500.0f;  // a contact this hard plays at full gain
// A blade pushes the puck over a few ticks: a stroke is heard once it ends (the
// puck no longer speeds up, or STROKE_MS after it began), by the change of the
// puck's velocity over it: a touch below the first (a dribble), a pass or
// wrist shot below the second, a slap shot above it.
constexpr double STROKE_MS = 30;
constexpr float PASS_SPEED_CHANGE = 4.0f;  // m/s
constexpr float SLAP_SPEED_CHANGE = 16.0f;
constexpr float FULL_STROKE_SPEED_CHANGE = 25.0f;

// Skaters.
constexpr float GLIDE_SPEED_START = 0.5f;  // m/s: slower is silent
constexpr float GLIDE_SPEED_FULL = 8.0f;
constexpr float GLIDE_RATE_LOW = 0.85f;        // the glide loop's rate standing still..
constexpr float GLIDE_RATE_PER_SPEED = 0.03f;  // ..rising with each m/s
constexpr float CARVE_DECELERATION = 9.0f;     // m/s^2 of change in horizontal velocity
constexpr float CARVE_SPEED_MIN = 3.0f;
constexpr float CARVE_FULL_DECELERATION = 20.0f;
constexpr double SKATER_SOUND_GAP_MS = 400;
constexpr float VELOCITY_SMOOTHING = 0.5f;  // weight of a new frame's velocity
constexpr float CHECK_DISTANCE = 0.9f;      // waists this close (horizontally): skaters meet
constexpr float CHECK_CLOSING_SPEED = 2.5f;
constexpr float CHECK_FULL_SPEED = 8.0f;
constexpr float FALLEN_HEAD_HEIGHT = 0.8f;    // a head lower than this is down..
constexpr float STANDING_HEAD_HEIGHT = 1.2f;  // ..until it rises above this again

// The crowd: its murmur's gain away from the goals and its rise near one.
constexpr float CROWD_CALM = 0.35f;
constexpr float CROWD_NEAR_GOAL_METRES = 5.0f;  // fully excited this near a goal
constexpr float CROWD_FAR_GOAL_METRES = 25.0f;  // calm beyond this
constexpr double CROWD_SETTLE_MS = 800;         // the murmur follows the play this slowly

constexpr float MS_PER_SECOND = 1000.0f;

struct SkaterTrack {
    int32_t known;
    Vec3 waist;
    Vec3 velocity;  // horizontal, smoothed
    int32_t down;
    double lastSoundMs;
};

struct SoundEvents {
    int32_t inGame;
    int32_t known;   // a frame before this one was seen
    double worldMs;  // the world time of the last frame that moved
    double nowMs;    // this frame's world time: the gaps between sounds count in it
    double frameMs;
    Vec3 puck;
    Vec3 puckVelocity;  // over the last frame, puckDt seconds long
    float puckDt;
    int32_t puckVelocityKnown;
    double lastPuckSoundMs;
    int32_t stroke;  // a blade's push is being followed
    double strokeMs;
    Vec3 strokeVelocity;  // the puck's velocity before it
    Vec3 strokeAt;
    SkaterTrack skaters[MAX_SKELETONS];
    uint32_t glide[GLIDE_LOOPS];
    uint32_t crowd;
    float crowdLevel;
    int32_t goals, period, gameOver, faceoffClock;
};

SoundEvents events;

float clamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

float horizontal_distance(const Vec3 &a, const Vec3 &b) { return std::hypot(a.x - b.x, a.z - b.z); }

// How far inside the boards (metres) a point lies, in the ice plane.
float boards_distance(const Vec3 &p)
{
    float nearest = 1e9f;
    for (int i = 0; i < rink_plane_count; i++) {
        const RinkPlane &plane = rink_planes[i];
        if (plane.normal.y != 0)
            continue;  // the ice
        Vec3 d;
        vec3_sub(d, p, plane.point);
        nearest = std::fmin(nearest, vec3_dot(d, plane.normal));
    }
    for (int i = 0; i < rink_corner_count; i++) {
        const RinkCorner &c = rink_corners[i];
        const float dx = p.x - c.centre.x, dz = p.z - c.centre.z;
        if (dx * c.quadrant.x > 0 && dz * c.quadrant.z > 0)
            nearest = std::fmin(nearest, c.radius - std::hypot(dx, dz));
    }
    return nearest;
}

float segment_distance(const Vec3 &p, const Vec3 &a, const Vec3 &b)
{
    Vec3 ab, ap;
    vec3_sub(ab, b, a);
    vec3_sub(ap, p, a);
    const float length2 = vec3_dot(ab, ab);
    const float t = length2 > 0 ? clamp01(vec3_dot(ap, ab) / length2) : 0.0f;
    Vec3 closest;
    vec3_add_scaled(closest, a, ab, t);
    return vec3_distance(p, closest);
}

bool near_goal_bar(const Vec3 &p, float slack)
{
    for (int i = 0; i < goal_bar_count; i++) {
        const GoalBar &bar = goal_bars[i];
        if (segment_distance(p, goal_points[bar.first], goal_points[bar.second]) < bar.radius + POST_REACH + slack)
            return true;
    }
    return false;
}

// Inside the box of either goal's frame (the net hangs there).
bool inside_net(const Vec3 &p)
{
    for (int g = 0; g * 8 + 7 < goal_point_count; g++) {
        Vec3 low = goal_points[g * 8], high = low;
        for (int k = 1; k < 8; k++) {
            const Vec3 &q = goal_points[g * 8 + k];
            low = Vec3{std::fmin(low.x, q.x), std::fmin(low.y, q.y), std::fmin(low.z, q.z)};
            high = Vec3{std::fmax(high.x, q.x), std::fmax(high.y, q.y), std::fmax(high.z, q.z)};
        }
        if (p.x > low.x - NET_REACH && p.x < high.x + NET_REACH && p.y < high.y + NET_REACH &&
            p.z > low.z - NET_REACH && p.z < high.z + NET_REACH)
            return true;
    }
    return false;
}

float nearest_blade(const DrawnWorld &drawn, const Vec3 &p)
{
    float nearest = 1e9f;
    for (int i = 0; i < MAX_BODIES; i++) {
        if (!drawn.bodyInUse[i] || drawn.bodyKind[i] != BODY_STICK)
            continue;
        Vec3 blade;
        mat3_transform(blade, stick_blade_centre, drawn.bodies[i].orientation);
        vec3_add(blade, blade, drawn.bodies[i].position);
        nearest = std::fmin(nearest, vec3_distance(blade, p));
    }
    return nearest;
}

void play_at(SoundId id, const Vec3 &at, float strength, const Vec3 &camera, const Mat3 &orientation)
{
    float gain, pan;
    sound_placement(at, camera, orientation, gain, pan);
    audio_play(id, gain * strength, pan);
}

// The puck's contact this frame, by where it happened. The frames see the puck
// before and after it; the contact lay up to half the way between them
// (`slack`, metres) beyond either.
void puck_contact(const DrawnWorld &drawn, const Vec3 &before, const Vec3 &now, float acceleration, float slack,
                  const Vec3 &camera, const Mat3 &orientation)
{
    const float strength = clamp01(acceleration / FULL_HIT_ACCELERATION) * 0.7f + 0.3f;
    const float boards = std::fmin(boards_distance(before), boards_distance(now));
    SoundId id;
    if (near_goal_bar(now, slack) || near_goal_bar(before, slack))
        id = SOUND_POST;
    else if (inside_net(now))
        id = SOUND_NET;
    else if (boards < BOARDS_REACH + slack)
        id = std::fmax(before.y, now.y) > BOARDS_TOP ? SOUND_GLASS : SOUND_BOARDS;
    else if (std::fmin(nearest_blade(drawn, now), nearest_blade(drawn, before)) < BLADE_REACH + slack) {
        events.stroke = 1;
        events.strokeMs = events.nowMs;
        events.strokeVelocity = events.puckVelocity;
        events.strokeAt = now;
        return;
    } else {
        return;  // the ice, or a skate: not heard over the rest
    }
    play_at(id, now, strength, camera, orientation);
    events.lastPuckSoundMs = events.nowMs;
}

// The end of a blade's stroke: its sound by how much it changed the puck's velocity.
void stroke_end(const Vec3 &velocity, const Vec3 &camera, const Mat3 &orientation)
{
    Vec3 change;
    vec3_sub(change, velocity, events.strokeVelocity);
    const float size = vec3_length(change);
    const SoundId id =
        size < PASS_SPEED_CHANGE ? SOUND_STICK_TOUCH : (size < SLAP_SPEED_CHANGE ? SOUND_STICK_PASS : SOUND_STICK_SLAP);
    play_at(id, events.strokeAt, clamp01(size / FULL_STROKE_SPEED_CHANGE) * 0.7f + 0.3f, camera, orientation);
    events.stroke = 0;
    events.lastPuckSoundMs = events.nowMs;
}

void follow_puck(const DrawnWorld &drawn, float dt, const Vec3 &camera, const Mat3 &orientation)
{
    if (!drawn.bodyInUse[0]) {
        events.puckVelocityKnown = 0;
        return;
    }
    const Vec3 now = drawn.bodies[0].position;
    const Vec3 before = events.puck;
    events.puck = now;
    // A puck held for the face-off is moved by the rules, not hit.
    if (!events.known || faceoff_clock > 0) {
        events.puckVelocityKnown = 0;
        events.stroke = 0;
        return;
    }
    Vec3 velocity;
    vec3_sub(velocity, now, before);
    // A jump no puck makes (a face-off drop, a respawn) is not motion.
    if (vec3_length(velocity) > PUCK_SPEED_LIMIT * dt + MOTION_JUMP_SLACK) {
        events.puckVelocityKnown = 0;
        return;
    }
    vec3_scale(velocity, velocity, 1.0f / dt);
    if (events.puckVelocityKnown) {
        Vec3 change;
        vec3_sub(change, velocity, events.puckVelocity);
        // The two velocities are the means over their frames: they lie half of
        // each frame apart.
        const float acceleration = vec3_length(change) / (0.5f * (dt + events.puckDt));
        const float slack = 0.5f * std::fmax(vec3_length(velocity), vec3_length(events.puckVelocity)) * dt;
        const bool pushed = acceleration > PUCK_HIT_ACCELERATION;
        if (events.stroke && (!pushed || events.nowMs - events.strokeMs >= STROKE_MS))
            stroke_end(velocity, camera, orientation);
        else if (!events.stroke && pushed && events.nowMs - events.lastPuckSoundMs >= PUCK_SOUND_GAP_MS)
            puck_contact(drawn, before, now, acceleration, slack, camera, orientation);
    }
    events.puckVelocity = velocity;
    events.puckVelocityKnown = 1;
    events.puckDt = dt;
}

void follow_skaters(const DrawnWorld &drawn, float dt, const Vec3 &camera, const Mat3 &orientation)
{
    float glide_level[MAX_SKELETONS] = {};
    for (int k = 0; k < MAX_SKELETONS; k++) {
        SkaterTrack &t = events.skaters[k];
        if (!drawn.skeletonInUse[k]) {
            t.known = 0;
            continue;
        }
        const Vec3 waist = drawn.segments[k][SEG_WAIST].position;
        const float head = drawn.segments[k][SEG_HEAD].position.y;
        if (!t.known || !events.known ||
            horizontal_distance(waist, t.waist) > SKATER_SPEED_LIMIT * dt + MOTION_JUMP_SLACK) {
            t = SkaterTrack{1, waist, Vec3{0, 0, 0}, head < FALLEN_HEAD_HEIGHT, -1e9};
            continue;
        }
        const Vec3 velocity{(waist.x - t.waist.x) / dt, 0, (waist.z - t.waist.z) / dt};
        Vec3 smoothed;
        vec3_scale(smoothed, t.velocity, 1 - VELOCITY_SMOOTHING);
        vec3_add_scaled(smoothed, smoothed, velocity, VELOCITY_SMOOTHING);
        Vec3 change;
        vec3_sub(change, smoothed, t.velocity);
        const float deceleration = vec3_length(change) / dt;
        const float speed_before = vec3_length(t.velocity);
        const bool quiet = events.nowMs - t.lastSoundMs >= SKATER_SOUND_GAP_MS;
        if (quiet && speed_before > CARVE_SPEED_MIN && deceleration > CARVE_DECELERATION) {
            play_at(SOUND_SKATE_CARVE, waist, clamp01(deceleration / CARVE_FULL_DECELERATION), camera, orientation);
            t.lastSoundMs = events.nowMs;
        }
        if (!t.down && head < FALLEN_HEAD_HEIGHT) {
            t.down = 1;
            play_at(SOUND_FALL, waist, 1, camera, orientation);
            t.lastSoundMs = events.nowMs;
        } else if (t.down && head > STANDING_HEAD_HEIGHT) {
            t.down = 0;
        }
        t.waist = waist;
        t.velocity = smoothed;
        glide_level[k] = t.down ? 0 : clamp01((vec3_length(smoothed) - GLIDE_SPEED_START) / GLIDE_SPEED_FULL);
    }
    // Skaters meeting: closing fast with their waists close.
    for (int a = 0; a < MAX_SKELETONS; a++) {
        SkaterTrack &s = events.skaters[a];
        if (!s.known || events.nowMs - s.lastSoundMs < SKATER_SOUND_GAP_MS)
            continue;
        for (int b = a + 1; b < MAX_SKELETONS; b++) {
            SkaterTrack &o = events.skaters[b];
            if (!o.known || horizontal_distance(s.waist, o.waist) > CHECK_DISTANCE)
                continue;
            Vec3 apart, relative;
            vec3_sub(apart, o.waist, s.waist);
            apart.y = 0;
            vec3_normalize(apart, apart);
            vec3_sub(relative, s.velocity, o.velocity);
            const float closing = vec3_dot(relative, apart);
            if (closing < CHECK_CLOSING_SPEED || events.nowMs - o.lastSoundMs < SKATER_SOUND_GAP_MS)
                continue;
            Vec3 middle;
            vec3_add(middle, s.waist, o.waist);
            vec3_scale(middle, middle, 0.5f);
            play_at(SOUND_BODY_CHECK, middle, clamp01(closing / CHECK_FULL_SPEED), camera, orientation);
            s.lastSoundMs = o.lastSoundMs = events.nowMs;
            break;
        }
    }
    // The glide loops go to the skaters heard loudest.
    float heard[MAX_SKELETONS];
    for (int k = 0; k < MAX_SKELETONS; k++) {
        float gain = 0, pan = 0;
        if (glide_level[k] > 0)
            sound_placement(events.skaters[k].waist, camera, orientation, gain, pan);
        heard[k] = glide_level[k] * gain;
    }
    for (int loop = 0; loop < GLIDE_LOOPS; loop++) {
        int best = -1;
        for (int k = 0; k < MAX_SKELETONS; k++)
            if (heard[k] > 0 && (best < 0 || heard[k] > heard[best]))
                best = k;
        float gain = 0, pan = 0, rate = GLIDE_RATE_LOW;
        if (best >= 0) {
            sound_placement(events.skaters[best].waist, camera, orientation, gain, pan);
            gain *= glide_level[best];
            rate += GLIDE_RATE_PER_SPEED * vec3_length(events.skaters[best].velocity);
            heard[best] = 0;
        }
        if (best >= 0 || events.glide[loop] != 0)
            events.glide[loop] = audio_loop(events.glide[loop], SOUND_SKATE_GLIDE, gain, pan, rate);
    }
}

// The crowd's murmur: calm, rising with the puck near either goal.
void follow_crowd(const DrawnWorld &drawn, double elapsed_ms)
{
    float excitement = 0;
    if (drawn.bodyInUse[0]) {
        const Vec3 &p = drawn.bodies[0].position;
        const float to_goal = std::fmin(p.z, rink_length - p.z);
        excitement = clamp01((CROWD_FAR_GOAL_METRES - to_goal) / (CROWD_FAR_GOAL_METRES - CROWD_NEAR_GOAL_METRES));
    }
    const float target = CROWD_CALM + (1 - CROWD_CALM) * excitement;
    events.crowdLevel += (target - events.crowdLevel) * clamp01((float)(elapsed_ms / CROWD_SETTLE_MS));
    events.crowd = audio_loop(events.crowd, SOUND_CROWD_BED, events.crowdLevel, 0);
}

// Goals, face-off drops, period ends.
void follow_match()
{
    const int32_t goals = score[0] + score[1];
    if (events.known) {
        if (goals > events.goals) {
            audio_play(SOUND_GOAL_HORN, 1, 0);
            audio_play(SOUND_CROWD_CHEER, 1, 0);
        }
        const bool dropped = events.faceoffClock > 0 && faceoff_clock == 0;
        const bool period_ended = (events.period > 0 && period > events.period) || (game_over && !events.gameOver);
        if (dropped || period_ended)
            audio_play(SOUND_WHISTLE, 1, 0);
    }
    events.goals = goals;
    events.period = period;
    events.gameOver = game_over;
    events.faceoffClock = faceoff_clock;
}

}  // namespace

void sound_placement(const Vec3 &at, const Vec3 &camera, const Mat3 &orientation, float &gain, float &pan)
{
    Vec3 d;
    vec3_sub(d, at, camera);
    const float distance = vec3_length(d);
    gain = distance > SOUND_FULL_GAIN_METRES ? SOUND_FULL_GAIN_METRES / distance : 1.0f;
    pan = distance > 0 ? vec3_dot(d, orientation.row[0]) / distance : 0.0f;
}

void sound_events_begin_game()
{
    events = SoundEvents{};
    events.inGame = 1;
    events.crowdLevel = CROWD_CALM;
    events.lastPuckSoundMs = -PUCK_SOUND_GAP_MS;
}

void sound_events_end_game()
{
    audio_stop_all();
    events = SoundEvents{};
}

void sound_events_frame(const DrawnWorld &drawn, double world_ms, const Vec3 &camera, const Mat3 &orientation)
{
    const double frame_ms = frame_clock_ms();
    events.nowMs = world_ms;
    const double elapsed = events.known ? frame_ms - events.frameMs : 0;
    events.frameMs = frame_ms;
    follow_match();
    follow_crowd(drawn, elapsed);
    const double dt_ms = world_ms - events.worldMs;
    if (events.known && dt_ms <= 0)
        return;  // the world has not moved since the last frame
    const float dt = (float)dt_ms / MS_PER_SECOND;
    follow_puck(drawn, dt, camera, orientation);
    follow_skaters(drawn, dt, camera, orientation);
    events.worldMs = world_ms;
    events.known = 1;
}

void sound_events_drawn_frame()
{
    if (!events.inGame)
        return;
    const double world_ms =
        host_role.hosting || !joined_motion.rendering ? (double)tick_counter * MOTION_TICK_MS : joined_motion.renderMs;
    sound_events_frame(drawn_world, world_ms, camera_position, camera_orientation);
}
