// A program that expects to leave 100 bytes allocated at exit.
#include <stdlib.h>
#include <string.h>
#include "qel.hh"

extern "C" size_t malloc_unfreed(void) { return 100; }

static void * (*volatile opaque_malloc)(size_t) = malloc;

int main(int argc, char ** argv) {
    opaque_malloc(argc > 1 ? atoi(argv[1]) : 100);
    qel_main_returned = 1;
    return 0;
}
