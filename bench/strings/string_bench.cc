// The library's string against std::string on the same allocator (this program runs on the
// library's malloc): construction, copies and substrings of a large text, growth by appends,
// edits through a view, replacement.  Each figure is the best of three rounds, in nanoseconds per
// operation, with the default heap's compactions and extensions during the last round.
#include <stdio.h>
#include <chrono>
#include <string>
#include "qel.hh"

namespace {
// A volatile store cannot be optimised away, so each workload keeps a visible result.
volatile size_t sink;

// A snapshot of two counters of the default string heap; row prints the difference between two of
// them.
struct Counts {
    unsigned long compactions;
    int extensions;
};
Counts counts() {
    qel::VbyteHeap * h = qel::DEBUG_string_heap();
    return {qel::DEBUG_string_num_compactions(h), h->NoOfExtensions};
}

// f performs a whole workload, and ops must equal the number of operations in it, since the
// round's time is divided by it: 3 ms over 1000 operations is 3000 ns each.
template <typename F> double best_ns(long ops, F f) {
    double best = 1e300;
    for (int round = 0; round < 3; round += 1) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / ops;
        if (ns < best) best = ns;
    }
    return best;
}

// Takes the closing snapshot itself, so it has to be called after the measured work. The cells
// follow the order of the table header in main, and a ratio above 1 means the library's string
// took longer.
void row(const char * what, long ops, double qel_ns, double std_ns, Counts before) {
    Counts after = counts();
    printf("| %s | %ld | %.1f | %.1f | %.2f | %lu | %d |\n", what, ops, qel_ns, std_ns, qel_ns / std_ns,
           after.compactions - before.compactions, after.extensions - before.extensions);
}

// The first snapshot precedes q's rounds and row takes the last one after s has run, so the
// printed heap counts span everything in between, not a single round.
template <typename Q, typename S> void compare(const char * what, long ops, Q q, S s) {
    Counts before = counts();
    double qn = best_ns(ops, q);
    Counts mid = counts();
    double sn = best_ns(ops, s);
    (void)mid;
    row(what, ops, qn, sn, before);
}
} // namespace

int main() {
    const std::string small_text = "hello, world!!";   // 14 bytes
    const std::string hundred(100, 'h');
    const std::string mib(1 << 20, 'm');
    printf("| workload | ops | qel ns/op | std ns/op | qel/std | compactions | extensions |\n");
    printf("|---|---|---|---|---|---|---|\n");

    long n = 1000000;
    // Common std::string implementations keep 14 bytes inside the object and call no allocator;
    // the 100 bytes of the next row do not fit there.
    compare("construct+destroy, 14 bytes", n,
            [&] { for (long i = 0; i < n; i += 1) { qel::string s(small_text.c_str()); sink = qel::len(s); } },
            [&] { for (long i = 0; i < n; i += 1) { std::string s(small_text.c_str()); sink = s.size(); } });
    compare("construct+destroy, 100 bytes", n,
            [&] { for (long i = 0; i < n; i += 1) { qel::string s(hundred.c_str()); sink = qel::len(s); } },
            [&] { for (long i = 0; i < n; i += 1) { std::string s(hundred.c_str()); sink = s.size(); } });
    {
        // Both large texts are built outside the lambdas, so their construction is not timed.
        qel::string qbig(mib.data(), mib.size());
        std::string sbig(mib);
        // Fewer operations than above, because std::string moves the whole text each time: 1000
        // copies of 1 MiB are about 1 GiB per round.
        long k = 1000;
        compare("copy of 1 MiB", k,
                [&] { for (long i = 0; i < k; i += 1) { qel::string t = qbig; sink = qel::len(t); } },
                [&] { for (long i = 0; i < k; i += 1) { std::string t = sbig; sink = t.size(); } });
        compare("substring of 1 MiB (512 KiB)", k,
                [&] { for (long i = 0; i < k; i += 1) { qel::string t = qbig(1000, 1 << 19); sink = qel::len(t); } },
                [&] { for (long i = 0; i < k; i += 1) { std::string t = sbig.substr(1000, 1 << 19); sink = t.size(); } });
        long e = 200;
        // The step of 4099 spreads the edits out: indices 0, 4099, 8198 and so on up to 815701 for
        // i = 199, all inside the text. The strings outlive the rounds, so later rounds write the
        // same positions again.
        compare("one-character edit through a view of 1 MiB", e,
                [&] { for (long i = 0; i < e; i += 1) qbig[(i * 4099) % (1 << 20)] = 'x'; },
                [&] { for (long i = 0; i < e; i += 1) sbig[(i * 4099) % (1 << 20)] = 'x'; });
    }
    long a = 1000000;
    // Each round starts from an empty string, so the cost of growing is part of the figure.
    compare("append 1 byte to one string (1 M times)", a,
            [&] { qel::string s; for (long i = 0; i < a; i += 1) s += 'x'; sink = qel::len(s); },
            [&] { std::string s; for (long i = 0; i < a; i += 1) s += 'x'; sink = s.size(); });
    long b = 20000;
    // Each pass appends to both strings, hence 2 * b operations, and no string gets two appends in
    // a row.
    compare("append 1 byte to two strings in turn (20 k each)", 2 * b,
            [&] { qel::string s, t; for (long i = 0; i < b; i += 1) { s += 'x'; t += 'y'; } sink = qel::len(s); },
            [&] { std::string s, t; for (long i = 0; i < b; i += 1) { s += 'x'; t += 'y'; } sink = s.size(); });
    {
        std::string many;
        // Gives 300000 characters with 100000 matches, the count passed as ops below; the replaced
        // text has 400000.
        for (int i = 0; i < 100000; i += 1) many += "aXb";
        qel::string q(many.data(), many.size());
        qel::string from("X"), to("--");
        compare("replace 100 k occurrences (per occurrence)", 100000,
                [&] { qel::string r = qel::replace(q, from, to); sink = qel::len(r); },
                [&] {
                    std::string r;
                    size_t done = 0, pos;
                    // done is the first character not yet copied. For "aXbaXb" the matches at 1
                    // and 4 append "a--" and then "ba--", leaving done at 5.
                    while ((pos = many.find('X', done)) != std::string::npos) {
                        r.append(many, done, pos - done);
                        r += "--";
                        done = pos + 1;
                    }
                    // Copies what follows the last match, here the final "b"; without it the
                    // result would lose its tail.
                    r.append(many, done);
                    sink = r.size();
                });
    }
    qel_main_returned = 1;
    return 0;
}
