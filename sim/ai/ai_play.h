// The AI's shared workings: what it sees of a skater, the geometry of the
// rink, skating to a point and the stick's swing, used by the skater and the
// goalie (sim/ai/ai_skater.cpp, sim/ai/ai_goalie.cpp) and by sim/ai/ai.cpp, which
// makes each AI slot's command. Internal to the AI; other modules use sim/ai/ai.h.
#pragma once

#include <cstdint>

#include "common/math_constants.h"
#include "sim/ai/ai.h"
#include "sim/physics/world.h"

namespace ai_play {

// ---- skating ----------------------------------------------------------------
constexpr float TOP_SPEED = 0.05f;           // metres per tick, the skating speed
constexpr float BRAKING = 0.0004f;           // speed lost per tick when reversing, with room to spare
constexpr float SPEED_SLACK = 0.006f;        // over the wanted speed by this much: brake
constexpr float TURN_GAIN = 2.5f;            // turn per radian of heading error
constexpr float TURN_DAMPING = 40.0f;        // turn taken off per radian per tick of spin
constexpr float TURN_SPEED = 0.011f;         // radians per tick a skater turns at, skating
constexpr float TURN_ONLY_BEARING = 1.4f;    // a target further round than this: turn before skating
constexpr float BOARDS_NEAR = 1.2f;          // a skater this near the boards
constexpr float BOARDS_TEST_HEIGHT = 1.5f;   // (tested above the ice)
constexpr float BOARDS_FACING = 0.3f;        // and facing them
constexpr float BOARDS_TURN_BEARING = 0.6f;  // with its target further round backs off

// ---- stick ------------------------------------------------------------------
constexpr float PIVOT_AHEAD = 0.375f;  // where the stick swings from, ahead of the waist
constexpr float PIVOT_SIDE = -0.375f;  // and to its side (the stick side is to the left)
constexpr float STICK_YAW_GAIN = 1.0f;
constexpr float STICK_YAW_MOST = 1.5f;
constexpr float BLADE_DOWN = 0.0f;              // carried low; lower, it drags on the ice and stops turns
constexpr float BLADE_SWEEP = STICK_PITCH_MAX;  // swept along the ice
constexpr int32_t WINDUP_TICKS = 10;            // the stick is drawn back before already
constexpr int32_t SWING_TICKS = 30;

// ---- puck play ----------------------------------------------------------------
constexpr float SHOT_TOLERANCE = 1.0f;        // launch direction this near the target's bearing
constexpr float BEHIND_PUCK = 2.0f;           // rounds the puck to this far behind it
constexpr float ROUND_WIDTH = 1.8f;           // passing it this far to the side
constexpr float PUSH_LEAD = 1.5f;             // aims this far behind the puck per metre off its line
constexpr float PUSH_SLACK = 0.5f;            // behind that point, less this, it comes onto the line
constexpr float PUSH_THROUGH = 1.0f;          // aiming this far beyond it
constexpr float BLADE_AHEAD = 1.35f;          // the blade runs this far ahead of the waist
constexpr float SWEEP_LAUNCH_BASE = 0.0f;     // a swept puck leaves along the facing, give or take
constexpr float SWEEP_LAUNCH_GROWTH = 0.15f;  // this much per radian it lay to the right of it
constexpr float SWEEP_PUCK_LEFTMOST = -0.4f;  // sweeps only at a puck in this range of bearings
constexpr float SWEEP_PUCK_RIGHTMOST = 1.0f;
constexpr float SWEEP_REACH_NEAREST = 0.5f;  // and of distances from the pivot
constexpr float SWEEP_REACH_FURTHEST = 1.6f;
constexpr float ARRIVE_ASIDE = 0.5f;   // this near the line: stop at the spot
constexpr float ARRIVE_RADIUS = 0.7f;  // this near it: stand and turn along the line
constexpr float STAND_SPEED = 0.003f;
constexpr float ROOM_BEHIND = 0.3f;       // the boards this near the point behind: push from anywhere
constexpr float LINE_UP_NEAR = 4.0f;      // this near the puck
constexpr float LINE_UP_BEARING = 0.3f;   // and this far off its line
constexpr float LINE_UP_SPEED = 0.02f;    // it skates at most this fast
constexpr float POSSESSION_REACH = 2.0f;  // a skater this near the puck has it

// ---- slap shot -------------------------------------------------------------------
// The stick held drawn back to the right and swung hard to the left through
// a puck lying ahead on the right sends it off at 12 to 17 m/s, 0.3 to 0.9
// rad left of the facing (a sweep from the carry only nudges it along at 2
// to 3 m/s): so near the goal the skater comes in along a line a little to
// the right of the shot's, the stick drawn back and the puck on its right,
// and swings when the measured launch lines up with the target.
constexpr float SLAP_FACING = -0.5f;       // the skater faces this far right of the shot's line
constexpr float SLAP_PUCK_BEARING = 0.9f;  // and comes in with the puck this far round from the pivot
constexpr float SLAP_PUCK_REACH = 1.2f;    // and this far from it
constexpr float SLAP_TOLERANCE = 0.06f;    // swings when the launch is this near the target's bearing
constexpr float SLAP_WOUND = 1.3f;         // with its stick drawn back at least this far (yaw)

// ---- goalie -------------------------------------------------------------------
constexpr float CREASE_DEPTH = 1.0f;  // the goalie's spot, out from the goal line
constexpr float DEPTH_SLACK = 0.25f;

// ---- levels -----------------------------------------------------------------------
// What sets the levels apart. Normal is the play as measured and tuned.
struct Level {
    int32_t reactionTicks;  // the puck is seen this many ticks late
    float aimAside;         // shots aim this far (m) from the goal's middle, away from its goalie
    float aimError;         // and up to this far across the mouth off that mark
    float skating;          // skates at most this share of the skating speed
    float goalieShuffle;    // the goalie shuffles at most this share of the skating speed
    float slapRange;        // slap shots from this near the goal mouth
    float goalieReach;      // the goalie's blade keeps within this far (m) of its goal's middle
};
// The level of the AI player whose command is being made, and its slot.
const Level &level_now();
int level_now_slot();

// What the AI sees of one skater: positions on the ice, flattened.
struct View {
    Vec3 pos;  // waist
    Vec3 vel;
    Vec3 facing;  // horizontal unit
    Vec3 right;   // horizontal unit
    Vec3 pivot;   // where the stick swings from
    float up;     // waist up-axis height: 1 upright
    float side;   // waist right-axis height: below 0 lying on its right side
    float spin;   // turning rate to the right, radians per tick
};

float clampf(float v, float lo, float hi);
float wrap(float a);
Vec3 flat(const Vec3 &v);
Vec3 flat_unit(const Vec3 &v);
float flat_distance(const Vec3 &a, const Vec3 &b);
View view_of(int k);

// Angle of a point from `from` relative to the facing: positive to the right.
float bearing(const View &v, const Vec3 &from, const Vec3 &to);
float bearing_of_direction(const View &v, const Vec3 &dir);
float turn_toward(const View &v, float b);

// Facing the boards from close by: back off them while turning.
bool facing_boards(const View &v);
Vec3 inside_rink(const Vec3 &p);

// Skates to a point, arriving with little speed when `arrive` is set.
void skate_to(const View &v, const Vec3 &to, bool arrive, Command &c);
bool puck_exists();
Vec3 puck_position();
Vec3 centre_ice();

// The mouth of goal g at ice level, and the unit direction out of it.
Vec3 goal_mouth(int g);
float goal_out(int g);

// Red (team 0) scores into goal 0, Blue into goal 1.
int attack_goal(int team);
int own_goal(int team);
bool on_team(int slot, int team);
// The skater (by skeleton) is a person's, not a computer player's.
bool person_skater(int skeleton);

// The team holding the puck: its skater nearest the puck, within reach; -1 none.
int team_with_puck(const Vec3 &puck);
int goalie_of_team(int team);
void stick_toward(const View &v, const Vec3 &puck, Command &c);
// Where the blade of the stick a slot holds lies on the ice; false without one.
bool blade_of(int slot, Vec3 &out);

// Where a forehand sweep (from the stick side to the right) sends a puck
// lying `p` radians right of straight ahead of the pivot: along the facing,
// a little further round the further right it lies. Measured: from a
// skater at 2 to 4.5 m/s the puck leaves at 2 to 3 m/s within 0.2 rad of the
// facing; a standing skater's sweep only nudges it.
float sweep_launch(float p);

// Starts a swing when a forehand sweep sends the puck toward `target`.
bool try_swing(AiPlayer &ai, const View &v, const Vec3 &puck, const Vec3 &target);

// Where a skater with the puck in slap range stands to shoot it at `target`:
// its waist spot and facing; false when that spot is off the ice.
bool slap_spot(const Vec3 &puck, const Vec3 &target, Vec3 &spot, Vec3 &dir);

// Where a slap shot sends a puck lying `p` radians right of the pivot's
// facing, `reach` metres from it, from a skater moving `speed` metres a tick
// along its facing: radians right of the facing, or NO_SLAP_LAUNCH when the
// measured tables hold no launch there.
constexpr float NO_SLAP_LAUNCH = 9.0f;
float slap_launch(float p, float reach, float speed);

// Starts a slap shot's swing (the stick already drawn back, `yaw` its aim)
// when the measured launch of a puck lying where it lies goes to `target`.
bool try_slap(AiPlayer &ai, const View &v, float yaw, const Vec3 &puck, const Vec3 &target);

// The stick during a swing; false once it is over.
bool swing_stick(AiPlayer &ai, Command &c);

// Stands still: brakes whatever speed it has, no turn.
void stand(const View &v, Command &c);

// Skates onto the line through `spot` along `dir` and along it through the
// spot: the aim slides from behind the spot onto it as the skater comes onto
// the line, so it curves in behind instead of circling; from in front it
// rounds the spot first, on the side it is on.
void approach(const View &v, const Vec3 &spot, const Vec3 &dir, bool arrive, Command &c);

// ---- skater (sim/ai/ai_skater.cpp) ----------------------------------------------------
void skater_play(int slot, const View &v, const Vec3 &puck, Command &c);

// Between plays (a goal pause, a break, a face-off): back to the formation
// around centre ice; the chaser takes the face-off spot on its own side.
void line_up(int slot, const View &v, Command &c);

// ---- goalie (sim/ai/ai_goalie.cpp) -----------------------------------------------------
void goalie_play(int slot, const View &v, const Vec3 &puck, Command &c);

}  // namespace ai_play
