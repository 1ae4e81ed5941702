// Scenarios of the utilities that end the program, one per argument.
#include <string.h>
#include "qel.hh"

int main(int argc, char ** argv) {
    if (argc < 2) return 2;
    const char * s = argv[1];
    if (strcmp(s, "deref_empty_counter_ptr") == 0) {
        qel::counter_ptr<int> p;
        return *static_cast<volatile int *>(&*p);      // a null reference: the read faults
    }
    if (strcmp(s, "value_fill_too_large") == 0) {
        struct Big {
            char b[65];
        };
        qel::alloc<Big>(2, qel::T_fill<Big>('T'));      // its value cannot be held by the fill
        return 0;
    }
    if (strcmp(s, "counter_data_deleted_while_shared") == 0) {
        qel::counter_ptr<int> p(5);
        qel::delete_(p.data);                           // its count is still 1
        return 0;
    }
    if (strcmp(s, "convert_uncaught") == 0) return qel::convert<int>("12 monkeys");
    return 2;
}
