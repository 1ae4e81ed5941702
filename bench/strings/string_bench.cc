// One side of the string benchmark: built with -DQEL_SIDE against the library (the process runs
// on the library's allocator) or without it as the std::string peer, a program that does not link
// the library and so runs on glibc's allocator.  run.sh alternates the two processes.
//
//   string_bench WORKLOAD     prints "<ns per operation> <compactions> <extensions>"
//   string_bench mem          prints "<bytes per string>": the growth of the peak resident set
//                             while a million 14-byte strings are live
//
// Each workload runs once untimed (first touches of memory, heap growth) and once timed.  The
// compactions and extensions are those of the ambient shared heap during the timed pass (0 for
// the peer).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <chrono>
#include <new>
#include <string>
#ifdef QEL_SIDE
#include "qel.hh"
#endif

namespace {
volatile size_t sink;

#ifdef QEL_SIDE
using Str = qel::string;
size_t length(const Str & s) { return qel::len(s); }
Str substring(Str & s, long start, long n) { return s(start, n); }   // a copy, as std::string's substr
Str replace_all(const Str & s, const Str & from, const Str & to) { return qel::replace(s, from, to); }
struct Counts {
    unsigned long compactions;
    long extensions;
};
Counts counts() {
    qel::VbyteHeap * h = qel::DEBUG_string_heap();
    return {qel::DEBUG_string_num_compactions(h), h->NoOfExtensions};
}
#else
using Str = std::string;
size_t length(const Str & s) { return s.size(); }
Str substring(Str & s, long start, long n) { return s.substr(start, n); }
Str replace_all(const Str & s, const Str & from, const Str & to) {
    Str r;
    size_t done = 0, pos;
    while ((pos = s.find(from, done)) != Str::npos) {
        r.append(s, done, pos - done);
        r += to;
        done = pos + from.size();
    }
    r.append(s, done);
    return r;
}
struct Counts {
    unsigned long compactions;
    long extensions;
};
Counts counts() { return {0, 0}; }
#endif

// One workload: its operation count and its work.
struct Workload {
    const char * name;
    long ops;
    void (*run)();
};

// Texts read through volatile pointers: the compiler can neither measure them in advance nor drop
// a construction whose text it knows.
const char small_text[] = "hello, world!!";   // 14 bytes
char hundred_text[101];
const char * volatile small = small_text;
const char * volatile hundred = hundred_text;
// Made only for the workloads that use them, so that the others run in a heap of small texts.
Str * big;                                     // 1 MiB of 'm'
Str * many;                                    // "aXb" 100 000 times

constexpr long N = 1000000;

const Workload workloads[] = {
    {"construct14", N, [] { for (long i = 0; i < N; i += 1) { Str s(small); sink = length(s); } }},
    {"construct100", N, [] { for (long i = 0; i < N; i += 1) { Str s(hundred); sink = length(s); } }},
    {"copy1m", 1000, [] { for (long i = 0; i < 1000; i += 1) { Str t = *big; sink = length(t); } }},
    {"substr1m", 1000, [] { for (long i = 0; i < 1000; i += 1) { Str t = substring(*big, 1000, 1 << 19); sink = length(t); } }},
    {"edit1m", 200, [] { for (long i = 0; i < 200; i += 1) (*big)[(i * 4099) % (1 << 20)] = 'x'; }},
    {"append1", N, [] { Str s; for (long i = 0; i < N; i += 1) s += 'x'; sink = length(s); }},
    {"append2", 40000, [] { Str s, t; for (long i = 0; i < 20000; i += 1) { s += 'x'; t += 'y'; } sink = length(s); }},
    {"replace", 100000, [] { Str from("X"), to("--"); Str r = replace_all(*many, from, to); sink = length(r); }},
};

// The peak resident set in KiB (VmHWM).
long peak_kib() {
    FILE * f = fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (f != nullptr && fgets(line, sizeof line, f) != nullptr)
        if (strncmp(line, "VmHWM:", 6) == 0) kib = strtol(line + 6, nullptr, 10);
    if (f != nullptr) fclose(f);
    return kib;
}

// A million live strings of 14 distinct bytes each, in one array of the string type.
double bytes_per_small_string() {
    Str * a = static_cast<Str *>(malloc(N * sizeof(Str)));
    long before = peak_kib();
    for (long i = 0; i < N; i += 1) {
        char text[16];
        snprintf(text, sizeof text, "s%013ld", i);
        new (&a[i]) Str(text, 14);
    }
    long after = peak_kib();
    for (long i = 0; i < N; i += 1) a[i].~Str();
    free(a);
    return (after - before) * 1024.0 / N;
}
} // namespace

int main(int argc, char ** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s WORKLOAD|mem\n", argv[0]);
        return 2;
    }
    if (strcmp(argv[1], "mem") == 0) {
        printf("%.1f\n", bytes_per_small_string());
    } else {
        memset(hundred_text, 'h', 100);
        if (strstr("copy1m substr1m edit1m", argv[1]) != nullptr) {
            std::string mib(1 << 20, 'm');
            big = new Str(mib.data(), mib.size());
        }
        if (strcmp(argv[1], "replace") == 0) {
            std::string text;
            for (int i = 0; i < 100000; i += 1) text += "aXb";
            many = new Str(text.data(), text.size());
        }
        const Workload * w = nullptr;
        for (const Workload & c : workloads)
            if (strcmp(c.name, argv[1]) == 0) w = &c;
        if (w == nullptr) {
            fprintf(stderr, "unknown workload %s\n", argv[1]);
            return 2;
        }
        w->run();
        Counts before = counts();
        auto t0 = std::chrono::steady_clock::now();
        w->run();
        auto t1 = std::chrono::steady_clock::now();
        Counts after = counts();
        printf("%.2f %lu %ld\n", std::chrono::duration<double, std::nano>(t1 - t0).count() / w->ops,
               after.compactions - before.compactions, after.extensions - before.extensions);
        delete many;
        delete big;
    }
#ifdef QEL_SIDE
    qel_main_returned = 1;
#endif
    return 0;
}
