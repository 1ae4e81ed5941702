// The points where a threading runtime takes over: interrupt control, the threading query and the
// operations of blocking_lock.  Every body here is trivial and weak; a definition elsewhere in the
// process replaces it for every caller, the library's own calls included.
#pragma once
#include <stddef.h>
#include "bits/defs.hh"

extern "C" {
// Bracket work that a preemptive runtime must not interrupt: disable_interrupts() before,
// enable_interrupts(...) after, on every path.
QEL_WEAK void disable_interrupts(void);
QEL_WEAK void enable_interrupts(bool poll);
QEL_WEAK bool poll_interrupts(void);
QEL_WEAK bool threading_enabled(void);
}

namespace qel {
struct thread$;        // a threading runtime's thread descriptor; never looked inside here
struct select_node;

struct __spinlock_t {
    volatile bool lock;
};
struct dlink {
    void * next;
    void * prev;
};
struct dlist {
    dlink link;
};

struct blocking_lock {
    __spinlock_t lock;
    dlist blocked_threads;
    size_t wait_count;
    bool multi_acquisition;
    bool strict_owner;
    thread$ * owner;
    size_t recursion_count;
};

QEL_WEAK void _constructor(blocking_lock & self, bool multi_acquisition, bool strict_owner);
QEL_WEAK void _destructor(blocking_lock & self);
QEL_WEAK void lock(blocking_lock & self);
QEL_WEAK bool try_lock(blocking_lock & self);
QEL_WEAK void unlock(blocking_lock & self);
QEL_WEAK void on_notify(blocking_lock & self, thread$ * t);
QEL_WEAK size_t on_wait(blocking_lock & self, void (*pp_fn)(void *), void * pp_datum);
QEL_WEAK void on_wakeup(blocking_lock & self, size_t recursion);
QEL_WEAK size_t wait_count(blocking_lock & self);
QEL_WEAK bool register_select$(blocking_lock & self, select_node & node);
QEL_WEAK bool unregister_select$(blocking_lock & self, select_node & node);
QEL_WEAK bool on_selected$(blocking_lock & self, select_node & node);
} // namespace qel
