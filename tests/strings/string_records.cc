// Strings made and destroyed by the main thread and by threads that end before it: every thread
// keeps the records of its destroyed strings for its next ones, and none of them may be left
// allocated at the end of the run (the unfreed-storage warning would name them).  With the
// argument "keys" the program makes many thread-specific keys of its own first.
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include "qel.hh"

namespace {
// More strings alive at once than a thread keeps records for, then all of them destroyed.
void churn() {
    for (int round = 0; round < 3; round += 1) {
        qel::string * many[100];
        for (auto & s : many) s = new qel::string("small");
        for (auto & s : many) delete s;
        qel::string one("x");
        one += "y";
    }
}
void * thread_main(void *) {
    churn();
    return nullptr;
}
// A stack of the program's own: glibc keeps some storage of the stacks it makes for threads
// beyond their end, which the end-of-run count would report too.
alignas(64) char stack[1 << 20];
} // namespace

int main(int argc, char ** argv) {
    if (argc > 1 && strcmp(argv[1], "keys") == 0) {
        pthread_key_t keys[40];
        for (pthread_key_t & k : keys) pthread_key_create(&k, nullptr);
    }
    churn();
    for (int i = 0; i < 3; i += 1) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstack(&attr, stack, sizeof stack);
        pthread_t t;
        pthread_create(&t, &attr, thread_main, nullptr);
        pthread_join(t, nullptr);
        pthread_attr_destroy(&attr);
    }
    qel::string last("the end");
    qel::sout | last;
    qel_main_returned = 1;
    return 0;
}
