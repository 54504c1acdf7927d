#include "tools/aimatch/ai_match.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/host_role.h"
#include "sim/ai/ai.h"
#include "sim/rules/event_log.h"
#include "sim/physics/face_contacts.h"
#include "sim/rules/match.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/rules/teams.h"
#include "sim/physics/world.h"
#include "sim/rules/world_tick.h"

int32_t ai_match_trace_every = 0;
int32_t ai_match_red_only = 0;
int32_t ai_match_blue_only = 0;
int32_t ai_match_play_log = 0;
int32_t ai_match_goals_to_stop = 0;
int32_t ai_match_person = AI_MATCH_NO_PERSON;

namespace {

// A puck on a straight path into a goal mouth at over 2 m/s is on its way at
// the goal; whether it was a shot on goal is told when that path ends.
constexpr float SHOT_SPEED = 0.02f;   // a shot moves at least this fast (m per tick)
constexpr float SHOT_ZONE = 3.0f;     // and reaches this near the goal line
constexpr float GOALIE_TOUCH = 0.6f;  // or turned away with the goalie this near
constexpr float GOAL_HALF_WIDTH = 1.2f;
constexpr float GOAL_HEIGHT = 1.2f;
constexpr int32_t LONG_DOWN = 300;          // the log names a skater down longer than this (ticks)
constexpr float NEAR_GOAL = 18.0f;          // the log's time near the goal: the puck this near it (out and across)
constexpr float WITH_PUCK = 1.5f;           // with a skater of the attacking team this near
constexpr float BOARDS_NEAR = 0.6f;         // the puck this near the boards lies against them
constexpr float BOARDS_STILL = 1.0f;        // and moved less than this from where it came to them
constexpr int32_t SPAWN_KNOCK_TICKS = 200;  // the person down this soon after a skater appeared
constexpr float SPAWN_KNOCK_NEAR = 4.0f;    // this near it: knocked over by a spawn
constexpr float PERSON_HAS_PUCK = 2.0f;     // the person's waist this near the puck it touched last: it has it
constexpr int PERSON_SLOT = 0;

double cpu_now()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Goal g the puck is flying at: its straight path crosses the goal mouth.
int shot_target()
{
    const Body &puck = bodies[0];
    for (int g = 0; g < 2; g++) {
        const float line = goal_points[8 * g].z;
        const float toward = g == 0 ? -puck.velocity.z : puck.velocity.z;
        const float distance = g == 0 ? puck.position.z - line : line - puck.position.z;
        if (toward < SHOT_SPEED || distance < 0.0f)
            continue;
        const float t = distance / toward;
        const float x = puck.position.x + puck.velocity.x * t;
        const float y = puck.position.y + puck.velocity.y * t;
        if (std::fabs(x - rink_width * 0.5f) < GOAL_HALF_WIDTH && y < GOAL_HEIGHT)
            return g;
    }
    return -1;
}

// How far the puck is out from goal g's line.
float goal_line_distance(int g) { return std::fabs(bodies[0].position.z - goal_points[8 * g].z); }

// The puck is over goal g's line between its posts (a goal, once the match
// has seen it).
bool in_goal(int g)
{
    const float past = g == 0 ? goal_points[0].z - bodies[0].position.z : bodies[0].position.z - goal_points[8].z;
    return past > 0.0f && std::fabs(bodies[0].position.x - rink_width * 0.5f) < GOAL_HALF_WIDTH;
}

// The player slot with a segment nearest the puck, and that distance.
int nearest_slot(float &distance)
{
    int best = -1;
    distance = 1e9f;
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        const PlayerSlot &p = player_slots[i];
        if (!p.inUse || p.skeleton < 0 || !skeletons[p.skeleton].inUse)
            continue;
        for (const Segment &s : skeletons[p.skeleton].segments) {
            const float d = vec3_distance(s.position, bodies[0].position);
            if (d < distance) {
                distance = d;
                best = i;
            }
        }
    }
    return best;
}

// Team t's goalie's slot, or -1.
int goalie_slot(int t)
{
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
        if (player_slots[i].inUse && player_slots[i].team == t && player_slots[i].skeleton >= 0 &&
            ai_players[i].active && ai_role(i) == AI_ROLE_GOALIE)
            return i;
    return -1;
}

// The puck was turned away by team t's goalie: its stick touched the puck
// last (the shooter's stick touched it before), or its skater is the one
// nearest.
bool stopped_by_goalie(int t)
{
    const int goalie = goalie_slot(t);
    if (goalie >= 0 && puck_touch_head != puck_touch_tail &&
        puck_touches[(puck_touch_head - 1) & (PUCK_TOUCH_CAPACITY - 1)] == goalie)
        return true;
    float d = 0.0f;
    const int by = nearest_slot(d);
    return by >= 0 && d < GOALIE_TOUCH && by == goalie;
}

// One line for a shot that ended: where it came from, how fast, and what
// stopped it (a goal, a goalie, another skater, or nothing near: the frame).
void log_shot(int32_t tick, int team, const Vec3 &from, float speed, bool scored)
{
    std::printf("shot t %d team %d out %.1f across %.1f speed %.1f ", tick, team,
                std::fabs(from.z - goal_points[8 * team].z), from.x - rink_width * 0.5f, speed);
    if (scored) {
        // where the defending goalie was: across and out from the goal's middle, upright
        const int goalie = goalie_slot(1 - team);
        if (goalie < 0) {
            std::printf("goal\n");
            return;
        }
        const Segment &w = skeletons[player_slots[goalie].skeleton].segments[SEG_WAIST];
        std::printf("goal (goalie across %.1f out %.1f up %.2f)\n", w.position.x - rink_width * 0.5f,
                    std::fabs(w.position.z - goal_points[8 * team].z), w.orientation.row[1].y);
        return;
    }
    float d = 0.0f;
    const int by = nearest_slot(d);
    const char *what = stopped_by_goalie(1 - team)     ? "goalie"
                       : by < 0 || d > GOALIE_TOUCH    ? "frame"
                       : player_slots[by].team == team ? "mate"
                                                       : "defender";
    std::printf("%s end %.1f\n", what, goal_line_distance(team));
}

// The slot that touched the puck last, or -1.
int last_toucher()
{
    const int32_t head = puck_touch_head & (PUCK_TOUCH_CAPACITY - 1);
    const int32_t tail = puck_touch_tail & (PUCK_TOUCH_CAPACITY - 1);
    return head == tail ? -1 : puck_touches[(head - 1) & (PUCK_TOUCH_CAPACITY - 1)];
}

// The scripted person's keys this tick: 1 until it has a skater, then none
// (or the call for the puck).
void person_command()
{
    PlayerSlot &p = player_slots[PERSON_SLOT];
    std::memset(&p.command, 0, sizeof p.command);
    if (p.skeleton < 0)
        p.command.buttons = BUTTON_JOIN_RED;
    else if (ai_match_person == AI_MATCH_CALLER)
        p.command.buttons = BUTTON_CALL_PUCK;
}

// What happened to the person this tick: downs (and whether a skater that
// appeared near it lately did it), passes to it, the puck taken off it by
// its own side.
struct PersonWatch {
    int32_t downTicks = 0;
    int32_t sinceNearSpawn = SPAWN_KNOCK_TICKS;
    int32_t lastToucher = -1;
    bool reached = false;  // the last toucher's puck has come within the person's reach
    int32_t inUseBefore[MAX_SKELETONS] = {};
    int32_t phaseBefore[MAX_PLAYER_SLOTS] = {};

    void tick(AiMatchFigures &f)
    {
        const PlayerSlot &p = player_slots[PERSON_SLOT];
        const int own = p.skeleton;
        sinceNearSpawn++;
        for (int k = 0; k < MAX_SKELETONS; k++) {
            if (own >= 0 && k != own && skeletons[k].inUse && !inUseBefore[k] &&
                vec3_distance(skeletons[k].segments[SEG_WAIST].position, skeletons[own].segments[SEG_WAIST].position) <
                    SPAWN_KNOCK_NEAR)
                sinceNearSpawn = 0;
            inUseBefore[k] = skeletons[k].inUse;
        }
        if (own < 0 || !skeletons[own].inUse) {
            downTicks = 0;
            return;
        }
        f.personTicks++;
        if (ai_skater_down(own)) {
            if (downTicks++ == 0) {
                f.personDowns++;
                if (sinceNearSpawn < SPAWN_KNOCK_TICKS)
                    f.personSpawnDowns++;
            }
            if (downTicks > f.personLongestDown)
                f.personLongestDown = downTicks;
        } else {
            downTicks = 0;
        }
        for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
            if (ai_players[i].active && player_slots[i].team == 0 && ai_players[i].stickPhase == AI_STICK_PUSH &&
                phaseBefore[i] != AI_STICK_PUSH)
                f.passesTried++;
            phaseBefore[i] = ai_players[i].stickPhase;
        }
        const int by = last_toucher();
        if (by != lastToucher)
            reached = false;
        if (!reached && by >= 0 && by != PERSON_SLOT && ai_players[by].active && player_slots[by].team == 0 &&
            ai_puck_within_reach(own)) {
            const int passer = player_slots[by].skeleton;
            Vec3 at = passer >= 0 ? skeletons[passer].segments[SEG_WAIST].position : bodies[0].position;
            Vec3 puck = bodies[0].position;
            at.y = puck.y = 0.0f;
            if (vec3_distance(at, puck) > PERSON_HAS_PUCK) {
                reached = true;
                f.passesReached++;
            }
        }
        if (by != lastToucher && by >= 0 && lastToucher >= 0) {
            const bool red_ai = ai_players[lastToucher].active && player_slots[lastToucher].team == 0;
            if (by == PERSON_SLOT && red_ai)
                f.passesToPerson++;
            Vec3 waist = skeletons[own].segments[SEG_WAIST].position, puck = bodies[0].position;
            waist.y = puck.y = 0.0f;
            if (lastToucher == PERSON_SLOT && ai_players[by].active && player_slots[by].team == 0 &&
                vec3_distance(waist, puck) < PERSON_HAS_PUCK)
                f.stolenFromPerson++;
        }
        lastToucher = by;
    }
};

}  // namespace

void ai_match_prepare()
{
    build_skater_templates();
    build_stick_shape();
    build_rink();
}

void ai_match_begin(uint32_t seed, int per_side)
{
    host_role.hosting = true;
    host_role.dedicated = false;
    team_max_active = per_side;
    game_mode = GAME_MODE_GAME;
    ai_bots_wanted = -1;
    for (PlayerSlot &s : player_slots)
        s.inUse = 0;
    for (AiPlayer &a : ai_players)
        a.active = 0;
    match_random_seed(seed);
    // empty tables and a fresh rink (its goal nets too), so that a match
    // plays the same whatever was played before it in the process
    world_clear();
    build_rink();
    match_reset(host_rules_side());
    if (ai_match_person != AI_MATCH_NO_PERSON) {
        PlayerSlot &p = player_slots[PERSON_SLOT];
        std::memset(&p, 0, sizeof p);
        p.inUse = 1;
        p.team = -1;
        p.skeleton = -1;
        std::snprintf(p.name, PLAYER_NAME_SIZE, "Person");
    }
    for (int i = 0; i < per_side; i++) {
        if (!ai_match_blue_only && (i > 0 || ai_match_person == AI_MATCH_NO_PERSON))
            ai_add(0);
        if (!ai_match_red_only)
            ai_add(1);
    }
}

AiMatchFigures ai_match_play(uint32_t seed, int per_side, int32_t period_ticks, int32_t max_ticks)
{
    AiMatchFigures f = {};
    const double start = cpu_now();
    ai_match_begin(seed, per_side);
    PersonWatch person;
    int32_t down[MAX_PLAYER_SLOTS] = {};
    long down_ticks = 0, skater_ticks = 0;
    int flying = -1;                 // goal a shot on goal is on its way to
    int32_t shot_score[2] = {0, 0};  // score when that shot began
    Vec3 shot_from = vec3(0, 0, 0);
    float shot_speed = 0.0f;
    int32_t boards_ticks = 0;
    int32_t phase_before[MAX_PLAYER_SLOTS] = {};
    int32_t swings[2][2] = {};        // [team][slap]
    int32_t near_goal_ticks[2] = {};  // ticks a team had the puck near the goal it attacks
    Vec3 boards_anchor = vec3(0, 0, 0);
    bool started = false;
    while (!game_over && (max_ticks <= 0 || f.ticks < max_ticks) &&
           (ai_match_goals_to_stop <= 0 || score[0] + score[1] < ai_match_goals_to_stop)) {
        if (ai_match_person != AI_MATCH_NO_PERSON)
            person_command();
        ai_tick();
        team_tick();
        world_step(host_rules_side());
        match_tick(host_rules_side());
        tick_counter++;
        apply_events(host_rules_side());
        f.ticks++;
        if (ai_match_person != AI_MATCH_NO_PERSON)
            person.tick(f);
        if (ai_match_trace_every > 0 && f.ticks % ai_match_trace_every == 0) {
            std::printf("t %d p%d clk %d fo %d gp %d puck %.1f %.1f %.1f |", f.ticks, period, period_clock,
                        faceoff_clock, goal_pause, bodies[0].position.x, bodies[0].position.y, bodies[0].position.z);
            for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
                const PlayerSlot &p = player_slots[i];
                if (!p.inUse || p.skeleton < 0)
                    continue;
                const Segment &w = skeletons[p.skeleton].segments[SEG_WAIST];
                std::printf(" %d%c(%.1f,%.1f u%.2f h%.0f v%.0f s%.1f w%.3f f%.0f t%.1f)", i, p.team ? 'B' : 'R',
                            w.position.x, w.position.z, w.orientation.row[1].y,
                            std::atan2(-w.orientation.row[2].x, -w.orientation.row[2].z) * 57.3f,
                            std::atan2(w.velocity.x, w.velocity.z) * 57.3f,
                            std::sqrt(w.velocity.x * w.velocity.x + w.velocity.z * w.velocity.z) * 100.0f,
                            w.angularVelocity.y, p.command.forward, p.command.turn);
            }
            std::printf("\n");
        }
        if (!started && period == 0 && (tick_counter > 50 || ai_match_red_only || ai_match_blue_only)) {
            start_game();
            started = true;
        }
        if (period_ticks > 0 && period_clock > period_ticks)
            period_clock = period_ticks;
        if (period > f.periods)
            f.periods = period;
        if (ai_match_play_log && faceoff_clock == 0 && goal_pause == 0) {
            for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
                const AiPlayer &a = ai_players[i];
                if (a.active && a.stickPhase != AI_STICK_CARRY && phase_before[i] == AI_STICK_CARRY)
                    swings[player_slots[i].team & 1][a.swingSide > 0.0f]++;
                phase_before[i] = a.stickPhase;
            }
            for (int t = 0; t < 2; t++)
                if (goal_line_distance(t) < NEAR_GOAL &&
                    std::fabs(bodies[0].position.x - rink_width * 0.5f) < NEAR_GOAL) {
                    float d = 0.0f;
                    const int by = nearest_slot(d);
                    if (by >= 0 && d < WITH_PUCK && player_slots[by].team == t)
                        near_goal_ticks[t]++;
                }
        }
        // skaters off their feet
        for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
            const PlayerSlot &p = player_slots[i];
            if (!p.inUse || p.skeleton < 0 || !skeletons[p.skeleton].inUse) {
                down[i] = 0;
                continue;
            }
            skater_ticks++;
            if (ai_skater_down(p.skeleton)) {
                down_ticks++;
                if (++down[i] > f.longestDown)
                    f.longestDown = down[i];
            } else {
                if (ai_match_play_log && down[i] > LONG_DOWN) {
                    const Segment &w = skeletons[p.skeleton].segments[SEG_WAIST];
                    std::printf("down t %d slot %d team %d %s %.2f s at %.1f %.1f\n", f.ticks, i, p.team,
                                ai_role(i) == AI_ROLE_GOALIE ? "goalie" : "skater", down[i] / 100.0, w.position.x,
                                w.position.z);
                }
                down[i] = 0;
            }
        }
        // shots on goal: a puck on a straight path into a goal mouth at over
        // 2 m/s that scores, or that the defending goalie turns away or that
        // gets within SHOT_ZONE of the goal line (a save); a pass or a carry
        // that points at the goal from far out and dies on the way, or a shot
        // another skater blocks, is none
        if (flying != -1 && score[flying] != shot_score[flying]) {
            if (ai_match_play_log)
                log_shot(f.ticks, flying, shot_from, shot_speed, true);
            f.shots[flying]++;
            flying = -1;
        }
        if (!bodies[0].inUse || faceoff_clock > 0 || goal_pause > 0) {
            flying = -1;
            boards_ticks = 0;
            continue;
        }
        const int target = shot_target();
        if (flying != -1 && target != flying && !in_goal(flying)) {
            if (goal_line_distance(flying) < SHOT_ZONE || stopped_by_goalie(1 - flying)) {
                if (ai_match_play_log)
                    log_shot(f.ticks, flying, shot_from, shot_speed, false);
                f.shots[flying]++;
                f.saves[1 - flying]++;
            }
            flying = -1;
        }
        if (flying == -1 && target != -1) {
            flying = target;
            shot_score[0] = score[0];
            shot_score[1] = score[1];
            shot_from = bodies[0].position;
            shot_speed = vec3_length(bodies[0].velocity) * 100.0f;
        }
        // the puck against the boards, left alone
        RinkContact hit;
        Vec3 at = bodies[0].position;
        at.y = BOARDS_NEAR + 0.5f;
        if (rink_sphere_contact(at, BOARDS_NEAR, hit) && hit.normal.y == 0.0f) {
            if (boards_ticks == 0 || vec3_distance(boards_anchor, bodies[0].position) > BOARDS_STILL) {
                boards_anchor = bodies[0].position;
                boards_ticks = 0;
            }
            if (++boards_ticks > f.longestBoards)
                f.longestBoards = boards_ticks;
        } else {
            boards_ticks = 0;
        }
    }
    if (ai_match_play_log)
        std::printf("swings sweep %d %d slap %d %d near-goal-with-puck ticks %d %d\n", swings[0][0], swings[1][0],
                    swings[0][1], swings[1][1], near_goal_ticks[0], near_goal_ticks[1]);
    f.goals[0] = score[0];
    f.goals[1] = score[1];
    // goals scored without a shot seen in flight (a push over the line) were shots too
    for (int t = 0; t < 2; t++)
        if (f.shots[t] < f.goals[t] + f.saves[1 - t])
            f.shots[t] = f.goals[t] + f.saves[1 - t];
    f.downShare = skater_ticks ? (float)down_ticks / (float)skater_ticks : 0.0f;
    f.cpuSeconds = cpu_now() - start;
    return f;
}
