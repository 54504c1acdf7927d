// A fake millisecond clock for driving tick loops in tests: sleeping advances
// it, and nothing else does unless the test moves it.
#pragma once

#include <cstdint>

#include "sim/physics/tick_loop.h"

extern uint32_t fake_now;
// When not zero, every sleep advances the clock by this much instead of its
// argument (a coarse platform timer).
extern uint32_t fake_sleep_override;

uint32_t fake_clock_ms();
void fake_sleep_ms(uint32_t n);

// Installs the fake clock for its lifetime, starting at `start`.
struct FakeClockScope {
    explicit FakeClockScope(uint32_t start);
    ~FakeClockScope();
};
