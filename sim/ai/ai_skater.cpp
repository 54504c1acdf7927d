// The skater's play: chasing, carrying, shooting, passing, the formation
// of the ones that do not chase, and lining up between plays.
#include "sim/ai/ai_play.h"

#include <cmath>

#include "sim/rules/match.h"
#include "sim/physics/rink.h"
#include "sim/physics/tick_loop.h"
#include "sim/physics/world.h"
#include "sim/rules/teams.h"

namespace ai_play {

constexpr float SWING_REACH = 1.6f;       // swings at a puck this near the pivot
constexpr float SWING_PUCK_SLOW = 0.03f;  // moving slower than this (m per tick)
constexpr float PASS_FROM = 22.0f;        // passes only from this far from the goal
constexpr float PASS_GAIN = 8.0f;         // to a team-mate at least this much nearer it
constexpr float PASS_LONGEST = 25.0f;
constexpr float PASS_LEAD_TICKS = 40.0f;
constexpr float SLAP_RUN_IN = 8.0f;        // this far behind the slap spot and heading its way: onto its line
constexpr float SLAP_RUN_BEARING = 1.2f;   // (that point this near ahead)
constexpr float SLAP_LOOK_AHEAD = 3.0f;    // steering for the line this far ahead
constexpr float SWING_SKATE_AHEAD = 5.0f;  // skates on at a point this far ahead through a swing

// ---- playing with people ----------------------------------------------------------
// A person on the team is passed to when they call for the puck, or when they
// are open (no opponent within PERSON_OPEN) and nearer the goal by
// PERSON_BETTER; either way only along a lane no opponent is within
// LANE_CLEAR of, and from PERSON_PASS_SHORTEST to PERSON_PASS_LONGEST away.
constexpr float PERSON_OPEN = 4.0f;
constexpr float PERSON_BETTER = 4.0f;
constexpr float LANE_CLEAR = 1.5f;
constexpr float PERSON_PASS_SHORTEST = 3.0f;
constexpr float PERSON_PASS_LONGEST = 30.0f;
constexpr float PERSON_LEAD_TICKS = 30.0f;  // passes lead a moving person by this much of its motion
constexpr float KEEP_CLEAR = 2.5f;          // a team-mate's blade stays up with a person's puck this near

// ---- the push pass ---------------------------------------------------------------
// The stick held at SQUARE_YAW with SQUARE_TWIST stands the blade on the ice
// with its face square to the skating direction, BLADE_SQUARE_AHEAD ahead of
// the waist and BLADE_SQUARE_LEFT to its left (with yaw and twist at 0 the
// blade lies along the skating direction and meets a puck ahead with its
// end). Skated into from up to 1.5 m behind, a puck lying up to 0.2 m left
// or 0.1 m right of the blade's middle rides the face, and when the skater
// brakes away with the blade still down it slides on within 0.15 rad of the
// facing at about the speed it was pushed to (1 to 2.4 m/s after pushes of
// 1 to 2 s from a stand; "rink_strokes push"); raising the blade at once
// flicks it 0.3 rad off. So a pass to a person comes onto the line behind
// the puck with the blade raised, lowers it, pushes along the line, and lets
// go once the puck slides fast enough to reach them.
constexpr float SQUARE_YAW = -0.75f;
constexpr float SQUARE_TWIST = 1.0f;
constexpr float BLADE_SQUARE_AHEAD = 1.12f;
constexpr float BLADE_SQUARE_LEFT = 1.04f;
constexpr float PUSH_GAP = 0.15f;         // the puck this far ahead of the blade centre at the start
constexpr float PUSH_PUCK_LEFT = 0.15f;   // and this far to its left, where it rides the face
constexpr float FACE_HALF = 0.22f;        // further than this from there it is off the face
constexpr float LINED_UP_ASIDE = 0.15f;   // the push starts this near the line
constexpr float LINED_UP_BACK = 5.0f;     // at most this far behind the spot
constexpr float LINED_UP_AHEAD = 0.1f;    // or past it
constexpr float LINED_UP_FACING = 0.12f;  // facing along the line within this
constexpr float BLADE_DOWN_SLACK = 0.1f;  // with the blade down within this (pitch)
constexpr float NEARLY_ASIDE = 0.4f;      // this near the line behind the spot
constexpr float NEARLY_FACING = 0.4f;     // and facing along it within this: the blade comes down
constexpr float BLADE_UP_NEAR = 2.5f;     // otherwise it is raised with the pivot this near the puck
constexpr float RUN_START = 3.5f;         // comes round onto the line this far behind the spot
constexpr float RUN_SHORTEST = 1.5f;      // steers along it with at least this much of it left
constexpr float RUN_ASIDE = 1.5f;         // from this near it
constexpr float RUN_FACING = 0.8f;        // or with less left, facing along it within this
constexpr float RUN_LOOK_AHEAD = 2.5f;    // steering for a point this far further along
constexpr float RUN_SPEED = 0.015f;       // on the line no faster than this (m per tick)
constexpr float RUN_SLOWING = 0.01f;      // nor than this per metre left to the spot
constexpr float RUN_SLOWEST = 0.005f;
constexpr float PASS_KEEP_REACH = 10.0f;  // a pass under way goes on with the puck this near
constexpr float PASS_PRESSED = 4.0f;      // with an opponent this near the puck, only from the line
constexpr float PUCK_SLOWING = 0.65f;     // a loose puck slows this much a second (m/s)
constexpr float PUSH_ARRIVING = 1.0f;     // and should reach the person this fast (m/s)
constexpr int32_t PUSH_LONGEST = 400;     // pushes at most this long
constexpr int32_t LET_GO_TICKS = 30;      // brakes away from the puck this long with the blade down
constexpr int32_t LET_GO_ALL_TICKS = 60;  // and this long in all before playing on
constexpr float RECEIVE_SLOWEST = 0.5f;   // a puck sliding at least this fast (m/s)
constexpr float RECEIVE_ASIDE = 1.5f;     // to within this of a person's blade is theirs
constexpr float REACH_FURTHEST = 1.6f;    // a puck this near a skater's pivot is within its stick's reach
constexpr float RECEIVED_SLOWEST = 2.0f;  // when slower than this (m/s)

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

// -1 to 1, a new value every AIM_WOBBLE_TICKS for each AI player: how far
// off its mark a shot aims at a level with an aim error. Worked out from the
// tick and the player, not the random source.
constexpr int32_t AIM_WOBBLE_TICKS = 100;
float aim_wobble()
{
    uint32_t h = (uint32_t)(tick_counter / AIM_WOBBLE_TICKS) * 2654435761u + (uint32_t)level_now_slot() * 40503u;
    h ^= h >> 13;
    h *= 1274126177u;
    h ^= h >> 16;
    return (float)(h % 2001u) / 1000.0f - 1.0f;
}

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
    aim.x += covered < aim.x ? level_now().aimAside : -level_now().aimAside;
    aim.x += level_now().aimError * aim_wobble();
    return aim;
}

// A person of `team` within reach of the puck, who keeps it: their slot
// (the highest when there are more), or -1.
int person_with_puck(int team, const Vec3 &puck)
{
    const int goalie = goalie_of_team(team);
    for (int i = MAX_PLAYER_SLOTS - 1; i >= 0; i--)
        if (i != goalie && on_team(i, team) && person_skater(player_slots[i].skeleton) &&
            flat_distance(flat(skeletons[player_slots[i].skeleton].segments[SEG_WAIST].position), puck) <
                POSSESSION_REACH)
            return i;
    return -1;
}

// A person of `team` (not down) the loose puck is sliding to: it passes
// within RECEIVE_ASIDE of their blade and still moves when it gets there;
// their slot, or -1.
int person_receiving(int team, const Vec3 &puck)
{
    const Vec3 pv = flat(bodies[0].velocity);
    const float speed = vec3_length(pv) * ticks_per_second;
    if (speed < RECEIVE_SLOWEST)
        return -1;
    const Vec3 dir = flat_unit(pv);
    const float reaches = speed * speed / (2.0f * PUCK_SLOWING);
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        Vec3 blade;
        if (!on_team(i, team) || !person_skater(player_slots[i].skeleton) || ai_skater_down(player_slots[i].skeleton) ||
            !blade_of(i, blade))
            continue;
        Vec3 to;
        vec3_sub(to, blade, puck);
        const float along = vec3_dot(to, dir);
        const float aside = std::fabs(dir.x * to.z - dir.z * to.x);
        if (along > 0.0f && along < reaches + RECEIVE_ASIDE && aside < RECEIVE_ASIDE)
            return i;
    }
    return -1;
}

}  // namespace ai_play

bool ai_puck_within_reach(int skeleton)
{
    using namespace ai_play;
    if (skeleton < 0 || !skeletons[skeleton].inUse || !puck_exists())
        return false;
    const View v = view_of(skeleton);
    return flat_distance(v.pivot, puck_position()) < REACH_FURTHEST &&
           vec3_length(flat(bodies[0].velocity)) * ticks_per_second < RECEIVED_SLOWEST;
}

namespace ai_play {

// Rank of a skater among its team's skaters that do not chase (slot order),
// or -1 when it is the chaser: the team's skater nearest the target, or with
// `people_keep` a person of the team within reach of it.
int chase_rank(int slot, const Vec3 &target, bool people_keep)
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
    // a person of the team with the puck, or with the puck sliding to
    // them, keeps it: nobody of theirs chases
    int keeper = people_keep ? person_with_puck(team, target) : -1;
    if (people_keep && keeper < 0)
        keeper = person_receiving(team, target);
    if (keeper >= 0)
        chaser = keeper;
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

// Whether an opponent of `team` is within `room` of the way from `a` to `b`.
bool opponent_near_way(int team, const Vec3 &a, const Vec3 &b, float room)
{
    Vec3 ab;
    vec3_sub(ab, b, a);
    ab = flat(ab);
    const float length2 = vec3_dot(ab, ab);
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        if (!on_team(i, 1 - team))
            continue;
        const Vec3 p = flat(skeletons[player_slots[i].skeleton].segments[SEG_WAIST].position);
        Vec3 ap;
        vec3_sub(ap, p, a);
        const float t = length2 > 0.0f ? clampf(vec3_dot(ap, ab) / length2, 0.0f, 1.0f) : 0.0f;
        Vec3 nearest;
        vec3_add_scaled(nearest, a, ab, t);
        if (flat_distance(nearest, p) < room)
            return true;
    }
    return false;
}

// A person of the team to pass to (see PERSON_OPEN): their slot, and where
// the pass goes in `out`; -1 for none. Near the goal only a call counts; the
// carrier shoots otherwise.
int person_target(int slot, const Vec3 &puck, const Vec3 &mouth, bool shooting, Vec3 &out)
{
    const int team = player_slots[slot].team;
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        if (i == slot || !on_team(i, team) || !person_skater(player_slots[i].skeleton) ||
            ai_skater_down(player_slots[i].skeleton))
            continue;
        const Segment &w = skeletons[player_slots[i].skeleton].segments[SEG_WAIST];
        Vec3 p = flat(w.position);
        vec3_add_scaled(p, p, flat(w.velocity), PERSON_LEAD_TICKS);
        const float d = flat_distance(p, puck);
        if (d < PERSON_PASS_SHORTEST || d > PERSON_PASS_LONGEST)
            continue;
        const bool called = ai_puck_called(i);
        const bool better = !shooting && flat_distance(p, mouth) + PERSON_BETTER < flat_distance(puck, mouth) &&
                            !opponent_near_way(team, p, p, PERSON_OPEN);
        if ((called || better) && !opponent_near_way(team, puck, p, LANE_CLEAR)) {
            out = p;
            return i;
        }
    }
    return -1;
}

// The stick held with the blade's face square for a push pass.
void square_stick(Command &c, bool raised)
{
    c.stickYaw = SQUARE_YAW;
    c.stickTwist = SQUARE_TWIST;
    c.stickPitch = raised ? STICK_PITCH_MIN : BLADE_DOWN;
}

// The unit direction from `puck` to `to` on the ice.
Vec3 line_to(const Vec3 &puck, const Vec3 &to)
{
    Vec3 d;
    vec3_sub(d, to, puck);
    return flat_unit(d);
}

// A push pass under way: true while it is. Skates on along the line with
// the face square until the puck slides fast enough to reach the point, is
// off the face, or the push has lasted PUSH_LONGEST; then brakes away.
bool push_pass(AiPlayer &ai, int slot, const View &v, Command &c)
{
    if (ai.stickPhase == AI_STICK_PUSH) {
        ai.phaseTicks++;
        const Vec3 &to = ai.pushTo, puck = puck_position();
        const Vec3 f = line_to(puck, to);
        Vec3 blade, off;
        if (!blade_of(slot, blade))
            blade = puck;
        vec3_sub(off, puck, blade);
        const float ahead = vec3_dot(off, f), aside = vec3_dot(off, vec3(-f.z, 0.0f, f.x));
        square_stick(c, false);
        c.turn = turn_toward(v, bearing_of_direction(v, f));
        c.forward = 1.0f;
        const float sliding = vec3_dot(flat(bodies[0].velocity), f) * ticks_per_second;
        const float left = flat_distance(puck, to);
        const bool enough =
            sliding > 0.0f && sliding * sliding >= PUSH_ARRIVING * PUSH_ARRIVING + 2.0f * PUCK_SLOWING * left;
        const bool off_face = ahead < -FACE_HALF || std::fabs(aside + PUSH_PUCK_LEFT) > FACE_HALF;
        if (enough || off_face || ai.phaseTicks >= PUSH_LONGEST) {
            ai.stickPhase = AI_STICK_LET_GO;
            ai.phaseTicks = 0;
        }
        return true;
    }
    if (ai.stickPhase == AI_STICK_LET_GO) {
        ai.phaseTicks++;
        square_stick(c, ai.phaseTicks > LET_GO_TICKS);
        stand(v, c);
        if (ai.phaseTicks >= LET_GO_ALL_TICKS) {
            ai.stickPhase = AI_STICK_CARRY;
            ai.phaseTicks = 0;
        }
        return true;
    }
    return false;
}

// Gets the puck to a person's blade at `to`: onto the line behind the puck
// from which the square face pushes it their way, the blade raised near the
// puck until nearly there, and the push once on it. False, with nothing
// done, when coming round onto the line would leave the puck to an
// opponent near it: the carrier plays on until it can pass.
bool pass_to_person(AiPlayer &ai, int slot, const View &v, const Vec3 &puck, const Vec3 &to, Command &c)
{
    const Vec3 f = line_to(puck, to);
    const Vec3 right = vec3(-f.z, 0.0f, f.x);
    Vec3 spot;  // the waist's, with the puck on the face where it rides
    vec3_add_scaled(spot, puck, f, -(BLADE_SQUARE_AHEAD + PUSH_GAP));
    vec3_add_scaled(spot, spot, right, BLADE_SQUARE_LEFT + PUSH_PUCK_LEFT);
    Vec3 me;
    vec3_sub(me, v.pos, spot);
    const float back = -vec3_dot(me, f), aside = vec3_dot(me, right);
    const float facing = bearing_of_direction(v, f);
    if (std::fabs(aside) < LINED_UP_ASIDE && back < LINED_UP_BACK && back > -LINED_UP_AHEAD &&
        std::fabs(facing) < LINED_UP_FACING &&
        skeletons[player_slots[slot].skeleton].stickAim[1] > BLADE_DOWN - BLADE_DOWN_SLACK) {
        ai.pushTo = to;
        ai.stickPhase = AI_STICK_PUSH;
        ai.phaseTicks = 0;
        push_pass(ai, slot, v, c);
        return true;
    }
    // along the line from behind, steering for a point further along it and
    // slowing to meet the puck at a walk; with too little of it left, round
    // to its start again
    const bool run =
        back >= 0.0f && std::fabs(aside) < RUN_ASIDE && (back >= RUN_SHORTEST || std::fabs(facing) < RUN_FACING);
    if (!run && opponent_near_way(player_slots[slot].team, puck, puck, PASS_PRESSED))
        return false;
    Vec3 target;
    if (run) {
        vec3_add_scaled(target, spot, f, std::fmin(-back + RUN_LOOK_AHEAD, PUSH_THROUGH));
    } else {
        vec3_add_scaled(target, spot, f, -RUN_START);
        if (back < RUN_START)
            vec3_add_scaled(target, target, right, aside < 0.0f ? -ROUND_WIDTH : ROUND_WIDTH);
    }
    skate_to(v, target, false, c);
    if (run && vec3_dot(v.vel, v.facing) > clampf(back * RUN_SLOWING, RUN_SLOWEST, RUN_SPEED) && c.forward > 0.0f)
        c.forward = 0.0f;
    const bool nearly = back > 0.0f && std::fabs(aside) < NEARLY_ASIDE && std::fabs(facing) < NEARLY_FACING;
    square_stick(c, !nearly && flat_distance(v.pivot, puck) < BLADE_UP_NEAR);
    return true;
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
    if (push_pass(ai, slot, v, c))
        return;
    if (swing_stick(ai, c)) {
        skate_on(v, c);
        return;
    }
    const int rank = chase_rank(slot, puck, true);
    const bool was_passing = ai.passingTo > 0;
    ai.passingTo = 0;
    if (rank >= 0) {
        const int holder = team_with_puck(puck);
        skate_to(v, formation_place(team, rank, puck, holder != -1 && holder != team), true, c);
        stick_toward(v, puck, c);
        // and on its way past a puck a person of the team keeps, its blade
        // up, off the puck
        if (flat_distance(v.pivot, puck) < KEEP_CLEAR &&
            (person_with_puck(team, puck) >= 0 || person_receiving(team, puck) >= 0))
            c.stickPitch = STICK_PITCH_MIN;
        return;
    }
    // only the chaser aims
    Vec3 mouth = shot_aim(goal, puck);
    const float reach = flat_distance(v.pivot, puck);
    const float to_goal = flat_distance(puck, mouth);
    const bool slow = vec3_length(flat(bodies[0].velocity)) < SWING_PUCK_SLOW;
    Vec3 person;
    const float keeps = was_passing ? PASS_KEEP_REACH : POSSESSION_REACH;
    const int receiver = reach < keeps ? person_target(slot, puck, mouth, to_goal < level_now().slapRange, person) : -1;
    const bool to_person = receiver >= 0;
    ai.passingTo = receiver + 1;
    if (to_person) {
        // to the person's blade, led by their motion as they are
        Vec3 blade;
        if (blade_of(receiver, blade)) {
            Vec3 lead;
            vec3_sub(lead, person, flat(skeletons[player_slots[receiver].skeleton].segments[SEG_WAIST].position));
            vec3_add(person, blade, lead);
        }
        if (pass_to_person(ai, slot, v, puck, person, c))
            return;
    }
    Vec3 slap, slap_dir;
    if (to_goal < level_now().slapRange && slap_spot(puck, mouth, slap, slap_dir)) {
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
    // The forehand sweep is a pass only: swept at the goal the puck leaves at
    // 2 to 3 m/s, somewhere within a radian of the aim, and in whole Games
    // those shots mostly sent the puck into the corners; the slap shot near
    // the goal does the scoring.
    Vec3 mate;
    if (!to_person && reach < SWING_REACH && slow && pass_target(slot, v, goal, mate) && try_swing(ai, v, puck, mate)) {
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
    const int rank = chase_rank(slot, centre, false);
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
    // a person standing on the spot keeps it: the spot beside it instead
    Vec3 clear;
    if (ai_role(slot) != AI_ROLE_GOALIE &&
        clear_spot_near(spot, goal_out(attack_goal(team)), player_slots[slot].skeleton, clear, person_skater))
        spot = clear;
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
