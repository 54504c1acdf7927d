// Tick loop and clock: the world advances in fixed 10 ms ticks.
//
// The millisecond clock is an unsigned 32-bit reading that wraps about every
// 49.7 days; only differences of two readings are ever used, in unsigned 32-bit
// arithmetic, which stays right across the wrap.
//
// The clock and the sleep go through replaceable procedures so that tests can
// drive whole loops with a fake clock.
#pragma once

#include <cstdint>

constexpr uint32_t tick_ms = 10;
constexpr int32_t ticks_per_second = 1000 / (int32_t)tick_ms;

// Catch-up limits. The dedicated server runs at most 5 ticks per pass of its
// loop, and its 4th and 5th set the base to now; the client runs at most 8
// per frame, and its 7th and 8th set the base to now. A program that falls
// behind therefore drops the backlog instead of chasing it.
constexpr int32_t SERVER_TICKS_PER_PASS = 5;
constexpr int32_t SERVER_RESYNC_FROM = 4;
constexpr int32_t CLIENT_TICKS_PER_FRAME = 8;
constexpr int32_t CLIENT_RESYNC_FROM = 7;

// The wall clock in milliseconds, low 32 bits.
uint32_t wall_clock_ms();
// Suspends the thread for about n milliseconds.
void platform_sleep_ms(uint32_t n);

// Where clock_ms and sleep_ms go; the real ones unless a test replaces them.
extern uint32_t (*clock_ms_source)();
extern void (*sleep_ms_source)(uint32_t n);

uint32_t clock_ms();
void sleep_ms(uint32_t n);

// The schedule of one tick loop: when the next tick is due and how many ticks
// the current pass (server loop pass or client frame) has run.
struct TickSchedule {
    uint32_t base;       // clock reading at which the next tick is due
    int32_t maxTicks;    // ticks allowed in one pass
    int32_t resyncFrom;  // from this tick of a pass on, the base jumps to now
    int32_t passTicks;   // ticks run so far in this pass
};

// A schedule whose first tick is due `tick_ms` after `now`.
TickSchedule server_schedule(uint32_t now);
TickSchedule client_schedule(uint32_t now);

// Starts a new pass: no ticks run in it yet.
void tick_pass_start(TickSchedule &schedule);

// True when one more tick must run now: at least tick_ms have passed since the
// base and the pass has room. Moves the base on by one tick, or to `now` for
// the pass's last ticks, and counts the tick. Used as
//   tick_pass_start(s); while (tick_due(s, clock_ms())) run_one_tick();
bool tick_due(TickSchedule &schedule, uint32_t now);

// Recounts player_count from the player slots in use. True when the server
// was empty and now has a player, which is when a fresh match starts.
bool recount_players();
