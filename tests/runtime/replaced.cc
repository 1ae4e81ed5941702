// A program that replaces hooks of the library: its definitions serve the library's own calls.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include "qel.hh"

extern "C" {
// Leave no outermost frame out of back traces.
int __kernel_abort_lastframe(void) { return 0; }

// A threading library's start-up hook: called during the library's start-up with the lookup it uses.
void __qelthreadabi_interpose_startup(void * (*lookup)(void *, const char *, const char *)) {
    auto libc_write = (long (*)(int, const void *, size_t))lookup(RTLD_NEXT, "write", nullptr);
    const char text[] = "threading start-up found write\n";
    libc_write(1, text, strlen(text));
}
}

int main(int argc, char **) {
    printf("main\n");
    fflush(stdout);
    if (argc > 1) qel::abort("with every frame");
    return 0;
}
