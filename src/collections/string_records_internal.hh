// Each thread keeps the string_res records of the strings it destroyed for the next strings it
// makes, so that a short-lived string costs no allocator call for its record.  At most
// record_cache_max records are kept, so that a burst of destructions gives its storage back to
// the allocator.  A thread's records are freed when the thread ends, and the main thread's by the
// string unit's shutdown step, before the end-of-run count of unfreed storage.
#pragma once
#include "collections/string_res.hh"
#include "stdlib.hh"

namespace qel {

inline constexpr unsigned record_cache_max = 32;
struct record_cache {
    unsigned count;          // records kept, in slot[0] to slot[count - 1]
    unsigned limit;          // record_cache_max once registered, 0 before and once closed
    bool registered;         // the thread's end frees the kept records (or none are kept)
    string_res * slot[record_cache_max];
};
extern thread_local record_cache string_records __attribute__((tls_model("initial-exec")));

// Opens the calling thread's cache (limit record_cache_max) when its end can free the records.
void register_string_records();

// Storage for a string_res.
inline string_res * take_record() {
    record_cache & c = string_records;
    if (QEL_LIKELY(c.count != 0)) return c.slot[--c.count];
    return malloc<string_res>();
}

// The storage of a destroyed string_res, kept or freed.
inline void give_record(string_res * r) {
    record_cache & c = string_records;
    if (QEL_UNLIKELY(c.count >= c.limit)) {
        // A full or closed cache, or one not yet opened: its thread's first destruction opens it.
        if (!c.registered) register_string_records();
        if (c.count >= c.limit) {
            ::free(r);
            return;
        }
    }
    c.slot[c.count++] = r;
}

} // namespace qel
