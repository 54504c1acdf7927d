#include "server/reply_limit.h"

static int32_t window_of(int32_t tick)
{
    // Floor division, so negative ticks (never used, but cheap to get right)
    // fall into their own windows.
    return tick >= 0 ? tick / REPLY_LIMIT_WINDOW_TICKS : -1 - (-1 - tick) / REPLY_LIMIT_WINDOW_TICKS;
}

bool reply_limit_take(ReplyLimits &limits, uint32_t address, int32_t now)
{
    if (now != limits.tickOfCount) {
        limits.tickOfCount = now;
        limits.repliesThisTick = 0;
    }
    if (limits.repliesThisTick >= REPLY_LIMIT_PER_TICK)
        return false;
    // Multiplicative hash; a colliding address takes the entry over with a
    // fresh count, which the per-tick limit still bounds.
    const uint32_t index = (address * 2654435761u) >> 22;
    static_assert(REPLY_LIMIT_TABLE_SIZE == 1 << 10, "the hash gives 10 bits");
    ReplyAllowance &a = limits.allowances[index];
    const int32_t window = window_of(now);
    if (a.address != address || a.window != window) {
        a.address = address;
        a.window = window;
        a.count = 0;
    }
    if (a.count >= REPLY_LIMIT_PER_ADDRESS)
        return false;
    a.count += 1;
    limits.repliesThisTick += 1;
    return true;
}
