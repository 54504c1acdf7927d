/*
 * Paces a loop in fixed ticks from a replaceable millisecond clock. Each pass resets its tick
 * count, then asks tick_due until it refuses; the schedule carries the base time between passes.
 */
#include "sim/physics/tick_loop.h"

#include <sys/time.h>

#include <ctime>

#include "sim/physics/world.h"

uint32_t (*clock_ms_source)() = wall_clock_ms;
void (*sleep_ms_source)(uint32_t n) = platform_sleep_ms;

uint32_t wall_clock_ms()
{
    timeval now;
    gettimeofday(&now, nullptr);
    double ms = (double)now.tv_sec * 1000.0 + (double)now.tv_usec * 0.001;
    // Going through 64-bit integers keeps the low 32 bits; converting so large a double straight
    // to uint32_t would be undefined.
    return (uint32_t)(uint64_t)(int64_t)ms;
}

void platform_sleep_ms(uint32_t n)
{
    timespec wait;
    wait.tv_sec = (time_t)(n / 1000);
    wait.tv_nsec = (long)(n % 1000) * 1000000L;
    // A signal cuts the sleep short, which lets the loop notice a stop request.
    nanosleep(&wait, nullptr);
}

uint32_t clock_ms() { return clock_ms_source(); }

void sleep_ms(uint32_t n) { sleep_ms_source(n); }

TickSchedule server_schedule(uint32_t now) { return TickSchedule{now, SERVER_TICKS_PER_PASS, SERVER_RESYNC_FROM, 0}; }

TickSchedule client_schedule(uint32_t now) { return TickSchedule{now, CLIENT_TICKS_PER_FRAME, CLIENT_RESYNC_FROM, 0}; }

void tick_pass_start(TickSchedule &schedule) { schedule.passTicks = 0; }

bool tick_due(TickSchedule &schedule, uint32_t now)
{
    // Unsigned subtraction survives the wrap: base 4294967291 and now 5 differ by 10, so a tick is
    // due.
    if ((uint32_t)(now - schedule.base) < tick_ms || schedule.passTicks >= schedule.maxTicks)
        return false;
    schedule.passTicks++;
    // For a server 100 ms behind, three ticks move the base by 30 ms and the fourth sets it to
    // now, dropping the remaining 60 ms.
    if (schedule.passTicks < schedule.resyncFrom)
        schedule.base += tick_ms;
    else
        schedule.base = now;
    return true;
}

bool recount_players()
{
    int32_t previous = player_count;
    int32_t count = 0;
    for (const PlayerSlot &slot : player_slots)
        if (slot.inUse != 0)
            count++;
    player_count = count;
    return previous == 0 && count >= 1;
}
