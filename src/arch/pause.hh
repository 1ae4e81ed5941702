// One step of a spin lock's back-off.
#pragma once

static inline void qel_pause(void) {
#if defined(__aarch64__)
    // A full inner-shareable barrier: the waiting core lets the holder's stores drain.
    __asm__ __volatile__("dmb ish" ::: "memory");
#elif defined(__x86_64__)
    __asm__ __volatile__("pause" ::: "memory");
#else
#error "no pause step for this architecture"
#endif
}
