// The processor's free-running counter, read once at start-up to seed the random state.
#pragma once
#include <stdint.h>

static inline uint64_t qel_read_counter(void) {
#if defined(__aarch64__)
    uint64_t v;
    __asm__ __volatile__("mrs %0, cntvct_el0" : "=r"(v));
    return v;
#elif defined(__x86_64__)
    uint32_t lo, hi;
    __asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
    return ((uint64_t)hi << 32) | lo;
#else
#error "no counter register for this architecture"
#endif
}
