// The AI's shared geometry, skating and stick swing (see sim/ai/ai_play.h).
#include "sim/ai/ai_play.h"

#include <algorithm>
#include <cmath>

#include "sim/physics/rink.h"
#include "sim/skater/skater.h"

namespace ai_play {

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float wrap(float a)
{
    if (!std::isfinite(a))
        return a;  // no turn brings an infinity into range
    while (a > PI)
        a -= 2.0f * PI;
    while (a < -PI)
        a += 2.0f * PI;
    return a;
}

Vec3 flat(const Vec3 &v) { return vec3(v.x, 0.0f, v.z); }

Vec3 flat_unit(const Vec3 &v)
{
    Vec3 f = flat(v);
    float l = vec3_length(f);
    if (l < 1e-6f)
        return vec3(0, 0, -1);
    vec3_scale(f, f, 1.0f / l);
    return f;
}

float flat_distance(const Vec3 &a, const Vec3 &b)
{
    Vec3 d;
    vec3_sub(d, a, b);
    return vec3_length(flat(d));
}

View view_of(int k)
{
    const Segment &w = skeletons[k].segments[SEG_WAIST];
    View v;
    v.pos = flat(w.position);
    v.vel = flat(w.velocity);
    Vec3 back = w.orientation.row[2];
    vec3_negate(back, back);
    v.facing = flat_unit(back);
    v.right = flat_unit(w.orientation.row[0]);
    v.up = w.orientation.row[1].y;
    v.side = w.orientation.row[0].y;
    v.spin = w.angularVelocity.y;  // a right turn spins the waist about +y
    vec3_add_scaled(v.pivot, v.pos, v.facing, PIVOT_AHEAD);
    vec3_add_scaled(v.pivot, v.pivot, v.right, PIVOT_SIDE);
    return v;
}

// Angle of a point from `from` relative to the facing: positive to the right.
float bearing(const View &v, const Vec3 &from, const Vec3 &to)
{
    Vec3 d;
    vec3_sub(d, to, from);
    return std::atan2(vec3_dot(d, v.right), vec3_dot(d, v.facing));
}

float bearing_of_direction(const View &v, const Vec3 &dir)
{
    return std::atan2(vec3_dot(dir, v.right), vec3_dot(dir, v.facing));
}

float turn_toward(const View &v, float b) { return clampf(b * TURN_GAIN - v.spin * TURN_DAMPING, -1.0f, 1.0f); }

// Facing the boards from close by: back off them while turning.
bool facing_boards(const View &v)
{
    RinkContact hit;
    Vec3 at = v.pos;
    at.y = BOARDS_TEST_HEIGHT;
    return rink_sphere_contact(at, BOARDS_NEAR, hit) && vec3_dot(hit.normal, v.facing) < -BOARDS_FACING;
}

Vec3 inside_rink(const Vec3 &p)
{
    return vec3(clampf(p.x, BOARDS_NEAR, rink_width - BOARDS_NEAR), 0.0f,
                clampf(p.z, BOARDS_NEAR, rink_length - BOARDS_NEAR));
}

// Skates to a point, arriving with little speed when `arrive` is set.
// A person's skater standing in the way: skaters that are not computer players
// do not keep out of the way of one, so it goes round them, aiming
// PERSON_PASS_WIDE to the side of one that lies within PERSON_PATH_WIDTH of
// the straight way, nearer than the target and within PERSON_LOOK_AHEAD.
constexpr float PERSON_LOOK_AHEAD = 5.0f;
constexpr float PERSON_PATH_WIDTH = 1.6f;
constexpr float PERSON_PASS_WIDE = 2.4f;

Vec3 around_people(const View &v, const Vec3 &to)
{
    Vec3 way;
    vec3_sub(way, to, v.pos);
    way = flat(way);
    const float length = vec3_length(way);
    if (length < 0.01f)
        return to;
    vec3_scale(way, way, 1.0f / length);
    const Vec3 across = vec3(-way.z, 0.0f, way.x);
    for (int k = 0; k < MAX_SKELETONS; k++) {
        if (!skeletons[k].inUse || !person_skater(k))
            continue;
        Vec3 rel;
        vec3_sub(rel, flat(skeletons[k].segments[SEG_WAIST].position), v.pos);
        const float along = vec3_dot(rel, way), aside = vec3_dot(rel, across);
        if (along <= 0.0f || along > PERSON_LOOK_AHEAD || along >= length || std::fabs(aside) > PERSON_PATH_WIDTH)
            continue;
        Vec3 round = flat(skeletons[k].segments[SEG_WAIST].position);
        vec3_add_scaled(round, round, across, aside > 0.0f ? -PERSON_PASS_WIDE : PERSON_PASS_WIDE);
        return round;
    }
    return to;
}

void skate_to(const View &v, const Vec3 &to, bool arrive, Command &c)
{
    const Vec3 target = inside_rink(around_people(v, to));
    float b = bearing(v, v.pos, target);
    float d = flat_distance(v.pos, target);
    c.turn = turn_toward(v, b);
    float along = vec3_dot(v.vel, v.facing);
    const float top = TOP_SPEED * level_now().skating;
    float want = top;
    if (arrive)
        want = std::fmin(top, std::sqrt(2.0f * BRAKING * d));
    // slow enough that the turning circle reaches the target
    const float sine = std::sin(std::fmin(std::fabs(b), HALF_PI));
    if (sine > 0.05f)
        want = std::fmin(want, TURN_SPEED * d / (2.0f * sine));
    if (std::fabs(b) > TURN_ONLY_BEARING)
        want = std::fmin(want, top * 0.2f);
    if (std::fabs(b) > BOARDS_TURN_BEARING && facing_boards(v))
        c.forward = -1.0f;
    else if (along < want)
        c.forward = 1.0f;
    else if (along > want + SPEED_SLACK)
        c.forward = -1.0f;
    else
        c.forward = 0.0f;
}

bool puck_exists() { return bodies[0].inUse && bodies[0].kind == BODY_PUCK; }

Vec3 puck_position() { return flat(bodies[0].position); }

Vec3 centre_ice() { return vec3(rink_width * 0.5f, 0.0f, rink_length * 0.5f); }

// The mouth of goal g at ice level, and the unit direction out of it.
Vec3 goal_mouth(int g) { return vec3(rink_width * 0.5f, 0.0f, goal_points[8 * g].z); }

float goal_out(int g) { return g == 0 ? 1.0f : -1.0f; }

// Red (team 0) scores into goal 0, Blue into goal 1.
int attack_goal(int team) { return team == 0 ? 0 : 1; }

int own_goal(int team) { return 1 - attack_goal(team); }

bool on_team(int slot, int team)
{
    const PlayerSlot &p = player_slots[slot];
    return p.inUse && p.team == team && p.skeleton >= 0 && p.skeleton < MAX_SKELETONS && skeletons[p.skeleton].inUse;
}

bool person_skater(int skeleton)
{
    const int slot = skeletons[skeleton].slot;
    return slot >= 0 && slot < MAX_PLAYER_SLOTS && !ai_players[slot].active;
}

// The team holding the puck: its skater nearest the puck, within reach; -1 none.
int team_with_puck(const Vec3 &puck)
{
    float best = POSSESSION_REACH;
    int team = -1;
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        if (!on_team(i, 0) && !on_team(i, 1))
            continue;
        float d = flat_distance(flat(skeletons[player_slots[i].skeleton].segments[SEG_WAIST].position), puck);
        if (d < best) {
            best = d;
            team = player_slots[i].team;
        }
    }
    return team;
}

int goalie_of_team(int team)
{
    int members = 0, first_ai = -1;
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        if (!player_slots[i].inUse || player_slots[i].team != team)
            continue;
        members++;
        if (first_ai == -1 && ai_players[i].active)
            first_ai = i;
    }
    return members >= 3 ? first_ai : -1;
}

bool blade_of(int slot, Vec3 &out)
{
    for (const Body &b : bodies) {
        if (!b.inUse || b.kind != BODY_STICK || b.ownerSlot != slot)
            continue;
        mat3_transform(out, stick_blade_centre, b.orientation);
        vec3_add(out, out, b.position);
        out = flat(out);
        return true;
    }
    return false;
}

void stick_toward(const View &v, const Vec3 &puck, Command &c)
{
    c.stickYaw = clampf(bearing(v, v.pivot, puck) * STICK_YAW_GAIN, -STICK_YAW_MOST, STICK_YAW_MOST);
    c.stickPitch = BLADE_DOWN;
}

// Where a forehand sweep (from the stick side to the right) sends a puck
// lying `p` radians right of straight ahead of the pivot: further round than
// the puck lies, the more so the further right it lies (measured on a
// standing skater).
float sweep_launch(float p) { return SWEEP_LAUNCH_BASE + SWEEP_LAUNCH_GROWTH * p; }

// Starts a swing when a forehand sweep sends the puck toward `target`.
bool try_swing(AiPlayer &ai, const View &v, const Vec3 &puck, const Vec3 &target)
{
    float p = bearing(v, v.pivot, puck);
    const float reach = flat_distance(v.pivot, puck);
    if (p < SWEEP_PUCK_LEFTMOST || p > SWEEP_PUCK_RIGHTMOST || reach < SWEEP_REACH_NEAREST ||
        reach > SWEEP_REACH_FURTHEST)
        return false;
    Vec3 d;
    vec3_sub(d, target, puck);
    float t = bearing_of_direction(v, flat_unit(d));
    if (std::fabs(wrap(sweep_launch(p) - t)) >= SHOT_TOLERANCE)
        return false;
    ai.swingSide = -1.0f;
    ai.stickPhase = AI_STICK_WINDUP;
    ai.phaseTicks = 0;
    return true;
}

// Launch directions of a slap shot (radians right of the facing, at 8 m/s
// or more) by the skater's speed along its facing and where the puck lies
// off the pivot when the swing starts: tables at 0, 2 and 4 m/s; in each,
// columns by bearing from 0.3 rad in steps of 0.1, rows by distance from
// 0.8 m in steps of 0.1. Measured with the stick held drawn back to the right
// and then swung hard to the left; NO_SLAP: the puck leaves slower. The
// faster the skater the further right the puck goes: standing, 0.2 to 0.3 rad
// further left than at 4 m/s.
constexpr float NO_SLAP = NO_SLAP_LAUNCH;
constexpr int SLAP_SPEEDS = 3;
constexpr int SLAP_BEARINGS = 11;
constexpr int SLAP_REACHES = 8;
constexpr float SLAP_SPEED_STEP = 0.02f;  // m per tick between tables
constexpr float SLAP_BEARING_FIRST = 0.3f;
constexpr float SLAP_REACH_FIRST = 0.8f;
constexpr float SLAP_STEP = 0.1f;
constexpr float slap_launches[SLAP_SPEEDS][SLAP_REACHES][SLAP_BEARINGS] = {
    {
        // 0 m/s
        {-1.11f, -1.06f, -0.96f, -0.89f, -0.83f, -0.82f, -0.76f, -0.73f, -0.70f, -0.75f, -0.77f},
        {-1.13f, -1.05f, -1.04f, -0.93f, -0.88f, -0.80f, -0.74f, -0.70f, -0.65f, -0.60f, -0.61f},
        {NO_SLAP, -1.09f, -1.02f, -0.93f, -0.86f, -0.78f, -0.68f, -0.64f, -0.60f, -0.55f, -0.54f},
        {NO_SLAP, -1.13f, -1.02f, -0.92f, -0.82f, -0.74f, -0.66f, -0.60f, -0.55f, -0.50f, -0.47f},
        {NO_SLAP, NO_SLAP, NO_SLAP, -0.88f, -0.69f, -0.64f, -0.61f, -0.54f, -0.49f, -0.43f, -0.39f},
        {NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP},
        {NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP},
        {NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP},
    },
    {
        // 2 m/s
        {NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, -1.19f, -1.26f},
        {NO_SLAP, NO_SLAP, NO_SLAP, -1.11f, -1.01f, -0.74f, -0.65f, -0.62f, -0.59f, -0.56f, -0.54f},
        {NO_SLAP, -0.99f, -0.83f, -0.77f, -0.71f, -0.68f, -0.63f, -0.58f, -0.54f, -0.49f, -0.51f},
        {-1.01f, -0.92f, -0.87f, -0.78f, -0.71f, -0.63f, -0.57f, -0.53f, -0.48f, -0.42f, -0.44f},
        {-1.01f, -1.00f, -0.92f, -0.79f, -0.67f, -0.59f, -0.55f, -0.48f, -0.42f, -0.35f, -0.36f},
        {-1.05f, -0.99f, -0.87f, -0.76f, -0.65f, -0.56f, -0.51f, -0.41f, -0.35f, -0.32f, -0.26f},
        {-1.07f, -0.95f, -0.83f, -0.72f, -0.59f, -0.36f, -0.35f, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP},
        {-1.05f, -0.89f, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP},
    },
    {
        // 4 m/s
        {NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP},
        {NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, -0.74f, -0.53f, -0.48f, -0.49f},
        {NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP, -0.77f, -0.70f, -0.55f, -0.52f, -0.47f, -0.44f, -0.42f},
        {NO_SLAP, NO_SLAP, NO_SLAP, -0.72f, -0.61f, -0.58f, -0.53f, -0.45f, -0.40f, -0.39f, -0.37f},
        {NO_SLAP, -1.13f, -0.72f, -0.65f, -0.59f, -0.53f, -0.46f, -0.40f, -0.34f, -0.32f, -0.30f},
        {-1.01f, -0.76f, -0.71f, -0.64f, -0.55f, -0.49f, -0.42f, -0.34f, -0.29f, -0.26f, -0.20f},
        {-0.89f, -0.87f, -0.72f, -0.62f, -0.53f, -0.44f, -0.35f, -0.31f, -0.20f, NO_SLAP, NO_SLAP},
        {-0.91f, -0.85f, -0.72f, -0.59f, -0.49f, -0.39f, -0.25f, NO_SLAP, NO_SLAP, NO_SLAP, NO_SLAP},
    },
};

// Between two speeds' tables the launch is interpolated when both launch,
// else the nearer speed's holds.
float slap_launch(float p, float reach, float speed)
{
    // Rounded and range-checked as floats: a huge or non-finite value never
    // becomes an index.
    const float col_at = std::round((p - SLAP_BEARING_FIRST) / SLAP_STEP);
    const float row_at = std::round((reach - SLAP_REACH_FIRST) / SLAP_STEP);
    if (!(col_at >= 0.0f && col_at < SLAP_BEARINGS && row_at >= 0.0f && row_at < SLAP_REACHES) || !std::isfinite(speed))
        return NO_SLAP;
    const int col = static_cast<int>(col_at), row = static_cast<int>(row_at);
    const float at = clampf(speed / SLAP_SPEED_STEP, 0.0f, SLAP_SPEEDS - 1.0f);
    const int slower = std::min(static_cast<int>(at), SLAP_SPEEDS - 2);
    const float f = at - slower;
    const float a = slap_launches[slower][row][col], b = slap_launches[slower + 1][row][col];
    if (a == NO_SLAP || b == NO_SLAP)
        return f < 0.5f ? a : b;
    return a + (b - a) * f;
}

bool slap_spot(const Vec3 &puck, const Vec3 &target, Vec3 &spot, Vec3 &dir)
{
    Vec3 g;
    vec3_sub(g, target, puck);
    g = flat_unit(g);
    const float c = std::cos(SLAP_FACING), s = std::sin(SLAP_FACING);
    dir = vec3(c * g.x + s * g.z, 0.0f, c * g.z - s * g.x);  // the shot's line turned
    const Vec3 right = vec3(-dir.z, 0.0f, dir.x);
    Vec3 pivot;
    vec3_add_scaled(pivot, puck, dir, -SLAP_PUCK_REACH * std::cos(SLAP_PUCK_BEARING));
    vec3_add_scaled(pivot, pivot, right, -SLAP_PUCK_REACH * std::sin(SLAP_PUCK_BEARING));
    vec3_add_scaled(spot, pivot, dir, -PIVOT_AHEAD);
    vec3_add_scaled(spot, spot, right, -PIVOT_SIDE);
    return flat_distance(spot, inside_rink(spot)) < ROOM_BEHIND;
}

bool try_slap(AiPlayer &ai, const View &v, float yaw, const Vec3 &puck, const Vec3 &target)
{
    if (yaw < SLAP_WOUND)
        return false;
    const float launch =
        slap_launch(bearing(v, v.pivot, puck), flat_distance(v.pivot, puck), vec3_dot(v.vel, v.facing));
    Vec3 d;
    vec3_sub(d, target, puck);
    if (launch == NO_SLAP || std::fabs(wrap(launch - bearing_of_direction(v, flat_unit(d)))) >= SLAP_TOLERANCE)
        return false;
    ai.swingSide = 1.0f;
    ai.stickPhase = AI_STICK_SWING;
    ai.phaseTicks = 0;
    return true;
}

// The stick during a swing; false once it is over.
bool swing_stick(AiPlayer &ai, Command &c)
{
    ai.phaseTicks++;
    if (ai.stickPhase == AI_STICK_WINDUP) {
        c.stickYaw = ai.swingSide * STICK_YAW_MOST;
        c.stickPitch = BLADE_DOWN;
        if (ai.phaseTicks >= WINDUP_TICKS) {
            ai.stickPhase = AI_STICK_SWING;
            ai.phaseTicks = 0;
        }
        return true;
    }
    if (ai.stickPhase == AI_STICK_SWING) {
        c.stickYaw = -ai.swingSide * STICK_YAW_MOST;
        c.stickPitch = BLADE_SWEEP;
        if (ai.phaseTicks >= SWING_TICKS) {
            ai.stickPhase = AI_STICK_CARRY;
            ai.phaseTicks = 0;
        }
        return true;
    }
    return false;
}

// Stands still: brakes whatever speed it has, no turn.
void stand(const View &v, Command &c)
{
    const float along = vec3_dot(v.vel, v.facing);
    c.turn = 0.0f;
    c.forward = along > STAND_SPEED ? -1.0f : (along < -STAND_SPEED ? 1.0f : 0.0f);
}

// Skates onto the line through `spot` along `dir` and along it through the
// spot: the aim slides from behind the spot onto it as the skater comes onto
// the line, so it curves in behind instead of circling; from in front it
// rounds the spot first, on the side it is on.
void approach(const View &v, const Vec3 &spot, const Vec3 &dir, bool arrive, Command &c)
{
    const Vec3 across = vec3(-dir.z, 0.0f, dir.x);  // right of the line
    Vec3 me;
    vec3_sub(me, v.pos, spot);
    const float back = -vec3_dot(me, dir);     // how far behind the spot
    const float aside = vec3_dot(me, across);  // how far beside the line
    Vec3 behind;
    vec3_add_scaled(behind, spot, dir, -BEHIND_PUCK);
    const bool room_behind = flat_distance(behind, inside_rink(behind)) < ROOM_BEHIND;
    const float lead = PUSH_LEAD * std::fabs(aside);
    Vec3 target;
    if (!room_behind || back > lead - PUSH_SLACK) {
        if (arrive && flat_distance(v.pos, spot) < ARRIVE_RADIUS) {
            // there: stop and turn to face along the line
            stand(v, c);
            c.turn = turn_toward(v, bearing_of_direction(v, dir));
            return;
        }
        if (arrive && room_behind && std::fabs(aside) < ARRIVE_ASIDE) {
            skate_to(v, spot, true, c);
            return;
        }
        vec3_add_scaled(target, spot, dir, room_behind ? PUSH_THROUGH - lead : PUSH_THROUGH);
        skate_to(v, target, false, c);
        // near the spot and not lined up: slow, so as not to run past it
        if (flat_distance(v.pos, spot) < LINE_UP_NEAR && std::fabs(bearing(v, v.pos, target)) > LINE_UP_BEARING &&
            vec3_dot(v.vel, v.facing) > LINE_UP_SPEED)
            c.forward = -1.0f;
        return;
    }
    vec3_add_scaled(target, spot, dir, -BEHIND_PUCK);
    if (back < BEHIND_PUCK)
        vec3_add_scaled(target, target, across, aside < 0.0f ? -ROUND_WIDTH : ROUND_WIDTH);
    skate_to(v, target, false, c);
}

}  // namespace ai_play
