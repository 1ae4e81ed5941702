/*
 * Gives a process without a threading runtime its behaviour: interrupt control does nothing,
 * threading_enabled() answers false, and the blocking_lock operations neither block nor record
 * anything.
 */
#include "bits/interrupts.hh"

extern "C" {
// The interrupt hooks lie in the no-preemption section with the heap's inner routines.
QEL_NOPREEMPT void disable_interrupts(void) {}
QEL_NOPREEMPT void enable_interrupts(bool) {}
// An alias binds to the body in this file, so this name still reaches it after another definition
// replaces the weak one.
void qel_default_disable_interrupts(void) __attribute__((alias("disable_interrupts")));
void qel_default_enable_interrupts(bool) __attribute__((alias("enable_interrupts")));
QEL_NOPREEMPT bool poll_interrupts(void) { return false; }
bool threading_enabled(void) { return false; }
bool qel_default_threading_enabled(void) __attribute__((alias("threading_enabled")));
}

namespace qel {
// Both flags are ignored and the remaining fields stay unwritten; no operation below reads them.
void _constructor(blocking_lock & self, bool, bool) {
    self.lock.lock = false;
    self.blocked_threads.link.next = nullptr;
    self.blocked_threads.link.prev = nullptr;
}
void _destructor(blocking_lock &) {}
void lock(blocking_lock &) {}
bool try_lock(blocking_lock &) { return false; }
void unlock(blocking_lock &) {}
void on_notify(blocking_lock &, thread$ *) {}
// Returns at once without calling the callback.
size_t on_wait(blocking_lock &, void (*)(void *), void *) { return 0; }
void on_wakeup(blocking_lock &, size_t) {}
size_t wait_count(blocking_lock &) { return 0; }
bool register_select$(blocking_lock &, select_node &) { return false; }
bool unregister_select$(blocking_lock &, select_node &) { return false; }
bool on_selected$(blocking_lock &, select_node &) { return true; }
} // namespace qel
