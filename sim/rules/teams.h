// Teams and player slots: picking a side, spawning and removing skaters, and
// handing each player's command to its skater every tick.
#pragma once

#include "sim/physics/world.h"

// Red and Blue spawn points sit 2 m either side of centre ice; Red on the
// high-z half facing goal 0, Blue on the low-z half facing goal 1.
constexpr float SPAWN_HEIGHT = 1.25f;
constexpr float SPAWN_OFFSET = 2.0f;
// A skater appears only where no other skater's waist is this near (on the
// ice, across); the spawn point taken, the nearest clear spot of a fixed few
// behind and beside it is used, and with none clear the player waits a tick.
constexpr float SPAWN_CLEARANCE = 2.0f;

// The team's spawn point (Red 0, Blue 1) at spawning height.
Vec3 team_spawn_point(int team);
// Which skaters (by skeleton) a clearance counts; nullptr: all of them.
using SkaterFilter = bool (*)(int skeleton);

// No skater other than `ignore_skeleton` (-1: none) has its waist within
// SPAWN_CLEARANCE of `pos` across the ice.
bool spot_clear(const Vec3 &pos, int ignore_skeleton, SkaterFilter counts = nullptr);
// `want` when clear, else the first clear spot of the spawn pattern around it
// (beside it, then back along z times `back_sign`); false when none is.
bool clear_spot_near(const Vec3 &want, float back_sign, int ignore_skeleton, Vec3 &out, SkaterFilter counts = nullptr);

// Lowest slot whose in-use word is 0, or -1 when all 32 are taken.
int find_free_slot();
// Slot `slot` zero-filled and taken: in use, no skater, no team yet.
PlayerSlot &claim_slot(int slot);
// The player in `slot` leaves: its skater is removed, the slot freed, and the
// leave is logged ("NAME Exited") as every player's leave is.
void slot_leave(int slot);
// Authoritative side, once per tick before the world step: spectators join a
// team (at once in Skills and Practice, by their join buttons within
// team_max_active in Game), the spectate button removes a skater, players on
// a team without a skater get one, and every skater takes its owner's command.
void team_tick();

// Hands a slot's command to the skater it controls, the whole record.
void copy_command(const PlayerSlot &s);

// Every command that comes from outside the local control (a remote player's,
// a computer player's) goes into its slot through here: an axis or angle that
// is not a finite number is dropped (the held value stays), the others are
// clamped to the ranges the local control produces; buttons are taken as
// they are.
constexpr float LOOK_YAW_HELD_LIMIT = 2 * PI;  // watching the puck turns the look past a half turn
void command_store_checked(Command &held, const Command &fresh);
