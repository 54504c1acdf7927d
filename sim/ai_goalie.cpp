// The goalie's play: between the puck and its goal, facing the puck, off
// its own net, clearing slow pucks away.
#include "sim/ai_play.h"

#include <cmath>

#include "sim/rink.h"

namespace ai_play {

constexpr float GOALIE_NEAREST = 1.8f;      // never skates toward the net nearer the line than this
constexpr float NET_CLOSING_SLOW = 0.004f;  // and brakes when closing on it faster (m per tick)
constexpr float NET_FACING_LEAST = 0.3f;    // facing this far along the rink, at least
constexpr float GOALIE_FACING_MOST = 1.1f;  // radians round from straight out
constexpr float GOALIE_TURN_MOST = 0.6f;
constexpr float PUCK_BEHIND_LINE = 0.5f;  // the puck nearer the end than this past the line: behind
constexpr float CREASE_LOOK_OUT = 4.0f;   // the goalie then looks across this far out
constexpr float CREASE_SHIFT = 0.15f;     // of the puck's offset across the rink
constexpr float CREASE_SHIFT_MOST = 1.0f;
constexpr float CREASE_RETURN = 1.6f;  // further than this from its spot: skate back
constexpr float CLEAR_REACH = 1.8f;    // clears a puck this near the pivot
constexpr float CLEAR_SLOW = 0.04f;    // and slower than this (m per tick)
constexpr float SHOT_COMING = 0.01f;   // a puck closing on the goal line faster than this (m per tick)
// The blade held flat on the ice: lower than a skater carries it, not pressed
// down as in a sweep. Measured with shots from 4 to 14 m at a goalie in its
// crease: held so it stops twice as many as with the blade carried.
constexpr float GOALIE_BLADE_PITCH = 0.2f;

// A goalie nearer its goal line than GOALIE_NEAREST never skates toward the
// net (backing into the frame is what knocks goalies over); it brakes
// whatever speed it has toward it instead.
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
    if (pushes_in < 0.0f)
        c.forward = 0.0f;
    if (closing > NET_CLOSING_SLOW && std::fabs(facing_out) > NET_FACING_LEAST)
        c.forward = facing_out > 0.0f ? 1.0f : -1.0f;
}

// A goalie turns to face `look` but never further round than GOALIE_FACING_MOST
// from straight out of its goal, and gently: turning hard on the spot,
// side on to the net, is what tips it over backward.
float goalie_turn(const View &v, int goal, const Vec3 &look)
{
    Vec3 d;
    vec3_sub(d, look, v.pos);
    const float out = goal_out(goal);
    const float angle = clampf(std::atan2(d.x * out, d.z * out), -GOALIE_FACING_MOST, GOALIE_FACING_MOST);
    const Vec3 want = vec3(std::sin(angle) * out, 0.0f, std::cos(angle) * out);
    return clampf(turn_toward(v, bearing_of_direction(v, want)), -GOALIE_TURN_MOST, GOALIE_TURN_MOST);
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
        keep_off_net(v, goal, c);
        return;
    }
    // In the crease: face the puck (across the ice while it is behind the
    // goal line), hold the depth by skating forward or back.
    Vec3 look = puck;
    if ((puck.z - mouth.z) * goal_out(goal) < PUCK_BEHIND_LINE)
        look.z = mouth.z + goal_out(goal) * CREASE_LOOK_OUT;
    c.turn = goalie_turn(v, goal, look);
    // The blade on the ice across the puck's way: where a puck coming at the
    // goal will cross the pivot's depth (the goal line once it is past that),
    // else at the puck. A goalie cannot step sideways and stands with its
    // skates apart, so the stick is what covers the gaps.
    Vec3 cross = puck;
    const float toward = -pv.z * goal_out(goal);
    if (toward > SHOT_COMING) {
        float t = (puck.z - v.pivot.z) * goal_out(goal) / toward;
        if (t <= 0.0f)
            t = (puck.z - mouth.z) * goal_out(goal) / toward;
        if (t > 0.0f)
            vec3_add_scaled(cross, cross, pv, t);
    }
    c.stickYaw = clampf(bearing(v, v.pivot, cross) * STICK_YAW_GAIN, -STICK_YAW_MOST, STICK_YAW_MOST);
    c.stickPitch = GOALIE_BLADE_PITCH;
    Vec3 e;
    vec3_sub(e, spot, v.pos);
    const float ahead = vec3_dot(e, v.facing);
    const float along = vec3_dot(v.vel, v.facing);
    const float want = clampf(ahead * 0.02f, -TOP_SPEED * 0.5f, TOP_SPEED * 0.5f);
    if (std::fabs(ahead) < DEPTH_SLACK && std::fabs(along) < 0.005f)
        c.forward = 0.0f;
    else
        c.forward = along < want ? 1.0f : -1.0f;
    keep_off_net(v, goal, c);
}

}  // namespace ai_play
