// Start-up and shutdown order.  Every unit that has set-up or tear-down does it in a constructor
// and a destructor function of its own priority below, never in C++ static objects: libc runs
// static objects' destructors before any prioritised destructor function, so mixing the two would
// break the reverse order at shutdown.  Destructors run in reverse priority order.
#pragma once
#include "bits/defs.hh"

#define QEL_PRIO_MEMORY 101       // the heap master and the main thread's heap
#define QEL_PRIO_CORE 102         // seed, libc entry points, signal handlers, cpu topology
#define QEL_PRIO_APPREADY 103     // time zone, locale, heap statistics reset
#define QEL_PRIO_FSTREAM 110      // file-stream tables, then the standard streams
#define QEL_PRIO_LIMITS 120
#define QEL_PRIO_PARSEARGS 130
#define QEL_PRIO_PARSECONFIG 131
#define QEL_PRIO_STRSTREAM 140    // buffer-stream tables
#define QEL_PRIO_STRING 150       // the default string sharing context

extern "C" {
// Bounds of the code section qeltext_nopreempt: a preemptive runtime that finds an interrupted
// thread's program counter within them must let it run on.
struct __qel_nopreempt_region {
    void * start;
    void * stop;
};
QEL_API_PROTECTED extern const __qel_nopreempt_region __libqel_nopreempt;
}
