// The per-thread caches of string_res records: freed, and closed, when their thread ends.
#include <pthread.h>
#include <unistd.h>
#include "collections/string_records_internal.hh"
#include "startup.hh"

namespace qel {

thread_local record_cache string_records __attribute__((tls_model("initial-exec"))) = {};

namespace {
// Frees the calling thread's records and keeps none from now on: the destructions that still
// come in this thread free theirs.
void close_string_records() {
    record_cache & c = string_records;
    c.registered = true;     // closed for good: no later destruction opens it again
    c.limit = 0;
    while (c.count != 0) ::free(c.slot[--c.count]);
}

pthread_key_t records_key;
bool records_key_made;
pthread_once_t records_once = PTHREAD_ONCE_INIT;
void end_of_thread(void *) { close_string_records(); }
void make_records_key() { records_key_made = pthread_key_create(&records_key, end_of_thread) == 0; }

// The main thread's records, at the string unit's shutdown step (the main thread runs no
// thread-end destructors).
struct main_records {
    main_records() = default;
    ~main_records() { close_string_records(); }
} main_string_records __attribute__((init_priority(QEL_PRIO_STRING)));
} // namespace

// A non-null value, so that the key's destructor runs when the thread ends.  A thread whose end
// cannot be told keeps no records.  The main thread sets no value: the shutdown step frees its
// records, and a key made after the process's first 32 takes storage for its values that the
// main thread never gives back.
void register_string_records() {
    string_records.registered = true;
    if (gettid() != getpid()) {
        pthread_once(&records_once, make_records_key);
        if (!records_key_made || pthread_setspecific(records_key, &string_records) != 0) return;
    }
    string_records.limit = record_cache_max;
}

} // namespace qel
