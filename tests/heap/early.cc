// A library whose constructor allocates before the runtime's start-up has run.
#include <signal.h>
#include <stdlib.h>
#include <string.h>

extern "C" {
__attribute__((visibility("default"))) char * qeltest_early_block = nullptr;
// Whether the runtime's start-up had not run yet (it installs the fault handlers).
__attribute__((visibility("default"))) bool qeltest_early_first = false;
}

__attribute__((constructor)) static void allocate_early() {
    struct sigaction act;
    sigaction(SIGSEGV, nullptr, &act);
    qeltest_early_first = act.sa_handler == SIG_DFL;
    qeltest_early_block = (char *)malloc(100);
    strcpy(qeltest_early_block, "early block");
    free(malloc(1000));
}
