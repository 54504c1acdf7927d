#include "sim/rules/match.h"

#include <cstring>
#include <ctime>

#include "common/math_constants.h"
#include "sim/rules/event_log.h"
#include "sim/physics/face_contacts.h"
#include "sim/physics/rigid_body.h"
#include "sim/physics/rink.h"
#include "sim/physics/world.h"

const char *const game_mode_labels[GAME_MODE_COUNT] = {"Game", "Skills", "Practice"};

MatchState match_state;
int32_t puck_hold_key_down;

// Where the puck and the vending machine are put, relative to centre ice.
constexpr float DROP_HEIGHT = 1.625f;     // fresh puck, machine, Skills re-drop
constexpr float FACEOFF_HEIGHT = 1.125f;  // puck held over centre ice
constexpr float FACEOFF_FALL_SPEED = 1.0f / 30.0f;
constexpr float MACHINE_DISTANCE = 20.0f;  // machine in front of the target goal
constexpr float FETCH_DISTANCE = 1.75f;    // Practice: puck in front of the waist

constexpr uint32_t RANDOM_DEFAULT_STATE = 0x2545f491u;
uint32_t match_random_state = RANDOM_DEFAULT_STATE;

void match_random_seed(uint32_t seed)
{
    // the xorshift generator must never hold 0
    match_random_state = seed ? seed : RANDOM_DEFAULT_STATE;
}

static uint32_t calendar_seconds() { return (uint32_t)std::time(nullptr); }
uint32_t (*host_seed_source)() = calendar_seconds;

void match_random_seed_for_host() { match_random_seed(host_seed_source()); }

uint32_t match_random_next()
{
    uint32_t x = match_random_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    match_random_state = x;
    return x;
}

static Vec3 centre_ice(float height) { return vec3(rink_width * 0.5f, height, rink_length * 0.5f); }

static bool body_is(int index, int kind) { return bodies[index].inUse && bodies[index].kind == kind; }

static void empty_puck_touches()
{
    puck_touch_head = 0;
    puck_touch_tail = 0;
}

// Puts a body at pos, at rest and upright. previousPosition is the caller's.
static void place_still(Body &body, const Vec3 &pos)
{
    body.position = pos;
    mat3_identity(body.orientation);
    vec3_zero(body.velocity);
    vec3_zero(body.angularMomentum);
    vec3_zero(body.angularVelocity);
}

static bool team_has_player(int team)
{
    for (const PlayerSlot &s : player_slots)
        if (s.inUse && s.team == team)
            return true;
    return false;
}

// ---- goals ----------------------------------------------------------------------

static bool slot_on_team(int slot, int team)
{
    return slot >= 0 && slot < MAX_PLAYER_SLOTS && player_slots[slot].inUse && player_slots[slot].team == team;
}

// Scorer: the newest touch by the scoring team; assist: the next newest touch
// by the scoring team from another player. The other team's touches are
// passed over without breaking the chain.
static void credit_players(GoalLogEntry &goal, const GoalCrossing &touched)
{
    constexpr int mask = PUCK_TOUCH_CAPACITY - 1;
    int tail = touched.touchTail & mask;
    for (int i = touched.touchHead & mask; i != tail;) {
        i = (i - 1) & mask;
        int slot = touched.touches[i];
        if (!slot_on_team(slot, goal.team))
            continue;
        if (goal.scorer == -1) {
            goal.scorer = slot;
            player_slots[slot].goals++;
        } else if (slot != goal.scorer) {
            goal.assist = slot;
            player_slots[slot].assists++;
            return;
        }
    }
}

// A goal into `touched.goal`, credited to the touches it carries.
static void credit_crossing(const RulesSide &side, const GoalCrossing &touched)
{
    const int team = touched.goal;
    if (team != 0 && team != 1)
        return;
    if (game_mode == GAME_MODE_SKILLS) {
        if (period_clock > 0 && team == skills_target) {
            score[0]++;
            skills_target = 1 - skills_target;
            goal_pause = SKILLS_GOAL_PAUSE_TICKS;
        }
        return;
    }
    if (game_mode != GAME_MODE_GAME || period < 1 || period_clock <= 0 || goal_pause != 0)
        return;
    score[team]++;
    goal_pause = GOAL_PAUSE_TICKS;
    if (period > LAST_REGULAR_PERIOD) {
        // sudden death: the first goal of overtime decides the match
        period_clock = 1;
        break_clock = BREAK_TICKS;
        game_over = 1;
    }
    if (goal_count < 0 || goal_count >= GOAL_LOG_CAPACITY)
        return;
    GoalLogEntry &goal = goal_log[goal_count];
    goal.team = team;
    goal.scorer = -1;
    goal.assist = -1;
    credit_players(goal, touched);
    if (side.authoritative)
        log_goal_event(goal.team, goal.scorer, goal.assist);
    goal_count++;
}

void credit_goal(const RulesSide &side, int team)
{
    GoalCrossing now;
    now.goal = team;
    std::memcpy(now.touches, puck_touches, sizeof now.touches);
    now.touchHead = puck_touch_head;
    now.touchTail = puck_touch_tail;
    credit_crossing(side, now);
}

void credit_goal_crossings(const RulesSide &side)
{
    for (int i = 0; i < goal_crossing_count && i < GOAL_CROSSINGS_PER_STEP; i++)
        credit_crossing(side, goal_crossings[i]);
}

// ---- per-tick rules ---------------------------------------------------------------

// One tick of the face-off: the puck hangs over centre ice with a random spin
// until the hold runs out or is released at random in its last 200 ticks.
static void puck_hold()
{
    if (body_is(0, BODY_PUCK)) {
        Body &puck = bodies[0];
        place_still(puck, centre_ice(FACEOFF_HEIGHT));
        puck.previousPosition = puck.position;
        empty_puck_touches();
        float spin[3];
        for (float &w : spin)
            w = (float)((int)(match_random_next() >> 24) - 128) / 1024.0f;
        const float inverse[3] = {puck.inverseInertia.x, puck.inverseInertia.y, puck.inverseInertia.z};
        float momentum[3];
        for (int axis = 0; axis < 3; axis++)
            momentum[axis] = inverse[axis] != 0.0f ? spin[axis] / inverse[axis] : 0.0f;
        puck.angularVelocity = vec3(spin[0], spin[1], spin[2]);
        puck.angularMomentum = vec3(momentum[0], momentum[1], momentum[2]);
        puck.velocity.y = -FACEOFF_FALL_SPEED;
    }
    faceoff_clock--;
    if (faceoff_clock < FACEOFF_RELEASE_WINDOW && (match_random_next() >> 26) == 0)
        faceoff_clock = 0;
    if (faceoff_clock < 0)
        faceoff_clock = 0;
}

// Practice: the fetch button puts the puck just in front of skater 0, moving
// with it; the hold key keeps the puck over centre ice.
static void practice_tick()
{
    const Skeleton &skater = skeletons[0];
    if (skater.inUse && (skater.command.buttons & BUTTON_FETCH_PUCK) && body_is(0, BODY_PUCK)) {
        const Segment &waist = skater.segments[SEG_WAIST];
        Body &puck = bodies[0];
        Vec3 pos;
        vec3_add_scaled(pos, waist.position, waist.orientation.row[2], -FETCH_DISTANCE);
        place_still(puck, pos);
        puck.previousPosition = pos;
        puck.velocity = waist.velocity;
    }
    if (puck_hold_key_down)
        faceoff_clock = FACEOFF_TICKS;
    if (faceoff_clock > 0)
        puck_hold();
}

// After a Skills goal the puck comes back to centre ice and the machine moves
// in front of the next target goal, turned to face it.
static void skills_redrop()
{
    if (body_is(0, BODY_PUCK)) {
        Body &puck = bodies[0];
        place_still(puck, centre_ice(DROP_HEIGHT));
        puck.previousPosition = puck.position;
    }
    if (body_is(1, BODY_VENDING_MACHINE)) {
        Body &machine = bodies[1];
        Vec3 pos = centre_ice(DROP_HEIGHT);
        pos.z += skills_target == 0 ? -MACHINE_DISTANCE : MACHINE_DISTANCE;
        place_still(machine, pos);
        if (skills_target != 0)
            mat3_rotate_about_axis(machine.orientation, vec3(0, 1, 0), PI);
    }
}

static void skills_tick(const RulesSide &side)
{
    if (period_clock == 0) {
        // the restart after "Time Up"; the reset clears every command, so
        // one reset serves all the players asking for it
        for (const PlayerSlot &s : player_slots)
            if (s.inUse && (s.command.buttons & BUTTON_SPECTATE))
                match_reset(side);
    }
    if (goal_pause == 0 && period_clock > 0)
        period_clock--;
    if (goal_pause > 0) {
        goal_pause--;
        if (goal_pause == 0)
            skills_redrop();
    }
}

static void game_tick(const RulesSide &side)
{
    if (faceoff_clock > 0)
        puck_hold();
    if (side.unattended && period == 0 && period_clock > DEDICATED_WARMUP_TICKS && team_has_player(0) &&
        team_has_player(1))
        period_clock = DEDICATED_WARMUP_TICKS;
    if (game_over) {
        break_clock--;
        if (break_clock <= 0)
            match_reset(side);
        return;
    }
    if (goal_pause != 0) {
        goal_pause--;
        if (goal_pause <= 0) {
            goal_pause = 0;
            faceoff_clock = FACEOFF_TICKS;
        }
        return;
    }
    if (period_clock > 0) {
        if (faceoff_clock <= 0)
            period_clock--;
        if (period_clock == 0) {
            period++;
            break_clock = BREAK_TICKS;
        }
        return;
    }
    // a break: intermission, start of game, or the end of a decided match
    if (period > LAST_REGULAR_PERIOD && score[0] != score[1]) {
        break_clock = BREAK_TICKS;
        game_over = 1;
        return;
    }
    break_clock--;
    if (break_clock <= 0) {
        period_clock = PERIOD_TICKS;
        faceoff_clock = FACEOFF_TICKS;
    }
}

void match_tick(const RulesSide &side)
{
    switch (game_mode) {
    case GAME_MODE_PRACTICE:
        practice_tick();
        break;
    case GAME_MODE_SKILLS:
        skills_tick(side);
        break;
    case GAME_MODE_GAME:
        game_tick(side);
        break;
    default:
        break;
    }
}

void start_game()
{
    if (period != 0)
        return;
    period_clock = 0;
    period = 1;
    break_clock = START_BREAK_TICKS;
}

// ---- resets -------------------------------------------------------------------

void match_reset(const RulesSide &side)
{
    match_number = side.authoritative ? match_number + 1 : server_match_number;
    period_clock = game_mode == GAME_MODE_SKILLS ? SKILLS_TICKS : PERIOD_TICKS;
    score[0] = 0;
    score[1] = 0;
    goal_pause = 0;
    period = 0;
    game_over = 0;
    skills_target = 0;
    goal_count = 0;
    event_log_clear();
    for (PlayerSlot &s : player_slots) {
        s.goals = 0;
        s.assists = 0;
        s.team = -1;
    }
    world_reset(side);
}

void world_reset(const RulesSide &side)
{
    bond_count = 0;
    bond_count_at_step_start = 0;
    tick_counter = 0;
    for (Body &b : bodies)
        b.inUse = 0;
    for (Skeleton &s : skeletons)
        s.inUse = 0;
    for (PlayerSlot &s : player_slots) {
        s.unusedMarker = -1;
        s.skeleton = -1;
        s.command = Command{};
        s.lookWrapSign = 0;
    }
    empty_puck_touches();
    if (!side.authoritative)
        return;
    create_body(BODY_PUCK, centre_ice(DROP_HEIGHT), 0.0f);
    if (game_mode == GAME_MODE_SKILLS) {
        Vec3 pos = centre_ice(DROP_HEIGHT);
        pos.z -= MACHINE_DISTANCE;
        create_body(BODY_VENDING_MACHINE, pos, 0.0f);
    }
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
        if (player_slots[i].inUse)
            log_slot_event(i);
}
