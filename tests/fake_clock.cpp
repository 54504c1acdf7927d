/*
 * Points the clock and sleep hooks at a counter. The destructor installs the real functions, not
 * the previous ones, so scopes must not nest.
 */
#include "tests/fake_clock.h"

uint32_t fake_now;
uint32_t fake_sleep_override;

uint32_t fake_clock_ms() { return fake_now; }

void fake_sleep_ms(uint32_t n) { fake_now += fake_sleep_override ? fake_sleep_override : n; }

FakeClockScope::FakeClockScope(uint32_t start)
{
    fake_now = start;
    fake_sleep_override = 0;
    clock_ms_source = fake_clock_ms;
    sleep_ms_source = fake_sleep_ms;
}

FakeClockScope::~FakeClockScope()
{
    clock_ms_source = wall_clock_ms;
    sleep_ms_source = platform_sleep_ms;
}
