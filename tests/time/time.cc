// Durations, times and dates printed on sout, one scenario per first argument; the case table
// runs them under fixed time zones.
//   duration N...     each count of nanoseconds as a Duration, one statement each
//   chain             durations among other items of one statement, and the exported forms
//   time N...         each count as a Time
//   dates N           the three date texts of a Time
//   strftime N F S    strftime of a Time into S bytes with format F: its result and text
//   make Y M D h m s ns   the count of the Time made from calendar fields
#include <stdlib.h>
#include <string.h>
#include "qel.hh"

int main(int argc, char ** argv) {
    if (argc < 2) return 2;
    const char * s = argv[1];
    if (strcmp(s, "duration") == 0) {
        for (int i = 2; i < argc; i += 1) qel::sout | qel::Duration{strtoll(argv[i], nullptr, 10)};
    } else if (strcmp(s, "chain") == 0) {
        qel::Duration d{1500000000}, e{-250000000};
        qel::sout | "took" | d | "and" | e | "s," | d;
        qel::sout | "(" | e | ")" | qel::Time{} | "|" | d | qel::nonl;
        qel::sout | qel::nl;
        // the table forms, as code compiled for another stream type calls them
        const qel::basic_ostream_data * t = qel::stream_tables<qel::ofstream>::basic_ostream_table;
        qel::_operator_bitor(t, &qel::sout, d);
        qel::_operator_bitor_stmt(t, &qel::sout, qel::Time{});
    } else if (strcmp(s, "time") == 0) {
        for (int i = 2; i < argc; i += 1) {
            qel::Time t;
            t.tn = strtoull(argv[i], nullptr, 10);
            qel::sout | t;
        }
    } else if (strcmp(s, "dates") == 0 && argc == 3) {
        qel::Time t;
        t.tn = strtoull(argv[2], nullptr, 10);
        char a[9], b[9], c[9];
        qel::sout | yy_mm_dd(t, a) | mm_dd_yy(t, b) | dd_mm_yy(t, c) | t;
    } else if (strcmp(s, "strftime") == 0 && argc == 5) {
        qel::Time t;
        t.tn = strtoull(argv[2], nullptr, 10);
        char buf[64] = "untouched";
        size_t n = qel::strftime(buf, strtoul(argv[4], nullptr, 10), argv[3], t);
        qel::sout | n | buf;
    } else if (strcmp(s, "make") == 0 && argc == 9) {
        int f[6];
        for (int i = 0; i < 6; i += 1) f[i] = int(strtol(argv[2 + i], nullptr, 10));
        qel::Time t(f[0], f[1], f[2], f[3], f[4], f[5], strtol(argv[8], nullptr, 10));
        qel::sout | t.tn;
    } else {
        return 2;
    }
    return 0;
}
