// Counts the heap allocations made through operator new in the bench binary,
// so a scene can report that its steady state allocates nothing.
#pragma once

#include <cstdint>

extern uint64_t bench_allocations;
