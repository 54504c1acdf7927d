// The authoritative tick: what the dedicated server, or a client that hosts,
// does every 10 ms.
#pragma once

// The steps of server_tick, in this order:
// refresh the send budgets (and the master heartbeat when due), receive and
// handle every datagram, the computer players (ai_tick), team handling
// (team_tick), one world step (world_step, which also credits its goals), the
// match rules (match_tick), and on even ticks one snapshot to every client.
void host_tick_steps();

// One authoritative tick, on the dedicated server and in a hosted game alike:
// host_tick_steps, a replay frame when recording, tick_counter + 1, then the
// events of this tick are applied.
void server_tick();

// Snapshots go out on the even ticks counted from the last world reset.
bool snapshot_tick();

// tick_counter + 1. After 2^31 - 1 it wraps to the lowest value, which is even,
// instead of overflowing.
void advance_tick_counter();
