// A small Qelvora-style program: the library starts before main and stops after it, and the
// standard streams print with automatic separators and a newline at the end of each statement.
#include <qel/qel.hh>

int main() {
    int x = 42;
    qel::sout | "hello from a program linked with libqel.so.1";
    qel::sout | "the answer is" | x | "and a quarter of it is" | x / 4.0;
    qel::sout | "a list: [" | 1 | "," | 2 | "]";          // no blank after "[" or before "," and "]"
    qel_warnf(1 + 1 == 3, "arithmetic still works: %d\n", 1 + 1);
    qel_main_returned = 1;
}
