// Scenarios of the collections run as child processes, one per argument: the failed checks that
// end the process, and a run that must leave no storage allocated.
#include <stdint.h>
#include <string.h>
#include "qel.hh"

namespace {
// Sizes the compiler cannot see, so that it does not warn of the allocations they ask for.
volatile size_t all = SIZE_MAX;

struct Owner {                  // owns heap storage, so that a lost destruction shows as unfreed
    int * p;
    Owner() : p(qel::malloc<int>()) {}
    Owner(const Owner &) : p(qel::malloc<int>()) {}
    Owner & operator=(const Owner &) { return *this; }
    ~Owner() { free(p); }
};

// Every operation that makes, copies, assigns or ends vectors and their arrays.
void no_leaks() {
    qel::vector<Owner> v;
    for (int i = 0; i < 40; i += 1) push_back(&v, Owner());
    qel::vector<Owner> w(v), x;
    x = v;
    for (int i = 0; i < 10; i += 1) pop_back(&x);
    w = x;
    clear(&v);
    qel::heap_allocator<int> a, b;
    realloc_storage(&a, 9);
    b = a;
    qel::heap_allocator<int> c(b);
    qel::maybe<Owner> m(Owner{}), n;
    m = n;
    set(&n, Owner());
    qel::result<Owner, Owner> r, s(qel::literal_one_t{}, Owner());
    r = s;
    set_error(&s, Owner());
}
} // namespace

int main(int argc, char ** argv) {
    if (argc < 2) return 2;
    const char * s = argv[1];
    if (strcmp(s, "maybe_get_empty") == 0) {
        qel::maybe<int> m(1);
        set_none(&m);
        return get(&m);
    }
    if (strcmp(s, "result_get_error") == 0) {
        qel::result<int, int> r;
        return get(&r);
    }
    if (strcmp(s, "result_get_error_of_value") == 0) {
        qel::result<int, int> r(qel::literal_one_t{}, 4);
        return get_error(&r);
    }
    if (strcmp(s, "pop_back_empty") == 0) {
        qel::vector<int> v;
        pop_back(&v);
        return 0;
    }
    if (strcmp(s, "growth_bytes_overflow") == 0) {
        qel::heap_allocator<int> a;
        realloc_storage(&a, all / 4);
        return 0;
    }
    if (strcmp(s, "growth_count_overflow") == 0) {
        qel::heap_allocator<char> a;
        realloc_storage(&a, all / 2 + 1);
        return 0;
    }
    if (strcmp(s, "growth_unrepresentable") == 0) {
        qel::heap_allocator<char> a;
        realloc_storage(&a, all / 2 - 100);
        return 0;
    }
    if (strcmp(s, "no_leaks") == 0) {
        no_leaks();
        qel_main_returned = 1;
        return 0;
    }
    return 2;
}
