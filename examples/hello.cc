// A small Qelvora-style program: the library starts before main and stops after it.
#include <stdio.h>
#include "qel.hh"

int main() {
    printf("hello from a program linked with libqel.so.1\n");
    qel_warnf(1 + 1 == 3, "arithmetic still works: %d", 1 + 1);
    qel_main_returned = 1;
}
