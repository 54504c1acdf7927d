// Limits on replies to senders the server has never heard back from.
//
// An InfoQuery is answered at once and its sender cannot be verified, so
// queries with a forged sender address would turn the server into an
// amplifier aimed at that address (44 bytes out for every 10 in). Each source
// address may therefore get at most REPLY_LIMIT_PER_ADDRESS replies in every
// window of 100 ticks, and all addresses together at most REPLY_LIMIT_PER_TICK
// in one tick. The join screen asks one server at most about nine times a
// second (one step per frame, a step needs more than 10 ms, a pass over one
// address takes eleven steps), so even a few players behind one address stay
// well inside the limit.
#pragma once

#include <cstdint>

constexpr int REPLY_LIMIT_TABLE_SIZE = 1024;  // addresses remembered, by hash
constexpr int32_t REPLY_LIMIT_WINDOW_TICKS = 100;
constexpr int32_t REPLY_LIMIT_PER_ADDRESS = 32;  // replies per address and window
constexpr int32_t REPLY_LIMIT_PER_TICK = 16;     // replies to everybody in one tick

struct ReplyAllowance {
    uint32_t address;  // host order; 0 for an unused entry
    int32_t window;    // tick / REPLY_LIMIT_WINDOW_TICKS of the counted replies
    int32_t count;     // replies given in that window
};

// The counts; a zero-filled record has none (the server keeps its own for the
// whole run, see ServerRun).
struct ReplyLimits {
    ReplyAllowance allowances[REPLY_LIMIT_TABLE_SIZE];
    int32_t tickOfCount;      // the tick repliesThisTick counts
    int32_t repliesThisTick;  // replies to everybody in that tick
};

// Whether one more reply may go to `address` at tick `now`; counts it if so.
bool reply_limit_take(ReplyLimits &limits, uint32_t address, int32_t now);
