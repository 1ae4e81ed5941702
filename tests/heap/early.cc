// A library whose constructor allocates before the runtime's start-up has run.
#include <stdlib.h>
#include <string.h>

extern "C" {
__attribute__((visibility("default"))) char * qeltest_early_block = nullptr;
}

__attribute__((constructor)) static void allocate_early() {
    qeltest_early_block = (char *)malloc(100);
    strcpy(qeltest_early_block, "early block");
    free(malloc(1000));
}
