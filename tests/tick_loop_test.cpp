/*
 * Checks when ticks are due and what is counted around them, using a clock that is just a number,
 * so no test waits. The schedule tests open a pass with tick_pass_start() and call tick_due()
 * until it refuses; that call also moves the base. The other tests set the shared player and tick
 * counters to known values first.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "server/game_tick.h"
#include "sim/physics/tick_loop.h"
#include "sim/physics/world.h"

namespace {

// One pass of a catch-up schedule: the base lags `lag` ms behind the clock and
// every tick takes `cost` ms of clock time.
struct CatchUpCase {
    const char *what;
    bool client;
    uint32_t start;
    uint32_t lag;
    uint32_t cost;
    int ticks;          // ticks the pass runs
    uint32_t lagAfter;  // clock - base when the pass ends
};

TEST(TickSchedule, CatchUpRunsAtMostAFewTicksAndThenResynchronises)
{
    // The server's first three ticks move the base by 10 ms each, the fourth sets it to now, and a
    // fifth is the last. With lag 100 and cost 9, the fourth sets the base to 5027 and the clock
    // reaches 5036, too early for a fifth. A client does the same with six, seven and eight.
    const CatchUpCase cases[] = {
        {"on time", false, 5000, 0, 0, 0, 0},
        {"not yet due", false, 5000, 9, 0, 0, 9},
        {"one tick due", false, 5000, 10, 0, 1, 0},
        {"three ticks advance the base", false, 5000, 35, 0, 3, 5},
        {"lag of 100 ms: four ticks, base at now", false, 5000, 100, 0, 4, 0},
        {"fourth tick took 9 ms: no fifth", false, 5000, 100, 9, 4, 9},
        {"fourth tick took 10 ms: a fifth", false, 5000, 100, 10, 5, 10},
        {"far behind drops the backlog", false, 5000, 100000, 0, 4, 0},
        {"clock wraps between base and now", false, 0xFFFFFFFBu, 30, 0, 3, 0},
        {"clock wraps during the pass", false, 0xFFFFFFF0u, 100, 10, 5, 10},
        {"client, lag of 100 ms: seven ticks", true, 5000, 100, 0, 7, 0},
        {"client, six ticks advance the base", true, 5000, 65, 0, 6, 5},
        {"client, slow ticks: eight", true, 5000, 100, 10, 8, 10},
    };
    for (const CatchUpCase &c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t now = c.start;
        TickSchedule s = c.client ? client_schedule(now - c.lag) : server_schedule(now - c.lag);
        tick_pass_start(s);
        int ticks = 0;
        while (tick_due(s, now)) {
            ticks++;
            now += c.cost;
        }
        EXPECT_EQ(ticks, c.ticks);
        // Unsigned subtraction stays right over the wrap: from 0xFFFFFFF0, two ticks of 10 ms
        // bring the clock to 4.
        EXPECT_EQ(now - s.base, c.lagAfter);
    }
}

TEST(TickSchedule, BacklogIsDroppedNotChased)
{
    // After a 100 ms stall the next passes run one tick per 10 ms again.
    uint32_t now = 1000;
    TickSchedule s = server_schedule(now - 100);
    int perPass[4] = {};
    for (int &ticks : perPass) {
        tick_pass_start(s);
        while (tick_due(s, now))
            ticks++;
        now += 10;
    }
    // Ten ticks were owed; the fourth sets the base to 1000, so the passes at 1010, 1020 and 1030
    // owe one each.
    EXPECT_EQ(perPass[0], 4);
    EXPECT_EQ(perPass[1], 1);
    EXPECT_EQ(perPass[2], 1);
    EXPECT_EQ(perPass[3], 1);
}

TEST(TickLoop, FirstPlayerOnAnEmptyServerStartsAFreshMatch)
{
    for (PlayerSlot &slot : player_slots)
        slot.inUse = 0;
    player_count = 0;
    // Slots in use before each recount, and whether that recount starts a match.
    struct Step {
        int inUse;
        bool fresh;
    } steps[] = {
        {0, false}, {0, false}, {1, true}, {1, false}, {2, false}, {1, false}, {0, false}, {3, true}, {3, false},
    };
    int fresh = 0;
    for (const Step &step : steps) {
        for (int i = 0; i < MAX_PLAYER_SLOTS; i++)
            player_slots[i].inUse = i < step.inUse ? 1 : 0;
        // Compares with the player_count left by the previous call, so the order of steps matters:
        // 0 to 3 starts a match, 2 to 1 does not.
        bool started = recount_players();
        EXPECT_EQ(started, step.fresh) << "with " << step.inUse << " players";
        EXPECT_EQ(player_count, step.inUse);
        fresh += started;
    }
    EXPECT_EQ(fresh, 2);
    for (PlayerSlot &slot : player_slots)
        slot.inUse = 0;
    player_count = 0;
}

TEST(ServerTick, SnapshotsGoOutOnEvenTicksFromTheReset)
{
    tick_counter = 0;
    bool sent[6];
    for (bool &s : sent) {
        // Asked before server_tick(), which moves the counter on.
        s = snapshot_tick();
        server_tick();
    }
    const bool expected[6] = {true, false, true, false, true, false};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(sent[i], expected[i]) << "tick " << i;
    EXPECT_EQ(tick_counter, 6);
}

TEST(ServerTick, TickCounterWrapsInsteadOfOverflowing)
{
    // INT32_MAX is odd and INT32_MIN even, so snapshots keep alternating across the wrap. Plain
    // signed overflow would be undefined in C++.
    tick_counter = INT32_MAX;
    EXPECT_FALSE(snapshot_tick());
    advance_tick_counter();
    EXPECT_EQ(tick_counter, INT32_MIN);
    EXPECT_TRUE(snapshot_tick());
    tick_counter = 0;
}

}  // namespace
