/*
 * Runs one authoritative tick as a fixed sequence of calls that share the world state and
 * tick_counter. server_tick wraps host_tick_steps with recording, the counter and the events.
 */
#include "server/game_tick.h"

#include "common/host_role.h"
#include "replay/replay_writer.h"
#include "server/prediction_source.h"
#include "server/server_side.h"
#include "sim/ai/ai.h"
#include "sim/rules/event_log.h"
#include "sim/rules/match.h"
#include "sim/rules/teams.h"
#include "sim/physics/world.h"
#include "sim/rules/world_tick.h"

bool snapshot_tick() { return tick_counter % 2 == 0; }

// Adds in uint32_t because signed overflow is undefined in C++.
void advance_tick_counter() { tick_counter = (int32_t)((uint32_t)tick_counter + 1u); }

void host_tick_steps()
{
    server_refresh_budgets();
    server_receive();
    prediction_take_queued_commands();
    ai_tick();
    team_tick();
    world_step(host_rules_side());
    match_tick(host_rules_side());
    if (snapshot_tick())
        server_send();
}

void server_tick()
{
    host_tick_steps();
    // Must precede the counter's advance, so the frame carries this tick's number.
    replay_record_tick();
    advance_tick_counter();
    apply_events(host_rules_side());
}
