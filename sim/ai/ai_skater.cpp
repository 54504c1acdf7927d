// The skater's play: chasing, carrying, shooting, passing, the formation
// of the ones that do not chase, and lining up between plays.
#include "sim/ai/ai_play.h"

#include <cmath>

#include "sim/rules/match.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"

namespace ai_play {

constexpr float SWING_REACH = 1.6f;       // swings at a puck this near the pivot
constexpr float SWING_PUCK_SLOW = 0.03f;  // moving slower than this (m per tick)
constexpr float AIM_ASIDE = 0.75f;        // shots aim this far from the goal's middle, away from its goalie
constexpr float PASS_FROM = 22.0f;        // passes only from this far from the goal
constexpr float PASS_GAIN = 8.0f;         // to a team-mate at least this much nearer it
constexpr float PASS_LONGEST = 25.0f;
constexpr float PASS_LEAD_TICKS = 40.0f;
constexpr float SLAP_RUN_IN = 8.0f;        // this far behind the slap spot and heading its way: onto its line
constexpr float SLAP_RUN_BEARING = 1.2f;   // (that point this near ahead)
constexpr float SLAP_LOOK_AHEAD = 3.0f;    // steering for the line this far ahead
constexpr float SWING_SKATE_AHEAD = 5.0f;  // skates on at a point this far ahead through a swing

// ---- formation ----------------------------------------------------------------
// Places of the skaters that do not chase, by rank on the team: across the
// rink from its centre (the first one on the far side of the puck) and back
// from the puck toward the own goal; deeper when the other team has the puck.
constexpr int FORMATION_PLACES = 4;
constexpr float formation_across[FORMATION_PLACES] = {7.0f, 0.0f, -5.0f, 5.0f};
constexpr float formation_back[FORMATION_PLACES] = {-2.0f, 7.0f, 13.0f, 13.0f};
constexpr float DEFEND_BACK = 6.0f;
constexpr float FORMATION_MARGIN = 3.0f;  // from the boards across
constexpr float FORMATION_END = 6.0f;     // from the ends
constexpr float FACEOFF_BACK = 1.3f;      // the chaser's spot on its side of the drop

// Where a shot at goal g from `puck` aims: the side of the mouth its
// goalie's blade leaves open (the further side from where the blade, seen
// from the puck, covers the goal line; the middle when the goal is empty).
Vec3 shot_aim(int g, const Vec3 &puck)
{
    Vec3 aim = goal_mouth(g);
    const int defender = g == attack_goal(0) ? 1 : 0;
    const int goalie = goalie_of_team(defender);
    if (goalie < 0 || !on_team(goalie, defender))
        return aim;
    Vec3 blade;
    if (!blade_of(goalie, blade))
        blade = flat(skeletons[player_slots[goalie].skeleton].segments[SEG_WAIST].position);
    const float out = goal_out(g);
    const float puck_depth = (puck.z - aim.z) * out, blade_depth = (blade.z - aim.z) * out;
    float covered = blade.x;
    if (puck_depth > blade_depth && blade_depth > 0.0f)
        covered = puck.x + (blade.x - puck.x) * puck_depth / (puck_depth - blade_depth);
    aim.x += covered < aim.x ? AIM_ASIDE : -AIM_ASIDE;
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

// Shooting on the move: skating on straight through the swing.
void skate_on(const View &v, Command &c)
{
    Vec3 ahead;
    vec3_add_scaled(ahead, v.pos, v.facing, SWING_SKATE_AHEAD);
    skate_to(v, ahead, false, c);
}

void skater_play(int slot, const View &v, const Vec3 &puck, Command &c)
{
    AiPlayer &ai = ai_players[slot];
    const int team = player_slots[slot].team;
    const int goal = attack_goal(team);
    if (swing_stick(ai, c)) {
        skate_on(v, c);
        return;
    }
    const int rank = chase_rank(slot, puck);
    if (rank >= 0) {
        const int holder = team_with_puck(puck);
        skate_to(v, formation_place(team, rank, puck, holder != -1 && holder != team), true, c);
        stick_toward(v, puck, c);
        return;
    }
    // only the chaser aims
    const Vec3 mouth = shot_aim(goal, puck);
    const float reach = flat_distance(v.pivot, puck);
    const float to_goal = flat_distance(puck, mouth);
    Vec3 slap, slap_dir;
    if (to_goal < SLAP_RANGE && slap_spot(puck, mouth, slap, slap_dir)) {
        // in along the slap's line, the stick drawn back to the right
        const float yaw = skeletons[player_slots[slot].skeleton].stickAim[0];
        if (try_slap(ai, v, yaw, puck, mouth)) {
            swing_stick(ai, c);
            skate_on(v, c);
            return;
        }
        approach(v, slap, slap_dir, false, c);
        Vec3 me;
        vec3_sub(me, v.pos, slap);
        const float along = vec3_dot(me, slap_dir);
        if (along < 0.0f && along > -SLAP_RUN_IN) {
            // on the run in: onto the line a little ahead of where it is
            Vec3 onto;
            vec3_add_scaled(onto, slap, slap_dir, along + SLAP_LOOK_AHEAD);
            if (std::fabs(bearing(v, v.pos, onto)) < SLAP_RUN_BEARING)
                skate_to(v, onto, false, c);
        }
        c.stickYaw = STICK_YAW_MOST;
        c.stickPitch = BLADE_DOWN;
        return;
    }
    stick_toward(v, puck, c);
    const bool slow = vec3_length(flat(bodies[0].velocity)) < SWING_PUCK_SLOW;
    // The forehand sweep is a pass only: swept at the goal the puck leaves at
    // 2 to 3 m/s, somewhere within a radian of the aim, and in whole Games
    // those shots mostly sent the puck into the corners; the slap shot near
    // the goal does the scoring.
    Vec3 mate;
    if (reach < SWING_REACH && slow && pass_target(slot, v, goal, mate) && try_swing(ai, v, puck, mate)) {
        swing_stick(ai, c);
        skate_to(v, mouth, false, c);
        return;
    }
    // Push with the blade: the puck is moved only by the stick, whose blade
    // runs ahead of the waist on the stick side, so the waist steers for the
    // spot behind the puck from which the blade meets it on the way to goal;
    // in range, the swing on the move sends it on along the facing.
    Vec3 g;
    vec3_sub(g, mouth, puck);
    g = flat_unit(g);
    const Vec3 across = vec3(-g.z, 0.0f, g.x);
    Vec3 spot;
    vec3_add_scaled(spot, puck, g, -BLADE_AHEAD);
    vec3_add_scaled(spot, spot, across, -PIVOT_SIDE);
    approach(v, spot, g, false, c);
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

}  // namespace ai_play
