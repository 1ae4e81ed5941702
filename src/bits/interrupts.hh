// Library-internal: whether a threading runtime replaced the interrupt hooks or the threading
// query.  Calling a hook costs a call through the dynamic symbol table; a hot path whose hooks are
// still the library's own bodies may leave the calls out, and a replaced hook is called as always.
#pragma once
#include <sys/single_threaded.h>
#include "bits/weakso_locks.hh"

extern "C" {
// The library's own bodies of the two hooks, under names nothing replaces.
__attribute__((visibility("hidden"))) void qel_default_disable_interrupts(void);
__attribute__((visibility("hidden"))) void qel_default_enable_interrupts(bool);
__attribute__((visibility("hidden"))) bool qel_default_threading_enabled(void);
}

inline bool interrupt_hooks_replaced() {
    void (*disable)() = disable_interrupts;
    void (*enable)(bool) = enable_interrupts;
    asm("" : "+r"(disable), "+r"(enable));       // compare the addresses bound at load time
    return disable != qel_default_disable_interrupts || enable != qel_default_enable_interrupts;
}

// threading_enabled(), without the call while the query is the library's own (which answers no).
inline bool threading_on() {
    bool (*query)() = threading_enabled;
    asm("" : "+r"(query));
    return query != qel_default_threading_enabled && query();
}

// No other thread can use a FILE: the process has one thread (the program's own are counted by
// libc, which the threading query does not see) and no threading runtime says otherwise.
inline bool sole_thread() { return __libc_single_threaded && !threading_on(); }
