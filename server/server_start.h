// The start-up of a game's server, one path for the dedicated server and for
// a client that hosts a game (a listen server): the announced name, team size,
// flags and player limit, the random source of the face-off spins, the skater
// templates and stick, the rink, empty player slots and connections, a fresh
// match. What differs between the two comes in a ServerStart record.
#pragma once

#include <cstdint>

#include "common/host_role.h"
#include "sim/physics/world.h"

// A hosted game always plays five a side, the most a team fields.
constexpr int32_t TEAM_MAX_HOSTED = TEAM_MAX_HIGHEST;

struct ServerStart {
    int32_t dedicated;     // 1: the dedicated server, no local player
    int32_t teamMax;       // players a side, kept within TEAM_MAX_LOWEST..TEAM_MAX_HIGHEST
    int32_t gameMode;      // GameMode
    int32_t botsWanted;    // AI players kept on the ice, -1 when only added by hand
    const char *hostName;  // a hosted game: its player's name, who takes slot 0; nullptr for none
};

// Everything a game's server sets up before its first tick. The player limit
// follows the dedicated flag (PLAYER_LIMIT_DEDICATED or PLAYER_LIMIT_HOSTED);
// the ban list stays.
void server_start_game(const ServerStart &start);
