#include "tools/aimatch/ai_match.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sim/ai.h"
#include "sim/event_log.h"
#include "sim/match.h"
#include "sim/rink.h"
#include "sim/skater.h"
#include "sim/teams.h"
#include "sim/world.h"
#include "sim/world_step.h"

int32_t ai_match_trace_every = 0;
int32_t ai_match_red_only = 0;
int32_t ai_match_blue_only = 0;
int32_t ai_match_goals_to_stop = 0;

namespace {

// A swept shot leaves at 2 to 3 m/s (the sweep skating at the goal), so a puck
// heading into a goal mouth at over 2 m/s counts as a shot on goal.
constexpr float SHOT_SPEED = 0.02f;  // a shot moves at least this fast (m per tick)
constexpr float SHOT_SLOW = 0.01f;   // a shot slower than this is over
constexpr float GOAL_HALF_WIDTH = 1.2f;
constexpr float GOAL_HEIGHT = 1.2f;
constexpr float BOARDS_NEAR = 0.6f;   // the puck this near the boards lies against them
constexpr float BOARDS_STILL = 1.0f;  // and moved less than this from where it came to them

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

}  // namespace

void ai_match_prepare()
{
    build_skater_templates();
    build_stick_shape();
    build_rink();
}

AiMatchFigures ai_match_play(uint32_t seed, int per_side, int32_t period_ticks, int32_t max_ticks)
{
    AiMatchFigures f = {};
    const double start = cpu_now();
    hosting_flag = 1;
    dedicated_flag = 0;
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
    match_reset();
    for (int i = 0; i < per_side; i++) {
        if (!ai_match_blue_only)
            ai_add(0);
        if (!ai_match_red_only)
            ai_add(1);
    }
    int32_t down[MAX_PLAYER_SLOTS] = {};
    long down_ticks = 0, skater_ticks = 0;
    int flying = -1;                 // goal a shot is on its way to
    int32_t shot_score[2] = {0, 0};  // score when that shot began
    int32_t boards_ticks = 0;
    Vec3 boards_anchor = vec3(0, 0, 0);
    bool started = false;
    while (!game_over && (max_ticks <= 0 || f.ticks < max_ticks) &&
           (ai_match_goals_to_stop <= 0 || score[0] + score[1] < ai_match_goals_to_stop)) {
        ai_tick();
        team_tick();
        world_step();
        match_tick();
        tick_counter++;
        apply_events();
        f.ticks++;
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
                down[i] = 0;
            }
        }
        if (!bodies[0].inUse || faceoff_clock > 0 || goal_pause > 0) {
            flying = -1;
            boards_ticks = 0;
            continue;
        }
        // shots on goal: counted when they start, a goal while in flight or a save
        const int target = shot_target();
        const int shooter = target == 0 ? 0 : 1;
        if (flying == -1 && target != -1) {
            flying = target;
            f.shots[shooter]++;
            shot_score[0] = score[0];
            shot_score[1] = score[1];
        } else if (flying != -1) {
            const int team = flying == 0 ? 0 : 1;
            const float speed =
                std::sqrt(bodies[0].velocity.x * bodies[0].velocity.x + bodies[0].velocity.z * bodies[0].velocity.z);
            if (score[team] != shot_score[team]) {
                flying = -1;
            } else if (target != flying && (speed < SHOT_SLOW || target == -1)) {
                f.saves[1 - team]++;
                flying = -1;
            }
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
