#include <gtest/gtest.h>

#include "server/reply_limit.h"

namespace {

constexpr uint32_t A = 0x7f000002u;
constexpr uint32_t B = 0x7f000003u;

// Each test counts in fresh limits of its own.
class ReplyLimit : public ::testing::Test {
protected:
    ReplyLimits limits{};

    bool take(uint32_t address, int32_t now) { return reply_limit_take(limits, address, now); }

    // Replies granted to `address` when it asks `asks` times, one ask per tick from `start`.
    int granted(uint32_t address, int asks, int32_t start)
    {
        int n = 0;
        for (int i = 0; i < asks; i++)
            n += take(address, start + i);
        return n;
    }
};

TEST_F(ReplyLimit, EachAddressGetsItsShareInEveryWindow)
{
    EXPECT_EQ(granted(A, 60, 0), REPLY_LIMIT_PER_ADDRESS);
    EXPECT_EQ(granted(B, 60, 0), REPLY_LIMIT_PER_ADDRESS);    // A's asks do not use B's share
    EXPECT_EQ(granted(A, 40, 60), 0);                         // the rest of the window stays shut
    EXPECT_EQ(granted(A, 60, 100), REPLY_LIMIT_PER_ADDRESS);  // the next window opens again
}

TEST_F(ReplyLimit, TheJoinScreenCycleIsNeverRefused)
{
    // One server asked every eleventh frame at 100 frames a second by three
    // players behind one address: about 27 queries a second.
    int refused = 0;
    for (int32_t tick = 0; tick < 3000; tick++)
        for (int player = 0; player < 3; player++)
            if ((tick + player * 4) % 11 == 0 && !take(A, tick))
                refused++;
    EXPECT_EQ(refused, 0);
}

TEST_F(ReplyLimit, AllAddressesTogetherAreCappedPerTick)
{
    int given = 0;
    // addresses only counted by the limit: nothing is sent to them
    for (uint32_t i = 0; i < 1000; i++)
        given += take(0x0a000000u + i, 5);
    EXPECT_EQ(given, REPLY_LIMIT_PER_TICK);
    EXPECT_TRUE(take(0x0b000001u, 6));  // the next tick has its own cap
}

}  // namespace
