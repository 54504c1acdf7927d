// The goalie's play: side on in its crease with the blade across the puck's
// way to the goal, off its own net, clearing slow pucks away.
#include "sim/ai/ai_play.h"

#include <cmath>

#include "sim/physics/rink.h"

namespace ai_play {

constexpr float GOALIE_NEAREST = 1.8f;      // never skates toward the net nearer the line than this
constexpr float NET_CLOSING_SLOW = 0.004f;  // and brakes when closing on it faster (m per tick)
constexpr float NET_FACING_LEAST = 0.3f;    // facing this far along the rink, at least
constexpr float GOALIE_TURN_MOST = 0.6f;
constexpr float CREASE_RETURN = 3.5f;  // further than this from its spot: skate back
constexpr float CLEAR_REACH = 1.8f;    // clears a puck this near the pivot
constexpr float CLEAR_SLOW = 0.04f;    // and slower than this (m per tick)
constexpr float SHOT_COMING = 0.01f;   // a puck closing on the goal line faster than this (m per tick)
// The blade flat on the ice: lower than a skater carries it, not pressed
// down as in a sweep.
constexpr float GOALIE_BLADE_PITCH = 0.2f;
// Held so, a standing skater's blade lies 0.78 m from the pivot, from 1.1 m
// left of the waist to 0.4 m right of it, and further right of the pivot than
// the stick's yaw by this much (measured).
constexpr float BLADE_BEARING_LEAD = 0.25f;
constexpr float BLADE_OUT = 0.55f;    // the blade kept this much further out than the waist
constexpr float BLADE_ALONG = 1.0f;   // and this far ahead of it, along the goal line
constexpr float SHUFFLE_GAIN = 0.1f;  // skating speed (m per tick) per metre from the spot
// How fast it shuffles is the level's (Level::goalieShuffle).
constexpr float SHUFFLE_BRAKING = 0.0008f;
constexpr float SHUFFLE_SLACK = 0.1f;  // this near the spot and nearly still: stand

// A goalie nearer its goal line than GOALIE_NEAREST never skates toward the
// net (backing into the frame is what knocks goalies over); it brakes
// whatever speed it has toward it instead. Side on, skating along the line,
// it is free to shuffle.
void keep_off_net(const View &v, int goal, Command &c)
{
    const Vec3 mouth = goal_mouth(goal);
    const float out = goal_out(goal);
    const float depth = (v.pos.z - mouth.z) * out;
    if (depth > GOALIE_NEAREST || depth < 0.0f)
        return;
    const float facing_out = v.facing.z * out;       // > 0: facing away from the net
    const float closing = -v.vel.z * out;            // speed toward the net
    const float pushes_in = c.forward * facing_out;  // < 0: the command drives it toward the net
    if (pushes_in < 0.0f && std::fabs(facing_out) > NET_FACING_LEAST)
        c.forward = 0.0f;
    if (closing > NET_CLOSING_SLOW && std::fabs(facing_out) > NET_FACING_LEAST)
        c.forward = facing_out > 0.0f ? 1.0f : -1.0f;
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
    const Vec3 pv = flat(bodies[0].velocity);
    Vec3 spot = mouth;
    spot.z += goal_out(goal) * CREASE_DEPTH;
    stick_toward(v, puck, c);
    const float reach = flat_distance(v.pivot, puck);
    if (reach < CLEAR_REACH && vec3_length(pv) < CLEAR_SLOW) {
        Vec3 away = vec3(puck.x < mouth.x ? 0.0f : rink_width, 0.0f, mouth.z + goal_out(goal) * 10.0f);
        if (try_swing(ai, v, puck, away)) {
            swing_stick(ai, c);
            return;
        }
    }
    if (flat_distance(v.pos, spot) > CREASE_RETURN) {
        skate_to(v, spot, true, c);
        keep_off_net(v, goal, c);
        return;
    }
    // In the crease the goalie stands side on, its stick side out toward the
    // play, and shuffles along the goal line by skating forward and back to
    // keep its blade flat on the ice across the puck's way: a skater cannot
    // step sideways, and a puck sliding on the ice passes between and under
    // a standing skater's legs (skates do not meet it), so the stick is what
    // saves. The way is where a puck coming at the goal crosses the blade's
    // depth, else the line from the puck to the goal's middle.
    const float out = goal_out(goal);
    c.turn =
        clampf(turn_toward(v, bearing_of_direction(v, vec3(-out, 0.0f, 0.0f))), -GOALIE_TURN_MOST, GOALIE_TURN_MOST);
    const float blade_depth = (v.pos.z - mouth.z) * out + BLADE_OUT;
    const float puck_depth = (puck.z - mouth.z) * out;
    float across = puck.x;
    const float toward = -pv.z * out;
    if (puck_depth > blade_depth) {
        if (toward > SHOT_COMING)
            across = puck.x + pv.x * (puck_depth - blade_depth) / toward;
        else if (puck_depth != 0.0f)  // 0 with the blade behind the goal line
            across = puck.x + (mouth.x - puck.x) * (puck_depth - blade_depth) / puck_depth;
    }
    const float blade_reach = level_now().goalieReach;
    across = clampf(across, mouth.x - blade_reach, mouth.x + blade_reach);
    const Vec3 blade = vec3(across, 0.0f, mouth.z + out * blade_depth);
    c.stickYaw = clampf(bearing(v, v.pivot, blade) - BLADE_BEARING_LEAD, -STICK_YAW_MOST, STICK_YAW_MOST);
    c.stickPitch = GOALIE_BLADE_PITCH;
    // Along the facing to where the blade, held ahead, meets that way.
    const float ahead = (across - v.facing.x * BLADE_ALONG - v.pos.x) * v.facing.x;
    const float along = vec3_dot(v.vel, v.facing);
    const float stop = std::sqrt(2.0f * SHUFFLE_BRAKING * std::fabs(ahead));
    const float top = TOP_SPEED * level_now().goalieShuffle;
    const float want = clampf(ahead * SHUFFLE_GAIN, -std::fmin(top, stop), std::fmin(top, stop));
    if (std::fabs(ahead) < SHUFFLE_SLACK && std::fabs(along) < STAND_SPEED)
        c.forward = 0.0f;
    else
        c.forward = along < want ? 1.0f : -1.0f;
    keep_off_net(v, goal, c);
}

}  // namespace ai_play
