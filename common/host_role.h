// The process's role in a game: whether it runs the authoritative world, whether
// a local player is at it, which slot that player holds, how many players it
// admits and the name it serves under. One record, owned by the programs
// (server/, join/, client/, replay/ and the tools set it): the simulation is
// handed what it needs (host_rules_side) and never includes this header.
#pragma once

#include <cstdint>

#include "common/rules_side.h"

// Players admitted on a dedicated and on a client-hosted server.
constexpr int32_t PLAYER_LIMIT_DEDICATED = 16, PLAYER_LIMIT_HOSTED = 12;
constexpr int SERVER_NAME_SIZE = 50;

struct HostRole {
    bool hosting;         // this process runs the authoritative world
    bool dedicated;       // no local player
    int32_t localSlot;    // joined or hosting client: the local player's slot, -1 none
    int32_t playerLimit;  // PLAYER_LIMIT_DEDICATED or PLAYER_LIMIT_HOSTED
    char serverName[SERVER_NAME_SIZE];
};
extern HostRole host_role;

// The role as the match rules take it.
RulesSide host_rules_side();
