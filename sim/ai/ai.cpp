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

using namespace ai_play;

namespace {

constexpr float DOWN_UP_AXIS = 0.75f;   // the waist's up axis below this: off its feet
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
constexpr float SPAWN_CLEAR = 1.6f;       // joins when no skater is this near its spawn point
constexpr int NAME_NUMBER_LIMIT = 1000;

// Nobody stands on the team's spawn point, so a skater put there now is
// clear, and no lower AI slot waits to go there this tick.
bool spawn_clear(int slot, int team)
{
    for (int i = 0; i < slot; i++)
        if (ai_players[i].active && ai_players[i].team == team && player_slots[i].inUse && player_slots[i].team == -1)
            return false;
    Vec3 spawn = centre_ice();
    spawn.z += team == 0 ? SPAWN_OFFSET : -SPAWN_OFFSET;
    for (const Skeleton &k : skeletons)
        if (k.inUse && flat_distance(flat(k.segments[SEG_WAIST].position), spawn) < SPAWN_CLEAR)
            return false;
    return true;
}

// Off its feet: crouching lifts a skater lying on its front or back; see
// GET_UP_ROUND for the rest.
void get_up(AiPlayer &ai, const View &v, Command &c)
{
    ai.downTicks++;
    ai.stickPhase = AI_STICK_CARRY;
    const int32_t round = (ai.downTicks - 1) / GET_UP_ROUND;
    const bool crouch = (ai.downTicks - 1) % GET_UP_ROUND < GET_UP_CROUCH;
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
    if (ai_skater_down(p.skeleton) || (ai.downTicks > 0 && v.up < UP_AGAIN_AXIS)) {
        get_up(ai, v, c);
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
        if (ai_players[i].active) {
            Command fresh;
            ai_command(i, ai_role(i), fresh);
            command_store_checked(player_slots[i].command, fresh);
        }
}
