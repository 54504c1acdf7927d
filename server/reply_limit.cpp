#include "server/reply_limit.h"

#include <cstring>

ReplyAllowance reply_allowances[REPLY_LIMIT_TABLE_SIZE];
static int32_t tick_of_count = 0;
static int32_t replies_this_tick = 0;

void reply_limit_clear()
{
    std::memset(reply_allowances, 0, sizeof reply_allowances);
    tick_of_count = 0;
    replies_this_tick = 0;
}

static int32_t window_of(int32_t tick)
{
    // Floor division, so negative ticks (never used, but cheap to get right)
    // fall into their own windows.
    return tick >= 0 ? tick / REPLY_LIMIT_WINDOW_TICKS : -1 - (-1 - tick) / REPLY_LIMIT_WINDOW_TICKS;
}

int reply_limit_take(uint32_t address, int32_t now)
{
    if (now != tick_of_count) {
        tick_of_count = now;
        replies_this_tick = 0;
    }
    if (replies_this_tick >= REPLY_LIMIT_PER_TICK)
        return 0;
    // Multiplicative hash; a colliding address takes the entry over with a
    // fresh count, which the per-tick limit still bounds.
    const uint32_t index = (address * 2654435761u) >> 22;
    static_assert(REPLY_LIMIT_TABLE_SIZE == 1 << 10, "the hash gives 10 bits");
    ReplyAllowance &a = reply_allowances[index];
    const int32_t window = window_of(now);
    if (a.address != address || a.window != window) {
        a.address = address;
        a.window = window;
        a.count = 0;
    }
    if (a.count >= REPLY_LIMIT_PER_ADDRESS)
        return 0;
    a.count += 1;
    replies_this_tick += 1;
    return 1;
}
