// The processor cache topology: which last-level cache each online processor shares, read once
// from sysfs during core start-up.  Nothing in the library reads it; it is published for a
// threading library that places its threads on processors.
#pragma once
#include <stdint.h>
#include "bits/defs.hh"

extern "C" {
struct cpu_map_entry_t {
    uint32_t self;    // the processor's number in an order where processors of one cache are adjacent
    uint32_t start;   // the first such number of its group
    uint32_t count;   // processors in the group
    uint32_t cache;   // the group's index, in order of first appearance along the online list
};

struct cpu_info_t {
    const cpu_map_entry_t * llc_map;   // indexed by processor number
    // Entries in llc_map: the number of online processors.  When the online list has gaps
    // (offline processors) it is the highest online number + 1, the entries of the missing
    // numbers are all zero (count 0), and the self numbers run 0 to (online processors) - 1.
    uint64_t hthrd_count;
    uint64_t llc_count;                // distinct last-level caches; 0 when sysfs shows no usable cache
};

QEL_API extern cpu_info_t cpu_info;

// The device steps of core start-up and shutdown.
void __qelabi_device_startup(void);
void __qelabi_device_shutdown(void);
}
