// Raise and catch across 1, 10 and 100 frames, against g++'s own throw and catch of an object of
// the same size, and a resumption raise handled by the innermost of 1 and 10 handlers.
// Run by hand: see README.md.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include "qel.hh"

QEL_EXCEPTION(bench_exc, exception_t, "bench_exc", long id = 0;)
struct cxx_exc {            // the same 16 bytes: a table pointer and a payload
    const void * table;
    long id;
};
static_assert(sizeof(bench_exc) == sizeof(cxx_exc));

namespace {
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

volatile long sink;

// Frames the optimiser keeps: no inlining, no sibling call.
[[gnu::noinline]] void qel_down(int n) {
    if (n <= 1) {
        bench_exc e;
        e.id = n;
        qel::$throw(e);
    } else {
        qel_down(n - 1);
    }
    asm volatile("");
}
[[gnu::noinline]] void cxx_down(int n) {
    if (n <= 1) throw cxx_exc{nullptr, n};
    cxx_down(n - 1);
    asm volatile("");
}

// The C protocol as translated code uses it: a try block and a matching function.
int depth;
void c_block() { qel_down(depth); }
int c_match(exception_t * e) { return __qelvir_virtual_cast(&__qeltid_bench_exc, (const __qelvir_type_id *)e) ? 1 : 0; }

// The best of five rounds: the machine is shared, and other load only ever adds time.
double per_op(long iterations, void (*op)()) {
    op();   // warm: unwind tables found, storage in the allocator's lists
    double best = 1e30;
    for (int round = 0; round < 5; round += 1) {
        double t0 = now();
        for (long i = 0; i < iterations; i += 1) op();
        double t = (now() - t0) / iterations * 1e9;
        if (t < best) best = t;
    }
    return best;
}

template <int N>
void cxx_op() {
    try {
        cxx_down(N);
    } catch (const cxx_exc & e) {
        sink = e.id;
    }
}
template <int N>
void qel_c_op() {
    depth = N;
    if (int idx = __qelehm_try_terminate(c_block, c_match)) {
        exception_t * e = __qelehm_get_current_termination();
        sink = ((bench_exc *)e)->id + idx;
        __qelehm_cleanup_terminate(&e);
    }
}
template <int N>
void qel_layer_op() {
    qel::try_([&] { qel_down(N); }, qel::catch_<bench_exc>([&](bench_exc & e) { sink = e.id; }));
}

bool take(exception_t *) { return true; }
template <int Handlers>
void resume_c_op() {
    __qelehm_try_resume_node nodes[Handlers];
    for (int i = 0; i < Handlers; i += 1) __qelehm_try_resume_setup(&nodes[i], take);
    bench_exc e;
    for (int i = 0; i < 1000; i += 1) qel::$throwResume(e);
    for (int i = Handlers - 1; i >= 0; i -= 1) __qelehm_try_resume_cleanup(&nodes[i]);
}
template <int Handlers>
struct layer_resume {
    static void nest(int k, bench_exc & e) {
        if (k == 0) {
            for (int i = 0; i < 1000; i += 1) qel::$throwResume(e);
            return;
        }
        qel::try_([&] { nest(k - 1, e); }, qel::catchResume<bench_exc>([&](bench_exc & x) { sink = x.id; }));
    }
    static void op() {
        bench_exc e;
        nest(Handlers, e);
    }
};
} // namespace

int main(int argc, char ** argv) {
    long scale = argc > 1 ? atol(argv[1]) : 1;
    const char * only = argc > 2 ? argv[2] : nullptr;   // rows whose name contains this text
    printf("%-34s %10s\n", "operation", "ns/op");
    struct row {
        const char * name;
        void (*op)();
        long iterations;
        double divide;
    } rows[] = {
        {"c++ throw/catch, 1 frame", cxx_op<1>, 40000, 1},
        {"qel termination (C), 1 frame", qel_c_op<1>, 40000, 1},
        {"qel termination (try_), 1 frame", qel_layer_op<1>, 40000, 1},
        {"c++ throw/catch, 10 frames", cxx_op<10>, 20000, 1},
        {"qel termination (C), 10 frames", qel_c_op<10>, 20000, 1},
        {"qel termination (try_), 10 frames", qel_layer_op<10>, 20000, 1},
        {"c++ throw/catch, 100 frames", cxx_op<100>, 4000, 1},
        {"qel termination (C), 100 frames", qel_c_op<100>, 4000, 1},
        {"qel termination (try_), 100 frames", qel_layer_op<100>, 4000, 1},
        {"qel resumption (C), 1 handler", resume_c_op<1>, 2000, 1000},
        {"qel resumption (C), 10 handlers", resume_c_op<10>, 2000, 1000},
        {"qel resumption (try_), 1 handler", layer_resume<1>::op, 2000, 1000},
        {"qel resumption (try_), 10 handlers", layer_resume<10>::op, 2000, 1000},
    };
    for (auto & r : rows)
        if (only == nullptr || strstr(r.name, only)) printf("%-34s %10.1f\n", r.name, per_op(r.iterations * scale, r.op) / r.divide);
}
