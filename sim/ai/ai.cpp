#include "sim/ai/ai.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/rules/event_log.h"
#include "sim/ai/ai_play.h"
#include "sim/rules/match.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/rules/teams.h"

AiPlayer ai_players[MAX_PLAYER_SLOTS];
int32_t ai_bots_wanted = -1;
int32_t ai_new_level[2] = {AI_LEVEL_NORMAL, AI_LEVEL_NORMAL};

using namespace ai_play;

namespace {

// By AiLevelId. Normal: the goalie shuffling at most half the skating speed
// is a tuning choice: at full speed the goalies of ten whole Games saved 63 %
// of the shots on goal and the Games had 3.2 goals each; at half speed 51 %
// and 4.3 goals. So are its goalie's blade keeping within 0.25 m of the
// goal's middle and its shots aimed 1 m from the middle: with the blade
// reaching the posts and shots aimed 0.75 m out, as the other levels play,
// ten Games of normal against normal had 3.4 goals each (goalies saving 53 %
// of the shots on goal); within 0.5 m and 0.9 m out, 4.5; now 5.1 (39 %).
// Easy sees the puck 0.7 s late, skates at half the speed, aims up to 3 m
// off, shoots slap shots only from 8 m and its goalie hardly shuffles; hard's
// goalie shuffles at the full skating speed and it shoots slap shots from
// 20 m. Hard beat the easy of before (0.5 s late, 0.65 of the speed, 2 m,
// 10 m, goalie 0.15; its own goalie at 0.7) by only 1.25 goals a Game in
// seeds 1 to 4, its goalie saving none of easy's 3 shots on goal.
const Level levels[AI_LEVEL_COUNT] = {
    {0, 1.0f, 0.0f, 1.0f, 0.5f, 18.0f, 0.25f},  // normal
    {70, 0.75f, 3.0f, 0.5f, 0.1f, 8.0f, 1.4f},  // easy
    {0, 0.75f, 0.0f, 1.0f, 1.0f, 20.0f, 1.4f},  // hard
};

// Where the puck was on each of the last PUCK_SEEN_TICKS ticks (a ring), for
// the levels that see it late; emptied when the tick count does not follow on
// (a new match), so a match plays the same whatever came before it.
constexpr int PUCK_SEEN_TICKS = 64;
Vec3 puck_seen[PUCK_SEEN_TICKS];
int32_t puck_seen_next;
int32_t puck_seen_filled;
int32_t puck_seen_tick = -1;

int32_t slot_now;  // the AI slot whose command is being made

}  // namespace

const char *const ai_level_names[AI_LEVEL_COUNT] = {"normal", "easy", "hard"};

int ai_level_by_name(const char *name)
{
    for (int i = 0; i < AI_LEVEL_COUNT; i++)
        if (name != nullptr && std::strcmp(name, ai_level_names[i]) == 0)
            return i;
    return -1;
}

namespace ai_play {

const Level &level_now()
{
    const int level = ai_players[slot_now].level;
    return levels[level >= 0 && level < AI_LEVEL_COUNT ? level : AI_LEVEL_NORMAL];
}

int level_now_slot() { return slot_now; }

}  // namespace ai_play

// The puck as the level sees it: where it was reactionTicks ago.
static Vec3 puck_as_seen()
{
    int32_t late = level_now().reactionTicks;
    if (late >= puck_seen_filled)
        late = puck_seen_filled - 1;
    if (late <= 0)
        return puck_position();
    return puck_seen[(puck_seen_next - 1 - late + PUCK_SEEN_TICKS) % PUCK_SEEN_TICKS];
}

static void remember_puck()
{
    if (tick_counter != puck_seen_tick + 1)
        puck_seen_filled = 0;
    puck_seen_tick = tick_counter;
    if (!puck_exists())
        return;
    puck_seen[puck_seen_next] = puck_position();
    puck_seen_next = (puck_seen_next + 1) % PUCK_SEEN_TICKS;
    if (puck_seen_filled < PUCK_SEEN_TICKS)
        puck_seen_filled++;
}

namespace {

constexpr float UP_AGAIN_AXIS = 0.95f;  // once down, it keeps getting up until this upright
constexpr float ROLL_UP_AXIS = 0.5f;    // and below this, lying: it rolls to get up
// Getting up goes in rounds: crouching (the get-up lift) most of a round, then
// standing up from the crouch, the stick swept to the other side each round;
// the kick of the legs unbending and the stick's swing free a skater lying
// on its side or wedged against the boards or a net, where crouching alone
// leaves it lying. From the second round one lying low also turns away from
// the side it lies on and pushes backward, to roll over and slide clear. In whole
// Games skaters came up some 0.8 s into a round's crouch, so rounds are short:
// with rounds of 3 s and the push from the third, a few stayed down 6 to 7 s.
// Of 3,000 skaters knocked over in seeded ways (tipped 1 to 2.6 rad, sliding
// at up to 3 m/s), 118 stayed down over 5 s when the turn and the push
// changed direction each round, 8 with this one way.
constexpr int32_t GET_UP_ROUND = 180;
constexpr int32_t GET_UP_CROUCH = 120;    // ticks of a round spent crouching
constexpr int32_t GET_UP_ROLL_ROUND = 1;  // from this round on it also turns and pushes
// An AI player joins when its team's spawn point is clear, or after waiting
// this long (someone standing there: team_tick then puts it beside the point).
constexpr int32_t JOIN_WAIT_LONGEST = 200;
constexpr int NAME_NUMBER_LIMIT = 1000;
// A call for the puck holds this long after the key is let go.
constexpr int32_t CALL_HOLD_TICKS = 150;

// Ticks left of each person's call for the puck, and the skater that called
// (a new skater in the slot has not called).
int32_t call_ticks[MAX_PLAYER_SLOTS];
int32_t call_skeleton[MAX_PLAYER_SLOTS];

// Nobody stands on the team's spawn point, so a skater put there now is
// clear, and no lower AI slot waits to go there this tick.
bool spawn_clear(int slot, int team)
{
    for (int i = 0; i < slot; i++)
        if (ai_players[i].active && ai_players[i].team == team && player_slots[i].inUse && player_slots[i].team == -1)
            return false;
    return spot_clear(team_spawn_point(team), -1);
}

// Off its feet: crouching lifts a skater lying on its front or back; see
// GET_UP_ROUND for the rest. `down_ticks` counts the ticks at it.
void get_up(int32_t &down_ticks, const View &v, Command &c)
{
    down_ticks++;
    const int32_t round = (down_ticks - 1) / GET_UP_ROUND;
    const bool crouch = (down_ticks - 1) % GET_UP_ROUND < GET_UP_CROUCH;
    c.buttons = crouch ? BUTTON_CROUCH : 0;
    if (round > 0) {
        c.stickYaw = round % 2 ? STICK_YAW_MOST : -STICK_YAW_MOST;
        c.stickPitch = BLADE_SWEEP;
    }
    if (v.up < ROLL_UP_AXIS && crouch && round > 0) {
        c.turn = v.side < 0.0f ? -1.0f : 1.0f;
        if (round >= GET_UP_ROLL_ROUND)
            c.forward = -1.0f;
    }
}

// Down, or on the way up after being down.
bool getting_up(int skeleton, int32_t down_ticks, const View &v)
{
    return ai_skater_down(skeleton) || (down_ticks > 0 && v.up < UP_AGAIN_AXIS);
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
           skeletons[skeleton].segments[SEG_WAIST].orientation.row[1].y < AI_DOWN_UP_AXIS;
}

bool ai_get_up_command(int skeleton, int32_t &down_ticks, Command &c)
{
    if (skeleton < 0 || skeleton >= MAX_SKELETONS || !skeletons[skeleton].inUse) {
        down_ticks = 0;
        return false;
    }
    const View v = view_of(skeleton);
    if (!getting_up(skeleton, down_ticks, v)) {
        down_ticks = 0;
        return false;
    }
    c.turn = 0.0f;
    c.forward = 0.0f;
    get_up(down_ticks, v, c);
    return true;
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
    slot_now = slot;
    const PlayerSlot &p = player_slots[slot];
    if (p.team != 0 && p.team != 1) {
        if (game_mode == GAME_MODE_GAME && (ai.team == 0 || ai.team == 1) &&
            (spawn_clear(slot, ai.team) || ++ai.joinWaitTicks > JOIN_WAIT_LONGEST))
            c.buttons = ai.team == 0 ? BUTTON_JOIN_RED : BUTTON_JOIN_BLUE;
        return;
    }
    if (p.skeleton < 0 || p.skeleton >= MAX_SKELETONS || !skeletons[p.skeleton].inUse || !puck_exists())
        return;
    ai.joinWaitTicks = 0;
    const View v = view_of(p.skeleton);
    if (getting_up(p.skeleton, ai.downTicks, v)) {
        ai.stickPhase = AI_STICK_CARRY;
        get_up(ai.downTicks, v, c);
        return;
    }
    ai.downTicks = 0;
    if (play_stopped() || faceoff_clock > 0) {
        ai.stickPhase = AI_STICK_CARRY;
        line_up(slot, v, c);
        return;
    }
    const Vec3 puck = puck_as_seen();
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
    PlayerSlot &p = claim_slot(slot);
    AiPlayer &ai = ai_players[slot];
    std::memset(&ai, 0, sizeof ai);
    ai.active = 1;
    ai.team = team;
    ai.number = free_bot_number();
    ai.level = ai_new_level[team];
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
    if (player_slots[slot].inUse)
        slot_leave(slot);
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

bool ai_puck_called(int slot) { return slot >= 0 && slot < MAX_PLAYER_SLOTS && call_ticks[slot] > 0; }

// Calls for the puck: held while the key is, and CALL_HOLD_TICKS after,
// until the caller has the puck.
static void hear_calls()
{
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        const PlayerSlot &p = player_slots[i];
        if (!p.inUse || ai_players[i].active || p.skeleton < 0 || p.skeleton >= MAX_SKELETONS) {
            call_ticks[i] = 0;
            continue;
        }
        if (call_skeleton[i] != p.skeleton)
            call_ticks[i] = 0;
        call_skeleton[i] = p.skeleton;
        if (p.command.buttons & BUTTON_CALL_PUCK)
            call_ticks[i] = CALL_HOLD_TICKS;
        else if (call_ticks[i] > 0)
            call_ticks[i]--;
        if (puck_exists() &&
            flat_distance(flat(skeletons[p.skeleton].segments[SEG_WAIST].position), puck_position()) < POSSESSION_REACH)
            call_ticks[i] = 0;
    }
}

void ai_tick()
{
    bool any = ai_bots_wanted > 0;
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++) {
        if (ai_players[i].active && !player_slots[i].inUse)
            ai_players[i].active = 0;
        any = any || ai_players[i].active;
    }
    hear_calls();
    if (!any)
        return;
    make_room_for_people();
    remember_puck();
    if (ai_bots_wanted >= 0)
        keep_bots();
    for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
        if (ai_players[i].active) {
            Command fresh;
            ai_command(i, ai_role(i), fresh);
            command_store_checked(player_slots[i].command, fresh);
        }
}
