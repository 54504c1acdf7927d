/*
 * Replaces the plain global new and delete with malloc and free, counting arrays once through the
 * scalar form.
 */
#include "bench/allocation_counter.h"

#include <cstdlib>
#include <new>

uint64_t bench_allocations;

void *operator new(std::size_t size)
{
    bench_allocations++;
    // A zero size asks for one byte, since malloc(0) may return null and would abort here.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    std::abort();
}

void *operator new[](std::size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
