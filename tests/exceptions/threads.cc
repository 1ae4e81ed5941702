// Termination and resumption raised and handled in several threads at once: each thread has its
// own exception context, so the chains of current exceptions and the handler lists never mix.
#include <stdio.h>
#include <stdlib.h>
#include <atomic>
#include <thread>
#include <vector>
#include "qel.hh"

using namespace qel;

QEL_EXCEPTION(failure, exception_t, "failure", int id = 0;)
QEL_EXCEPTION(warning, exception_t, "warning", int id = 0;)

namespace {
std::atomic<int> wrong{0};

void check(bool ok) {
    if (!ok) wrong.fetch_add(1);
}

[[gnu::noinline]] void fail(int id) {
    failure f;
    f.id = id;
    $throw(f);
}

// One round: a resumption handled on top of the raise, a termination caught, and a second
// termination raised and caught inside that clause while the first is still current.
void round(int id) {
    int resumed = 0, caught = 0;
    try_(
        [&] {
            warning w;
            w.id = id;
            $throwResume(w);
            check(resumed == id);
            fail(id);
        },
        catchResume<warning>([&](warning & w) { resumed = w.id; }),
        catch_<failure>([&](failure & outer) {
            check(__qelehm_get_current_termination() == (exception_t *)&outer);
            try_([&] { fail(id + 1); }, catch_<failure>([&](failure & inner) { caught = inner.id; }));
            check(__qelehm_get_current_termination() == (exception_t *)&outer && outer.id == id);
        }));
    check(caught == id + 1);
    exception_context_t * context = this_exception_context();
    check(context->current_exception == nullptr && context->top_resume == nullptr);
}
} // namespace

int main(int argc, char ** argv) {
    int threads = argc > 1 ? atoi(argv[1]) : 8;
    int rounds = argc > 2 ? atoi(argv[2]) : 1000;
    std::vector<std::thread> all;
    for (int t = 0; t < threads; t += 1)
        all.emplace_back([t, rounds] {
            for (int r = 0; r < rounds; r += 1) round(t * 1000000 + r * 2);
        });
    for (std::thread & t : all) t.join();
    // (main is not marked as returned: the thread library keeps storage of ended threads)
    printf("%d threads, %d rounds each: %d wrong\n", threads, rounds, wrong.load());
    return 0;
}
