// Start-up and shutdown order.
//
// The three runtime steps are constructor and destructor functions of the priorities below.
// Every later unit makes its global objects as C++ static objects with init_priority(QEL_PRIO_x)
// and never uses destructor functions: libc runs static objects' destructors (in reverse order of
// construction) before any destructor function, so the units are torn down in reverse order and
// all of them before the runtime steps, whose destructor functions then run in reverse priority
// order.  Mixing the two mechanisms among the later units would break that reverse order.
#pragma once
#include "bits/defs.hh"

#define QEL_PRIO_MEMORY 101       // the heap master and the main thread's heap
#define QEL_PRIO_CORE 102         // seed, libc entry points, signal handlers, cpu topology
#define QEL_PRIO_APPREADY 103     // time zone, locale, heap statistics reset
#define QEL_PRIO_FSTREAM 110      // file-stream tables, then the standard streams
#define QEL_PRIO_LIMITS 120       // free: the limits objects are read-only data, set from load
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
