// The start-up of a game's server.
#include "server/server_start.h"

#include <cstdio>
#include <cstring>

#include "common/host_role.h"
#include "common/settings.h"
#include "server/server_side.h"
#include "sim/ai/ai.h"
#include "sim/rules/match.h"
#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"

// Resets the global host, AI, player-slot and match state in place for a new game, taking the
// per-game choices from ServerStart and the rest from settings, with the match reset last.
static int32_t clamp_team_max(int32_t team_max)
{
    if (team_max < TEAM_MAX_LOWEST)
        return TEAM_MAX_LOWEST;
    if (team_max > TEAM_MAX_HIGHEST)
        return TEAM_MAX_HIGHEST;
    return team_max;
}

void server_start_game(const ServerStart &start)
{
    std::snprintf(host_role.serverName, SERVER_NAME_SIZE, "%s", settings.servername);
    // Out-of-range sizes are pulled to the nearest limit, not refused: 9 becomes 5.
    team_max_active = clamp_team_max(start.teamMax);
    host_role.hosting = true;
    host_role.dedicated = start.dedicated;
    for (AiPlayer &ai : ai_players)
        ai.active = 0;
    // A wish for 5 gives Red 3 and Blue 2 in keep_bots; a negative one keeps ai_tick from calling
    // it.
    ai_bots_wanted = start.botsWanted;
    host_role.playerLimit = start.dedicated ? PLAYER_LIMIT_DEDICATED : PLAYER_LIMIT_HOSTED;
    build_skater_templates();
    build_stick_shape();
    game_mode = start.gameMode;
    // Each game its own face-off spins.
    match_random_seed_for_host();
    build_rink();
    server_forget_connections();
    // Only a negative setting selects the default; 0 is kept as 0.
    server_clients_per_address =
        settings.clientsperaddress >= 0 ? settings.clientsperaddress : CLIENTS_PER_ADDRESS_DEFAULT;
    for (PlayerSlot &slot : player_slots)
        slot.inUse = 0;
    player_count = 0;
    if (start.hostName != nullptr) {
        PlayerSlot &own = player_slots[0];
        own.inUse = 1;
        // strncpy leaves a name that fills the count unterminated, hence the explicit zero after
        // it.
        std::strncpy(own.name, start.hostName, PLAYER_NAME_SIZE - 1);
        own.name[PLAYER_NAME_SIZE - 1] = 0;
        // On no team and without a skeleton until the player joins.
        own.team = -1;
        own.skeleton = -1;
    }
    match_reset(host_rules_side());
}
