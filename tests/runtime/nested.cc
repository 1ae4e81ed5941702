// A fault inside a running fatal report: the second report must print nothing and end the process.
#include <stdio.h>
#include "qel.hh"

extern "C" void __kernel_abort_msg(char *, int) {
    volatile int * volatile nowhere = nullptr;
    *nowhere = 1;
}

int main() { qel::abort("first report"); }
