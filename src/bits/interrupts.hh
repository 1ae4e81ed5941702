// Library-internal: whether a threading runtime replaced the interrupt hooks.  Calling the hooks
// costs two calls through the dynamic symbol table; a hot path whose hooks are still the library's
// own empty bodies may leave the calls out, and a replaced pair is called as always.
#pragma once
#include "bits/weakso_locks.hh"

extern "C" {
// The library's own bodies of the two hooks, under names nothing replaces.
__attribute__((visibility("hidden"))) void qel_default_disable_interrupts(void);
__attribute__((visibility("hidden"))) void qel_default_enable_interrupts(bool);
}

inline bool interrupt_hooks_replaced() {
    void (*disable)() = disable_interrupts;
    void (*enable)(bool) = enable_interrupts;
    asm("" : "+r"(disable), "+r"(enable));       // compare the addresses bound at load time
    return disable != qel_default_disable_interrupts || enable != qel_default_enable_interrupts;
}
