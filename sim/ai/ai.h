// Computer players: a slot whose command is made here every tick instead of
// by a person's keys or a ControlInput. The AI reads only what a player on the
// ice could see (skaters, sticks, the puck, the match clock and score), never
// the random source, and runs headless and deterministically.
//
// Roles, worked out every tick from the slots on each team: a team of three
// or more puts its lowest AI slot in goal; every other AI player is a skater.
// Of a team's skaters the one nearest the puck chases it; the others hold
// places of a formation that follows the puck (two forwards, two defenders).
#pragma once

#include <cstdint>

#include "sim/physics/world.h"

// A person asking a computer team-mate that has the puck to pass it to them
// (the C key). The bit travels in the command's buttons like any other; the
// skater's own control and the team handling read none of it, so a server
// without computer players passes it by.
constexpr int32_t BUTTON_CALL_PUCK = 128;

enum AiRole {
    AI_ROLE_SKATER = 0,
    AI_ROLE_GOALIE = 1,
};

// What a skater is doing with the stick.
enum AiStickPhase {
    AI_STICK_CARRY = 0,   // blade down toward the puck
    AI_STICK_WINDUP = 1,  // blade raised, drawn to the side the swing starts from
    AI_STICK_SWING = 2,   // blade down, swept across
    AI_STICK_PUSH = 3,    // a pass: the blade's face square, pushed along
    AI_STICK_LET_GO = 4,  // after the push: braking away, then the blade raised
};

// How well computer players play. Zeroed records play normal.
enum AiLevelId {
    AI_LEVEL_NORMAL = 0,
    AI_LEVEL_EASY = 1,
    AI_LEVEL_HARD = 2,
    AI_LEVEL_COUNT = 3,
};

// The levels' names by AiLevelId ("normal", "easy", "hard"), and the level
// of a name or -1.
extern const char *const ai_level_names[AI_LEVEL_COUNT];
int ai_level_by_name(const char *name);

// The level AI players added to each team (Red, Blue) from now on play at.
extern int32_t ai_new_level[2];

struct AiPlayer {
    int32_t active;         // this slot is a computer player
    int32_t team;           // the team it joins (0 Red, 1 Blue)
    int32_t number;         // the N of its name "Bot N"
    int32_t stickPhase;     // AiStickPhase
    int32_t phaseTicks;     // ticks spent in the phase
    float swingSide;        // -1: swept from the stick side to the right; +1 the other way
    int32_t downTicks;      // ticks its skater has been off its feet
    int32_t joinWaitTicks;  // ticks it has waited as a spectator for a clear spawn point
    int32_t level;          // AiLevelId
    int32_t passingTo;      // 1 + the slot of the person it is getting the puck to; 0 none
    Vec3 pushTo;            // a push pass sends the puck to this point on the ice
};

extern AiPlayer ai_players[MAX_PLAYER_SLOTS];

// Dedicated server: the number of AI players it keeps on the ice, or -1 when
// AI players are only added and removed by hand (hosted games, tests).
extern int32_t ai_bots_wanted;

// Takes a free slot for an AI player joining `team` (named "Bot N", logged as
// joined like anyone); the slot, or -1 when none is free.
int ai_add(int team);
// Frees an AI slot (its skater too) and logs the exit; other slots are ignored.
void ai_remove(int slot);
// The highest AI slot of the team (either team when team is -1), or -1.
int ai_last_of_team(int team);
// Removes every AI player.
void ai_remove_all();
// Adds AI players until both teams have team_max_active players.
void ai_fill_teams();
// Players of a team that are not AI (the spectators when team is -1).
int ai_count_humans(int team);
int ai_count_team(int team, bool ai_only);

// Authoritative side, once per tick between receiving the players' input and
// team_tick: keeps ai_bots_wanted AI players, lets a person who asks to join
// a full team take the place of one of its AI players, and fills every AI
// slot's command. Changes no command while no AI player exists (it only keeps
// track of the people's calls for the puck).
void ai_tick();

// The command of one slot for this tick from the world and match state; the
// slot's AiPlayer record keeps its stick phase. `role` is AiRole.
void ai_command(int slot, int role, Command &out);
// The waist's up axis below this: a skater is off its feet.
constexpr float AI_DOWN_UP_AXIS = 0.75f;
// Whether a skater is off its feet (lying or nearly so).
bool ai_skater_down(int skeleton);
// A person's "get up" key: while the skater is down, or not yet upright
// again after it, the computer players' getting-up rounds set the command's
// crouch, turn, forward push and stick; `down_ticks` counts the ticks at it
// (0 to start). False, and down_ticks 0, once the skater is up.
bool ai_get_up_command(int skeleton, int32_t &down_ticks, Command &c);
// The person in `slot` has called for the puck (BUTTON_CALL_PUCK) within the
// last CALL_HOLD_TICKS and has not had it since.
bool ai_puck_called(int slot);

// The puck lies where the skater (by skeleton) can put its stick on it
// without skating, and slides slowly enough to be kept: how a pass is
// received by someone who reaches for it.
bool ai_puck_within_reach(int skeleton);

// The role of an AI slot on its team this tick.
int ai_role(int slot);
