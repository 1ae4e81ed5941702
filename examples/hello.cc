// A small Qelvora-style program: the library starts before main and stops after it, and the
// standard streams print with automatic separators and a newline at the end of each statement.
#include "qel.hh"

int main() {
    int x = 42;
    double ratio = 2.5;
    qel::sout | "hello from a program linked with libqel.so.1";
    qel::sout | "x =" | x | ", ratio:" | ratio | "(" | 'c' | ")";
    qel_warnf(1 + 1 == 3, "arithmetic still works: %d", 1 + 1);
    qel_main_returned = 1;
}
