// A million lines of three ints and a double written to a file: through the library's output
// statements, through fprintf and through std::ofstream, each producing the same text; then the
// same lines read back through the library's input statements, fscanf and std::ifstream, each
// checked against the values written.
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <algorithm>
#include <fstream>
#include <string>
#include "qel.hh"
#include "glibc_new.hh"      // the C++ side on glibc's allocator

namespace {

// Every run writes or reads this many lines, so one second of run time prints as 1000 ns/line.
constexpr int lines = 1000000;

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// i + 0.25 is never whole, so "%.15g" and the statement's floating rule give the same text.
inline double value(int i) { return i + 0.25; }

// Reads in 64 KiB chunks until fread returns 0. A file that can't be opened gives an empty string,
// which then differs from any non-empty reference.
std::string slurp(const char * path) {
    std::string text;
    if (FILE * f = fopen(path, "r")) {
        char buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        fclose(f);
    }
    return text;
}

// main sets both of these before the first call of best() or report_input(), which read them
// instead of taking parameters.
std::string reference;
const char * path_;


constexpr int rounds = 5;       // the machine is shared: each figure is the best of these

// Keeps the smallest time, starting from a value no run reaches. The file is compared once, after
// the last round and outside the timed part; each run truncates it, so it holds that round's text
// alone.
template <class F> double best(F run, bool & same) {
    double t = 1e30;
    same = true;
    for (int r = 0; r < rounds; r += 1) {
        double s = run();
        if (s < t) t = s;
    }
    same = slurp(path_) == reference;
    return t;
}

void report(const char * name, double seconds, bool same, double base) {
    printf("%-40s %7.3f s  %6.0f ns/line  %5.2fx fprintf%s\n", name, seconds, seconds * 1e9 / lines,
           seconds / base, same ? "" : "  (TEXT DIFFERS)");
}

double run_fprintf(const char * path, bool flush) {
    FILE * f = fopen(path, "w");
    double t = now();
    for (int i = 0; i < lines; i += 1) {
        fprintf(f, "%d %d %d %.15g\n", i, i + 1, i + 2, value(i));
        if (flush) fflush(f);
    }
    // Closing comes before the clock is read, so writing out what is still buffered counts. The
    // other writers do the same.
    fclose(f);
    return now() - t;
}

double run_statement(const char * path, bool autonewline) {
    qel::ofstream os(path, "w");
    double t = now();
    if (autonewline) {
        for (int i = 0; i < lines; i += 1) os | i | (i + 1) | (i + 2) | value(i);   // newline and flush at the end
    } else {
        // Set once before the loop: the newline is now an item of each statement, and none is
        // added automatically.
        os | qel::nlOff;
        for (int i = 0; i < lines; i += 1) os | i | (i + 1) | (i + 2) | value(i) | '\n';
    }
    qel::close(os);
    return now() - t;
}

double run_ofstream(const char * path, bool endl) {
    std::ofstream os(path);
    // The default precision of 6 would print 123456.25 as 123456 and the text would differ from
    // the reference.
    os.precision(15);
    double t = now();
    for (int i = 0; i < lines; i += 1) {
        os << i << ' ' << i + 1 << ' ' << i + 2 << ' ' << value(i);
        if (endl) os << std::endl;
        else os << '\n';
    }
    os.close();
    return now() - t;
}

// Reading: every variant must see i, i + 1, i + 2 and i + 0.25 on line i.
struct line_values {
    int a, b, c;
    double d;
    bool expected(int i) const { return a == i && b == i + 1 && c == i + 2 && d == value(i); }
};

double run_input_statement(const char * path, bool & same) {
    qel::ifstream is(path, "r");
    line_values v;
    double t = now();
    for (int i = 0; i < lines; i += 1) {
        is | v.a | v.b | v.c | v.d;
        same = same && v.expected(i);
    }
    // Unlike the writers, the readers stop the clock before closing, as no buffered output is left
    // to write.
    t = now() - t;
    qel::close(is);
    return t;
}

double run_fscanf(const char * path, bool & same) {
    FILE * f = fopen(path, "r");
    line_values v;
    double t = now();
    for (int i = 0; i < lines; i += 1) {
        // fscanf stands first so that it runs on every line, even once same is false; v is looked
        // at only after all four conversions succeeded.
        same = fscanf(f, "%d %d %d %lf", &v.a, &v.b, &v.c, &v.d) == 4 && same && v.expected(i);
    }
    t = now() - t;
    fclose(f);
    return t;
}

double run_ifstream(const char * path, bool & same) {
    std::ifstream is(path);
    line_values v;
    double t = now();
    for (int i = 0; i < lines; i += 1) {
        is >> v.a >> v.b >> v.c >> v.d;
        same = same && v.expected(i);
    }
    t = now() - t;
    is.close();
    return t;
}

// same is carried through all rounds, so one wrong line in any of them marks the row.
void report_input(const char * name, double (*run)(const char *, bool &), double base) {
    double t = 1e30;
    bool same = true;
    for (int r = 0; r < rounds; r += 1) t = std::min(t, run(path_, same));
    if (base == 0) base = t;
    printf("%-40s %7.3f s  %6.0f ns/line  %5.2fx fscanf%s\n", name, t, t * 1e9 / lines, t / base,
           same ? "" : "  (VALUES DIFFER)");
}

} // namespace

int main(int argc, char * argv[]) {
    const char * path = path_ = argc > 1 ? argv[1] : "/tmp/qel-stream-bench.txt";
    run_fprintf(path, false);
    // Must precede the first best(), which compares against this text.
    reference = slurp(path);
    bool same;
    double base = best([&] { return run_fprintf(path, false); }, same);
    report("fprintf", base, same, base);
    struct {
        const char * name;
        double (*run)(const char *, bool);
        bool flag;
    } variants[] = {
        {"statement, nlOff and '\\n' (no flush)", run_statement, false},
        {"std::ofstream, '\\n'", run_ofstream, false},
        {"fprintf, fflush each line", run_fprintf, true},
        {"statement (auto newline: nl flushes)", run_statement, true},
        {"std::ofstream, std::endl (flushes)", run_ofstream, true},
    };
    for (auto & v : variants) {
        double t = best([&] { return v.run(path, v.flag); }, same);
        report(v.name, t, same, base);
    }
    // The last variant left its own output in the file; the readers start from fprintf's text
    // again.
    run_fprintf(path, false);
    double scan_base = 1e30;
    for (int r = 0; r < rounds; r += 1) {
        bool ignored = true;
        scan_base = std::min(scan_base, run_fscanf(path, ignored));
    }
    // fscanf is timed afresh here, now with its values checked, so its ratio to scan_base may
    // differ slightly from 1.00x.
    report_input("fscanf(f, \"%d %d %d %lf\", ...)", run_fscanf, scan_base);
    report_input("statement is | a | b | c | d", run_input_statement, scan_base);
    report_input("std::ifstream >>", run_ifstream, scan_base);
    remove(path);
    qel_main_returned = 1;
}
