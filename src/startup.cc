// The runtime steps around main.  They run before every other initialiser of the library and
// finish after every other finaliser; see startup.hh for the whole order.
#include "startup.hh"
#include <locale.h>
#include <stdlib.h>
#include <time.h>
#include "arch/counter.hh"
#include "bits/random.hh"
#include "device/cpu.hh"
#include "heap.hh"
#include "interpose.hh"

extern "C" {
extern char __start_qeltext_nopreempt[] __attribute__((visibility("hidden")));
extern char __stop_qeltext_nopreempt[] __attribute__((visibility("hidden")));

// Protected: no other module may replace it.
const __qel_nopreempt_region __libqel_nopreempt = {
    __start_qeltext_nopreempt, __stop_qeltext_nopreempt};

__attribute__((constructor(QEL_PRIO_MEMORY))) void __qelabi_memory_startup(void) {
    qel::memory_startup();
}

__attribute__((constructor(QEL_PRIO_CORE))) void __qelabi_core_startup(void) {
    qel::global_random_seed$(qel_read_counter());   // directly: a program's set_seed must not see it
    __qelabi_interpose_startup();
    __qelabi_device_startup();
}

__attribute__((constructor(QEL_PRIO_APPREADY))) void __qelabi_appready_startup(void) {
    tzset();
    // Apply the user's locale once, then run the program in "C" for every category.
    setlocale(LC_ALL, getenv("LANG"));
    setlocale(LC_ALL, "C");
    qel::heapAppStart();
}

__attribute__((destructor(QEL_PRIO_APPREADY))) void __qelabi_appready_shutdown(void) {
    qel::heapAppStop();
}

__attribute__((destructor(QEL_PRIO_CORE))) void __qelabi_core_shutdown(void) {
    __qelabi_device_shutdown();
}

__attribute__((destructor(QEL_PRIO_MEMORY))) void __qelabi_memory_shutdown(void) {
    qel::memory_shutdown();
}
}
