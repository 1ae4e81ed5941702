// Stream output against its peers, on four kinds of line: the library's statement on an ofstream,
// fprintf, std::ofstream and {fmt}'s fmt::print, every variant writing the same text (checked
// against fprintf's).  Unflushed: the statement runs with nlOff and ends its line with a '\n'
// item.  Flushed: the statement ends with its automatic newline (ofstream's nl, which flushes),
// against fflush after each line and std::endl.  The variants of a line run interleaved, in a
// rotating order, for several rounds; each figure is the median and the fastest round.  The C++
// side allocates from glibc's allocator (glibc_new.hh).
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>
#if __has_include(<fmt/format.h>)      // {fmt} is optional: without it, its variants are left out
#include <fmt/format.h>
#define BENCH_FMT 1
#else
#define BENCH_FMT 0
#endif
#include "qel.hh"
#include "glibc_new.hh"

namespace {

constexpr int unflushed_lines = 1000000;
constexpr int flushed_lines = 200000;         // one write system call each
constexpr int rounds = 7;

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

std::string slurp(const char * path) {
    std::string text;
    if (FILE * f = fopen(path, "r")) {
        char buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        fclose(f);
    }
    return text;
}

const char * path;
inline double value(int i) { return i + 0.25; }     // never whole: "%.15g" and the statement agree

// The lines: the mixed one (a text, two ints, a double and a char, which has no separator before
// it), one int, one int flushed, and three ints and a double.
enum Line { mixed, one_int, one_int_flushed, ints_double };
template <Line L> constexpr int lines = L == one_int_flushed ? flushed_lines : unflushed_lines;

template <Line L> double run_statement() {
    qel::ofstream os(path, "w");
    if constexpr (L != one_int_flushed) os | qel::nlOff;
    double t = now();
    for (int i = 0; i < lines<L>; i += 1) {
        if constexpr (L == mixed) os | "name" | i | (i + 1) | value(i) | 'c' | '\n';
        else if constexpr (L == one_int) os | i | '\n';
        else if constexpr (L == one_int_flushed) os | i;
        else os | i | (i + 1) | (i + 2) | value(i) | '\n';
    }
    qel::close(os);
    return now() - t;
}

template <Line L> double run_fprintf() {
    FILE * f = fopen(path, "w");
    double t = now();
    for (int i = 0; i < lines<L>; i += 1) {
        if constexpr (L == mixed) fprintf(f, "%s %d %d %.15gc\n", "name", i, i + 1, value(i));
        else if constexpr (L == one_int) fprintf(f, "%d\n", i);
        else if constexpr (L == one_int_flushed) fprintf(f, "%d\n", i), fflush(f);
        else fprintf(f, "%d %d %d %.15g\n", i, i + 1, i + 2, value(i));
    }
    fclose(f);
    return now() - t;
}

template <Line L> double run_ofstream() {
    std::ofstream os(path);
    os.precision(15);
    double t = now();
    for (int i = 0; i < lines<L>; i += 1) {
        if constexpr (L == mixed) os << "name" << ' ' << i << ' ' << i + 1 << ' ' << value(i) << 'c' << '\n';
        else if constexpr (L == one_int) os << i << '\n';
        else if constexpr (L == one_int_flushed) os << i << std::endl;
        else os << i << ' ' << i + 1 << ' ' << i + 2 << ' ' << value(i) << '\n';
    }
    os.close();
    return now() - t;
}

#if BENCH_FMT
// The double as {fmt} prints it by default (its shortest text, the same here) or with the
// precision of the statement's floating rule, {:.15g}.
template <Line L, bool Precise = true> double run_fmt() {
    FILE * f = fopen(path, "w");
    double t = now();
    for (int i = 0; i < lines<L>; i += 1) {
        if constexpr (L == mixed && Precise) fmt::print(f, "{} {} {} {:.15g}{}\n", "name", i, i + 1, value(i), 'c');
        else if constexpr (L == mixed) fmt::print(f, "{} {} {} {}{}\n", "name", i, i + 1, value(i), 'c');
        else if constexpr (L == one_int) fmt::print(f, "{}\n", i);
        else if constexpr (L == one_int_flushed) fmt::print(f, "{}\n", i), fflush(f);
        else fmt::print(f, "{} {} {} {}\n", i, i + 1, i + 2, value(i));
    }
    fclose(f);
    return now() - t;
}

#endif

struct Variant {
    const char * name;
    double (*run)();
    std::vector<double> times;
    bool same = true;
};

void measure(const char * title, int lines, std::vector<Variant> & variants) {
    variants[1].run();      // fprintf: the reference text
    std::string reference = slurp(path);
    for (int r = 0; r < rounds; r += 1) {
        for (size_t k = 0; k < variants.size(); k += 1) {
            Variant & v = variants[(k + (size_t)r) % variants.size()];
            v.times.push_back(v.run());
            if (r == 0) v.same = slurp(path) == reference;
        }
    }
    auto median = [](std::vector<double> t) {
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    double ofs = median(variants[2].times), fm = BENCH_FMT ? median(variants[3].times) : 0;
    printf("%s (ns per line: median, fastest; medians against std::ofstream%s)\n", title, BENCH_FMT ? " and {fmt}" : "");
    for (Variant & v : variants) {
        double m = median(v.times), best = *std::min_element(v.times.begin(), v.times.end());
        printf("  %-16s %6.0f %6.0f   %5.2fx ofstream", v.name, m * 1e9 / lines, best * 1e9 / lines, m / ofs);
        if (BENCH_FMT) printf(" %5.2fx fmt", m / fm);
        printf("%s\n", v.same ? "" : "  (TEXT DIFFERS)");
    }
}

template <Line L> void line(const char * title) {
    std::vector<Variant> variants = {
        {"statement", run_statement<L>, {}}, {"fprintf", run_fprintf<L>, {}}, {"std::ofstream", run_ofstream<L>, {}}};
#if BENCH_FMT
    variants.push_back({L == mixed ? "fmt::print .15g" : "fmt::print", run_fmt<L>, {}});
    if constexpr (L == mixed) variants.push_back({"fmt::print {}", run_fmt<L, false>, {}});
#endif
    measure(title, lines<L>, variants);
}

} // namespace

// output_bench [file [line...]]: the lines by name (mixed, int, flushed, ints), by default all.
int main(int argc, char * argv[]) {
    path = argc > 1 ? argv[1] : "/tmp/qel-output-bench.txt";
    auto wanted = [&](const char * name) {
        if (argc <= 2) return true;
        for (int a = 2; a < argc; a += 1)
            if (strcmp(argv[a], name) == 0) return true;
        return false;
    };
    if (wanted("mixed")) line<mixed>("os | \"name\" | i | i + 1 | x | 'c' | '\\n'");
    if (wanted("int")) line<one_int>("os | i | '\\n'");
    if (wanted("flushed")) line<one_int_flushed>("os | i;  (flushed: auto newline, fflush, std::endl)");
    if (wanted("ints")) line<ints_double>("os | i | i + 1 | i + 2 | x | '\\n'");
    remove(path);
    qel_main_returned = 1;
}
