#include "sim/ai.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/math_constants.h"
#include "sim/event_log.h"
#include "sim/match.h"
#include "sim/rink.h"
#include "sim/skater.h"
#include "sim/teams.h"

AiPlayer ai_players[MAX_PLAYER_SLOTS];
int32_t ai_bots_wanted = -1;

namespace {


// ---- skating ----------------------------------------------------------------
constexpr float TOP_SPEED = 0.05f;          // metres per tick, the skating speed
constexpr float BRAKING = 0.0004f;          // speed lost per tick when reversing, with room to spare
constexpr float SPEED_SLACK = 0.006f;       // over the wanted speed by this much: brake
constexpr float TURN_GAIN = 2.5f;           // turn per radian of heading error
constexpr float TURN_DAMPING = 40.0f;       // turn taken off per radian per tick of spin
constexpr float TURN_SPEED = 0.011f;        // radians per tick a skater turns at, skating
constexpr float TURN_ONLY_BEARING = 1.4f;   // a target further round than this: turn before skating
constexpr float BOARDS_NEAR = 1.2f;         // a skater this near the boards
constexpr float BOARDS_TEST_HEIGHT = 1.5f;  // (tested above the ice)
constexpr float BOARDS_FACING = 0.3f;       // and facing them
constexpr float BOARDS_TURN_BEARING = 0.6f; // with its target further round backs off
constexpr float DOWN_UP_AXIS = 0.75f;       // the waist's up axis below this: off its feet
constexpr float ROLL_UP_AXIS = 0.5f;        // and below this, lying: it rolls to get up
constexpr int32_t ROLL_PHASES = 4;          // turn right, left; with a push forward, back
constexpr int32_t ROLL_TICKS = 250;         // down: the turn that rolls it over changes side this often
constexpr float SPAWN_CLEAR = 1.6f;         // joins when no skater is this near its spawn point

// ---- stick ------------------------------------------------------------------
constexpr float PIVOT_AHEAD = 0.375f;       // where the stick swings from, ahead of the waist
constexpr float PIVOT_SIDE = -0.375f;       // and to its side (the stick side is to the left)
constexpr float STICK_YAW_GAIN = 1.0f;
constexpr float STICK_YAW_MOST = 1.5f;
constexpr float BLADE_DOWN = 0.0f;           // carried low; lower, it drags on the ice and stops turns
constexpr float BLADE_SWEEP = STICK_PITCH_MAX;  // swept along the ice
constexpr int32_t WINDUP_TICKS = 10;        // the stick is drawn back before already
constexpr int32_t SWING_TICKS = 30;

// ---- puck play ----------------------------------------------------------------
constexpr float SHOT_RANGE = 26.0f;         // shots from this near the goal mouth
constexpr float SHOT_TOLERANCE = 0.45f;     // launch direction this near the target's bearing
constexpr float BEHIND_PUCK = 2.0f;         // rounds the puck to this far behind it
constexpr float ROUND_WIDTH = 1.8f;         // passing it this far to the side
constexpr float PUSH_LEAD = 1.5f;           // aims this far behind the puck per metre off its line
constexpr float PUSH_SLACK = 0.5f;          // behind that point, less this, it comes onto the line
constexpr float PUSH_THROUGH = 1.0f;        // aiming this far beyond it
constexpr float BLADE_AHEAD = 1.35f;        // the blade runs this far ahead of the waist
constexpr float SWEEP_LAUNCH_BASE = 0.6f;   // a swept puck leaves this much further round than it lay
constexpr float SWEEP_LAUNCH_GROWTH = 0.9f; // and this much more per radian it lay to the right
constexpr float SWEEP_PUCK_LEFTMOST = -0.4f;   // sweeps only at a puck in this range of bearings
constexpr float SWEEP_PUCK_RIGHTMOST = 1.0f;
constexpr float SWEEP_REACH_NEAREST = 0.5f;    // and of distances from the pivot
constexpr float SWEEP_REACH_FURTHEST = 1.6f; 
constexpr float SHOT_PUCK_BEARING = 0.6f;   // the shooting place puts the puck this far right
constexpr float DRAW_BACK_NEAR = 4.0f;      // this near the shooting place the stick is drawn back
constexpr float SHOT_PLACE_AHEAD = 1.1f;    // the puck this far ahead of the pivot for a shot
constexpr float SWING_REACH = 1.6f;         // swings at a puck this near the pivot
constexpr float SWING_PUCK_SLOW = 0.03f;    // moving slower than this (m per tick)
constexpr float ARRIVE_ASIDE = 0.5f;        // this near the line: stop at the spot
constexpr float ARRIVE_RADIUS = 0.7f;       // this near it: stand and turn along the line
constexpr float STAND_SPEED = 0.003f;
constexpr float ROOM_BEHIND = 0.3f;         // the boards this near the point behind: push from anywhere
constexpr float LINE_UP_NEAR = 4.0f;        // this near the puck
constexpr float LINE_UP_BEARING = 0.3f;     // and this far off its line
constexpr float LINE_UP_SPEED = 0.02f;      // it skates at most this fast
constexpr float AIM_ASIDE = 0.75f;          // shots aim this far from the goal's middle, away from its goalie
constexpr float PASS_FROM = 22.0f;          // passes only from this far from the goal
constexpr float PASS_GAIN = 8.0f;           // to a team-mate at least this much nearer it
constexpr float PASS_LONGEST = 25.0f;
constexpr float PASS_LEAD_TICKS = 40.0f;

// ---- goalie -------------------------------------------------------------------
constexpr float CREASE_DEPTH = 1.5f;        // out from the goal line
constexpr float CREASE_SHIFT = 0.15f;       // of the puck's offset across the rink
constexpr float CREASE_SHIFT_MOST = 1.0f;
constexpr float CREASE_RETURN = 1.6f;       // further than this from its spot: skate back
constexpr float DEPTH_SLACK = 0.25f;
constexpr float CLEAR_REACH = 1.8f;         // clears a puck this near the pivot
constexpr float CLEAR_SLOW = 0.04f;         // and slower than this (m per tick)

// ---- formation ----------------------------------------------------------------
// Places of the skaters that do not chase, by rank on the team: across the
// rink from its centre (the first one on the far side of the puck) and back
// from the puck toward the own goal; deeper when the other team has the puck.
constexpr int FORMATION_PLACES = 4;
constexpr float formation_across[FORMATION_PLACES] = {7.0f, 0.0f, -5.0f, 5.0f};
constexpr float formation_back[FORMATION_PLACES] = {-2.0f, 7.0f, 13.0f, 13.0f};
constexpr float DEFEND_BACK = 6.0f;
constexpr float FORMATION_MARGIN = 3.0f;    // from the boards across
constexpr float FORMATION_END = 6.0f;       // from the ends
constexpr float FACEOFF_BACK = 1.3f;        // the chaser's spot on its side of the drop
constexpr float POSSESSION_REACH = 2.0f;    // a skater this near the puck has it

constexpr int NAME_NUMBER_LIMIT = 1000;

// What the AI sees of one skater: positions on the ice, flattened.
struct View {
    Vec3 pos;       // waist
    Vec3 vel;
    Vec3 facing;    // horizontal unit
    Vec3 right;     // horizontal unit
    Vec3 pivot;     // where the stick swings from
    float up;       // waist up-axis height: 1 upright
    float spin;     // turning rate to the right, radians per tick
};

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float wrap(float a)
{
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
void skate_to(const View &v, const Vec3 &to, bool arrive, Command &c)
{
    const Vec3 target = inside_rink(to);
    float b = bearing(v, v.pos, target);
    float d = flat_distance(v.pos, target);
    c.turn = turn_toward(v, b);
    float along = vec3_dot(v.vel, v.facing);
    float want = TOP_SPEED;
    if (arrive)
        want = std::fmin(TOP_SPEED, std::sqrt(2.0f * BRAKING * d));
    // slow enough that the turning circle reaches the target
    const float sine = std::sin(std::fmin(std::fabs(b), HALF_PI));
    if (sine > 0.05f)
        want = std::fmin(want, TURN_SPEED * d / (2.0f * sine));
    if (std::fabs(b) > TURN_ONLY_BEARING)
        want = std::fmin(want, TOP_SPEED * 0.2f);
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
    return p.inUse && p.team == team && p.skeleton >= 0 && p.skeleton < MAX_SKELETONS &&
           skeletons[p.skeleton].inUse;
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

// Where a shot at goal g aims: the side of the mouth its goalie leaves
// open (the further side from the goalie across the rink; the middle when
// the goal is empty).
Vec3 shot_aim(int g)
{
    Vec3 aim = goal_mouth(g);
    const int defender = g == attack_goal(0) ? 1 : 0;
    const int goalie = goalie_of_team(defender);
    if (goalie < 0 || !on_team(goalie, defender))
        return aim;
    const float gx = skeletons[player_slots[goalie].skeleton].segments[SEG_WAIST].position.x;
    aim.x += gx < aim.x ? AIM_ASIDE : -AIM_ASIDE;
    return aim;
}

// Rank of a skater among its team's skaters that do not chase (slot order),
// or -1 when it is the chaser: the team's skater nearest the target.
int chase_rank(int slot, const Vec3 &target)
{
    const int team = player_slots[slot].team;
    const int goalie = goalie_of_team(team);
    int chaser = -1;
    float best = 1e9f;
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        if (i == goalie || !on_team(i, team))
            continue;
        float d = flat_distance(flat(skeletons[player_slots[i].skeleton].segments[SEG_WAIST].position), target);
        if (d < best) {
            best = d;
            chaser = i;
        }
    }
    if (chaser == slot)
        return -1;
    int rank = 0;
    for (int i = 0; i < slot; i++)
        if (i != goalie && i != chaser && on_team(i, team))
            rank++;
    return rank;
}

Vec3 formation_place(int team, int rank, const Vec3 &focus, bool defending)
{
    const int r = rank % FORMATION_PLACES;
    const float back_sign = goal_out(attack_goal(team));  // toward the own goal along z
    const float centre_x = rink_width * 0.5f;
    float across = formation_across[r];
    if (r == 0 && focus.x > centre_x)
        across = -across;
    float back = formation_back[r] + (defending ? DEFEND_BACK : 0.0f);
    Vec3 p = vec3(centre_x + across, 0.0f, focus.z + back_sign * back);
    p.x = clampf(p.x, FORMATION_MARGIN, rink_width - FORMATION_MARGIN);
    p.z = clampf(p.z, FORMATION_END, rink_length - FORMATION_END);
    return p;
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
float sweep_launch(float p) { return p + SWEEP_LAUNCH_BASE + SWEEP_LAUNCH_GROWTH * std::fmax(p, 0.0f); }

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

// A team-mate nearer the goal to pass to; its position ahead of it, or false.
bool pass_target(int slot, const View &v, int goal, Vec3 &out)
{
    const int team = player_slots[slot].team;
    const Vec3 mouth = goal_mouth(goal);
    const float mine = flat_distance(v.pos, mouth);
    if (mine < PASS_FROM)
        return false;
    const int goalie = goalie_of_team(team);
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        if (i == slot || i == goalie || !on_team(i, team))
            continue;
        const Segment &w = skeletons[player_slots[i].skeleton].segments[SEG_WAIST];
        Vec3 p = flat(w.position);
        vec3_add_scaled(p, p, flat(w.velocity), PASS_LEAD_TICKS);
        if (flat_distance(p, mouth) + PASS_GAIN < mine && flat_distance(p, v.pos) < PASS_LONGEST) {
            out = p;
            return true;
        }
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
    const Vec3 across = vec3(-dir.z, 0.0f, dir.x);   // right of the line
    Vec3 me;
    vec3_sub(me, v.pos, spot);
    const float back = -vec3_dot(me, dir);       // how far behind the spot
    const float aside = vec3_dot(me, across);    // how far beside the line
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

void skater_play(int slot, const View &v, const Vec3 &puck, Command &c)
{
    AiPlayer &ai = ai_players[slot];
    const int team = player_slots[slot].team;
    const int goal = attack_goal(team);
    const Vec3 mouth = shot_aim(goal);
    if (swing_stick(ai, c)) {
        stand(v, c);
        return;
    }
    const int rank = chase_rank(slot, puck);
    if (rank >= 0) {
        const int holder = team_with_puck(puck);
        skate_to(v, formation_place(team, rank, puck, holder != -1 && holder != team), true, c);
        stick_toward(v, puck, c);
        return;
    }
    stick_toward(v, puck, c);
    const float reach = flat_distance(v.pivot, puck);
    const float to_goal = flat_distance(puck, mouth);
    const bool slow = vec3_length(flat(bodies[0].velocity)) < SWING_PUCK_SLOW;
    if (reach < SWING_REACH && slow) {
        Vec3 mate;
        if ((to_goal < SHOT_RANGE && try_swing(ai, v, puck, mouth)) ||
            (pass_target(slot, v, goal, mate) && try_swing(ai, v, puck, mate))) {
            swing_stick(ai, c);
            return;
        }
    }
    Vec3 g;
    vec3_sub(g, mouth, puck);
    g = flat_unit(g);
    Vec3 spot;
    if (to_goal < SHOT_RANGE) {
        // Shooting place: turned so that a forehand sweep sends the puck,
        // lying a little right of straight ahead, at the goal; the stick
        // drawn back on the stick side on the way there.
        const float launch = sweep_launch(SHOT_PUCK_BEARING);
        const Vec3 gr = vec3(-g.z, 0.0f, g.x);
        Vec3 f;
        vec3_scale(f, g, std::cos(launch));
        vec3_add_scaled(f, f, gr, -std::sin(launch));
        const Vec3 fr = vec3(-f.z, 0.0f, f.x);
        Vec3 to_puck;
        vec3_scale(to_puck, f, std::cos(SHOT_PUCK_BEARING));
        vec3_add_scaled(to_puck, to_puck, fr, std::sin(SHOT_PUCK_BEARING));
        vec3_add_scaled(spot, puck, to_puck, -SHOT_PLACE_AHEAD);   // the pivot
        vec3_add_scaled(spot, spot, f, -PIVOT_AHEAD);
        vec3_add_scaled(spot, spot, fr, -PIVOT_SIDE);
        approach(v, spot, f, true, c);
        if (flat_distance(v.pos, spot) < DRAW_BACK_NEAR) {
            c.stickYaw = -STICK_YAW_MOST;
            c.stickPitch = BLADE_DOWN;
        }
        return;
    }
    // Push with the blade: the puck is moved only by the stick, whose blade
    // runs ahead of the waist on the stick side, so the waist steers for the
    // spot behind the puck from which the blade meets it on the way to goal.
    const Vec3 across = vec3(-g.z, 0.0f, g.x);
    vec3_add_scaled(spot, puck, g, -BLADE_AHEAD);
    vec3_add_scaled(spot, spot, across, -PIVOT_SIDE);
    approach(v, spot, g, false, c);
}

void goalie_play(int slot, const View &v, const Vec3 &puck, Command &c)
{
    AiPlayer &ai = ai_players[slot];
    const int goal = own_goal(player_slots[slot].team);
    const Vec3 mouth = goal_mouth(goal);
    if (swing_stick(ai, c)) {
        c.turn = turn_toward(v, bearing(v, v.pos, puck));
        return;
    }
    Vec3 spot = mouth;
    spot.z += goal_out(goal) * CREASE_DEPTH;
    spot.x += clampf((puck.x - mouth.x) * CREASE_SHIFT, -CREASE_SHIFT_MOST, CREASE_SHIFT_MOST);
    stick_toward(v, puck, c);
    const float reach = flat_distance(v.pivot, puck);
    const Vec3 pv = flat(bodies[0].velocity);
    if (reach < CLEAR_REACH && vec3_length(pv) < CLEAR_SLOW) {
        Vec3 away = vec3(puck.x < mouth.x ? 0.0f : rink_width, 0.0f, mouth.z + goal_out(goal) * 10.0f);
        if (try_swing(ai, v, puck, away)) {
            swing_stick(ai, c);
            return;
        }
    }
    if (flat_distance(v.pos, spot) > CREASE_RETURN) {
        skate_to(v, spot, true, c);
        return;
    }
    // In the crease: face the puck, hold the depth by skating forward or back.
    c.turn = turn_toward(v, bearing(v, v.pos, puck));
    Vec3 e;
    vec3_sub(e, spot, v.pos);
    const float ahead = vec3_dot(e, v.facing);
    const float along = vec3_dot(v.vel, v.facing);
    const float want = clampf(ahead * 0.02f, -TOP_SPEED * 0.5f, TOP_SPEED * 0.5f);
    if (std::fabs(ahead) < DEPTH_SLACK && std::fabs(along) < 0.005f)
        c.forward = 0.0f;
    else
        c.forward = along < want ? 1.0f : -1.0f;
}

// Between plays (a goal pause, a break, a face-off): back to the formation
// around centre ice; the chaser takes the face-off spot on its own side.
void line_up(int slot, const View &v, Command &c)
{
    const int team = player_slots[slot].team;
    const Vec3 centre = centre_ice();
    const int rank = chase_rank(slot, centre);
    Vec3 spot;
    if (ai_role(slot) == AI_ROLE_GOALIE) {
        spot = goal_mouth(own_goal(team));
        spot.z += goal_out(own_goal(team)) * CREASE_DEPTH;
    } else if (rank < 0) {
        spot = centre;
        spot.z += goal_out(attack_goal(team)) * FACEOFF_BACK;
    } else {
        spot = formation_place(team, rank, centre, false);
    }
    if (flat_distance(v.pos, spot) > DEPTH_SLACK * 2.0f) {
        skate_to(v, spot, true, c);
    } else {
        // Face the other end and stand.
        Vec3 ahead = centre;
        ahead.z = goal_mouth(attack_goal(team)).z;
        c.turn = turn_toward(v, bearing(v, v.pos, ahead));
        float along = vec3_dot(v.vel, v.facing);
        c.forward = along > 0.004f ? -1.0f : (along < -0.004f ? 1.0f : 0.0f);
    }
    c.stickYaw = 0.0f;
    c.stickPitch = BLADE_DOWN;
}

// Nobody stands on the team's spawn point, so a skater put there now is
// clear, and no lower AI slot waits to go there this tick.
bool spawn_clear(int slot, int team)
{
    for (int i = 0; i < slot; i++)
        if (ai_players[i].active && ai_players[i].team == team && player_slots[i].inUse &&
            player_slots[i].team == -1)
            return false;
    Vec3 spawn = centre_ice();
    spawn.z += team == 0 ? SPAWN_OFFSET : -SPAWN_OFFSET;
    for (const Skeleton &k : skeletons)
        if (k.inUse && flat_distance(flat(k.segments[SEG_WAIST].position), spawn) < SPAWN_CLEAR)
            return false;
    return true;
}

bool play_stopped()
{
    if (game_mode != GAME_MODE_GAME)
        return false;
    return game_over || goal_pause > 0 || (period > 0 && period_clock == 0);
}

}  // namespace

bool ai_skater_down(int skeleton)
{
    return skeleton >= 0 && skeleton < MAX_SKELETONS && skeletons[skeleton].inUse &&
           skeletons[skeleton].segments[SEG_WAIST].orientation.row[1].y < DOWN_UP_AXIS;
}

int ai_role(int slot)
{
    if (slot < 0 || slot >= MAX_PLAYER_SLOTS)
        return AI_ROLE_SKATER;
    const int team = player_slots[slot].team;
    if (game_mode == GAME_MODE_GAME && (team == 0 || team == 1) && goalie_of_team(team) == slot)
        return AI_ROLE_GOALIE;
    return AI_ROLE_SKATER;
}

void ai_command(int slot, int role, Command &c)
{
    std::memset(&c, 0, sizeof c);
    if (slot < 0 || slot >= MAX_PLAYER_SLOTS)
        return;
    AiPlayer &ai = ai_players[slot];
    const PlayerSlot &p = player_slots[slot];
    if (p.team != 0 && p.team != 1) {
        if (game_mode == GAME_MODE_GAME && (ai.team == 0 || ai.team == 1) && spawn_clear(slot, ai.team))
            c.buttons = ai.team == 0 ? BUTTON_JOIN_RED : BUTTON_JOIN_BLUE;
        return;
    }
    if (p.skeleton < 0 || p.skeleton >= MAX_SKELETONS || !skeletons[p.skeleton].inUse || !puck_exists())
        return;
    const View v = view_of(p.skeleton);
    if (ai_skater_down(p.skeleton)) {
        // Off its feet: crouching brings a skater lying on its front or back
        // up; turning rolls one lying on its side over.
        ai.downTicks++;
        ai.stickPhase = AI_STICK_CARRY;
        c.buttons = BUTTON_CROUCH;
        // a skater stuck the same way for long also pushes along the ice
        const int32_t phase = (ai.downTicks / ROLL_TICKS) % ROLL_PHASES;
        if (v.up < ROLL_UP_AXIS) {
            c.turn = phase % 2 ? -1.0f : 1.0f;
            c.forward = phase >= 2 ? (phase == 2 ? 1.0f : -1.0f) : 0.0f;
        }
        return;
    }
    ai.downTicks = 0;
    if (play_stopped() || faceoff_clock > 0) {
        ai.stickPhase = AI_STICK_CARRY;
        line_up(slot, v, c);
        return;
    }
    const Vec3 puck = puck_position();
    if (role == AI_ROLE_GOALIE)
        goalie_play(slot, v, puck, c);
    else
        skater_play(slot, v, puck, c);
}

// ---- AI slots ---------------------------------------------------------------------

int ai_count_team(int team, bool ai_only)
{
    int n = 0;
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
        if (player_slots[i].inUse && (ai_players[i].active ? ai_players[i].team : player_slots[i].team) == team &&
            (!ai_only || ai_players[i].active))
            n++;
    return n;
}

int ai_count_humans(int team)
{
    int n = 0;
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
        if (player_slots[i].inUse && !ai_players[i].active && player_slots[i].team == team)
            n++;
    return n;
}

static int free_bot_number()
{
    for (int n = 1; n < NAME_NUMBER_LIMIT; n++) {
        bool taken = false;
        for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
            if (ai_players[i].active && ai_players[i].number == n)
                taken = true;
        if (!taken)
            return n;
    }
    return 0;
}

int ai_add(int team)
{
    if (team != 0 && team != 1)
        return -1;
    const int slot = find_free_slot();
    if (slot < 0)
        return -1;
    PlayerSlot &p = player_slots[slot];
    std::memset(&p, 0, sizeof p);
    p.inUse = 1;
    p.unusedMarker = -1;
    p.skeleton = -1;
    p.team = -1;
    AiPlayer &ai = ai_players[slot];
    std::memset(&ai, 0, sizeof ai);
    ai.active = 1;
    ai.team = team;
    ai.number = free_bot_number();
    std::snprintf(p.name, PLAYER_NAME_SIZE, "Bot %d", (int)ai.number);
    log_slot_event(slot);
    char line[PLAYER_NAME_SIZE + 8];
    std::snprintf(line, sizeof line, "%s Joined", p.name);
    log_text_event(-1, line);
    return slot;
}

void ai_remove(int slot)
{
    if (slot < 0 || slot >= MAX_PLAYER_SLOTS || !ai_players[slot].active)
        return;
    ai_players[slot].active = 0;
    PlayerSlot &p = player_slots[slot];
    if (!p.inUse)
        return;
    if (p.skeleton != -1) {
        remove_skeleton(p.skeleton);
        p.skeleton = -1;
    }
    p.inUse = 0;
    log_slot_event(slot);
    char line[PLAYER_NAME_SIZE + 8];
    std::snprintf(line, sizeof line, "%s Exited", p.name);
    log_text_event(-1, line);
}

int ai_last_of_team(int team)
{
    for (int i = MAX_PLAYER_SLOTS - 1; i >= 0; i--)
        if (ai_players[i].active && player_slots[i].inUse && (team == -1 || ai_players[i].team == team))
            return i;
    return -1;
}

void ai_remove_all()
{
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
        ai_remove(i);
}

void ai_fill_teams()
{
    for (int team = 0; team < 2; team++)
        while (ai_count_team(team, false) < team_max_active)
            if (ai_add(team) < 0)
                return;
}

namespace {

// People asking this tick to join each team (counted by make_room_for_people).
int32_t joining[2];

// The dedicated server's AI players: Red takes the first of every two, and
// on each team they give way to people (at most team_max_active a side).
void keep_bots()
{
    int quota[2];
    for (int team = 0; team < 2; team++) {
        quota[team] = team == 0 ? (ai_bots_wanted + 1) / 2 : ai_bots_wanted / 2;
        const int room = team_max_active - ai_count_humans(team) - joining[team];
        if (quota[team] > room)
            quota[team] = room;
        if (quota[team] < 0)
            quota[team] = 0;
        while (ai_count_team(team, true) > quota[team])
            ai_remove(ai_last_of_team(team));
    }
    // new ones alternately Red and Blue
    for (bool added = true; added;) {
        added = false;
        for (int team = 0; team < 2; team++)
            if (ai_count_team(team, true) < quota[team] && ai_add(team) >= 0)
                added = true;
    }
}

// A person pressing the join button of a team that is full takes the place of
// one of its AI players.
void make_room_for_people()
{
    joining[0] = 0;
    joining[1] = 0;
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        const PlayerSlot &p = player_slots[i];
        if (!p.inUse || ai_players[i].active || p.team != -1 || game_mode != GAME_MODE_GAME)
            continue;
        const int buttons = p.command.buttons;
        // holding both buttons ends on Blue, as in team_tick
        const int team = (buttons & BUTTON_JOIN_BLUE) ? 1 : ((buttons & BUTTON_JOIN_RED) ? 0 : -1);
        if (team == -1)
            continue;
        joining[team]++;
        if (ai_count_team(team, false) < team_max_active)
            continue;
        const int bot = ai_last_of_team(team);
        if (bot != -1)
            ai_remove(bot);
    }
}

}  // namespace

void ai_tick()
{
    bool any = ai_bots_wanted > 0;
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        if (ai_players[i].active && !player_slots[i].inUse)
            ai_players[i].active = 0;
        any = any || ai_players[i].active;
    }
    if (!any)
        return;
    make_room_for_people();
    if (ai_bots_wanted >= 0)
        keep_bots();
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
        if (ai_players[i].active)
            ai_command(i, ai_role(i), player_slots[i].command);
}
