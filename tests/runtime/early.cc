// A library whose constructor runs before the runtime's own start-up (it is listed after it, so
// the loader initialises it first) and ends the process from there.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

__attribute__((constructor)) static void early(void) {
    const char * how = getenv("QEL_EARLY");
    // The runtime's start-up installs a SIGSEGV handler: none yet means this runs first.
    struct sigaction old;
    sigaction(SIGSEGV, nullptr, &old);
    if (how == nullptr) puts(old.sa_handler == SIG_DFL ? "before the runtime" : "after the runtime");
    if (how && strcmp(how, "exit") == 0) exit(5);
    if (how && strcmp(how, "abort") == 0) abort();
}
