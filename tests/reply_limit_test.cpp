#include <gtest/gtest.h>

#include "server/reply_limit.h"

namespace {

constexpr uint32_t A = 0x7f000002u;
constexpr uint32_t B = 0x7f000003u;

// Replies granted to `address` when it asks `asks` times, one ask per tick from `start`.
int granted(uint32_t address, int asks, int32_t start)
{
    int n = 0;
    for (int i = 0; i < asks; i++)
        n += reply_limit_take(address, start + i);
    return n;
}

TEST(ReplyLimit, EachAddressGetsItsShareInEveryWindow)
{
    reply_limit_clear();
    EXPECT_EQ(granted(A, 60, 0), REPLY_LIMIT_PER_ADDRESS);
    EXPECT_EQ(granted(B, 60, 0), REPLY_LIMIT_PER_ADDRESS);    // A's asks do not use B's share
    EXPECT_EQ(granted(A, 40, 60), 0);                         // the rest of the window stays shut
    EXPECT_EQ(granted(A, 60, 100), REPLY_LIMIT_PER_ADDRESS);  // the next window opens again
}

TEST(ReplyLimit, TheJoinScreenCycleIsNeverRefused)
{
    // One server asked every eleventh frame at 100 frames a second by three
    // players behind one address: about 27 queries a second.
    reply_limit_clear();
    int refused = 0;
    for (int32_t tick = 0; tick < 3000; tick++)
        for (int player = 0; player < 3; player++)
            if ((tick + player * 4) % 11 == 0 && !reply_limit_take(A, tick))
                refused++;
    EXPECT_EQ(refused, 0);
}

TEST(ReplyLimit, AllAddressesTogetherAreCappedPerTick)
{
    reply_limit_clear();
    int given = 0;
    for (uint32_t i = 0; i < 1000; i++)
        given += reply_limit_take(0x0a000000u + i, 5);
    EXPECT_EQ(given, REPLY_LIMIT_PER_TICK);
    EXPECT_EQ(reply_limit_take(0x0b000001u, 6), 1);  // the next tick has its own cap
}

}  // namespace
