// Duration and Time output, the Time constructor and the date texts.  The output prints its pieces
// with the stream operators of long, texts and characters, so the separator rules apply to them:
// a fraction starts with '.', which closes, and is glued to what comes before it.
#include "time.hh"
#include <stdio.h>
#include <time.h>
#include "fstream.hh"

namespace qel {
namespace {

using table = const basic_ostream_data *;

// The fraction of ns nanoseconds (0 < ns < TIMEGRAN): a point and nine digits without the
// trailing zeros, so 500000000 gives .5 and 1 gives .000000001.  buf holds 16 bytes.
const char * nanomsd(long ns, char * buf) {
    snprintf(buf, 16, ".%09ld", ns);
    for (char * p = buf + 9; *p == '0'; p -= 1) *p = '\0';     // a nonzero digit stops the walk
    return buf;
}

// Whole seconds, truncated toward zero, then the fraction of the magnitude.  The remainder is
// negated instead of the count, which the most negative duration has no positive twin of.
void put(table t, void * os, Duration dur) {
    long seconds = dur.tn / TIMEGRAN;
    long ns = dur.tn % TIMEGRAN;
    if (ns < 0) ns = -ns;
    if (dur.tn < 0 && seconds == 0) _operator_bitor(t, os, "-0");     // a sign that the 0 would lose
    else _operator_bitor(t, os, seconds);
    if (ns != 0) {
        char fraction[16];
        _operator_bitor(t, os, nanomsd(ns, fraction));
    }
}

// The local calendar text "Thu Jan  1 00:00:00 1970"; a fraction goes between the seconds and the
// year: "Thu Jan  1 00:00:00.5 1970".  Every count of nanoseconds lies within the years that
// ctime_r writes in four digits.
void put(table t, void * os, Time time) {
    time_t seconds = time_t(time.tn / TIMEGRAN);
    long ns = long(time.tn % TIMEGRAN);
    char text[32];
    ctime_r(&seconds, text);
    text[24] = '\0';                                                   // its newline
    if (ns == 0) {
        _operator_bitor(t, os, (const char *)text);
        return;
    }
    char fraction[16];
    text[19] = '\0';
    _operator_bitor(t, os, (const char *)text);
    _operator_bitor(t, os, nanomsd(ns, fraction));
    _operator_bitor(t, os, ' ');
    _operator_bitor(t, os, (const char *)text + 20);
}

// The report of a Time outside its range, on the abort stream, whose statement end ends the process.
[[noreturn]] void tabort(int year, int month, int day, int hour, int min, int sec, long nsec) {
    qel::abort | "Attempt to create Time( year=" | year | "(>=1970), month=" | month | "(1-12), day=" | day
        | "(1-31), hour=" | hour | "(0-23), min=" | min | "(0-59), sec=" | sec | "(0-60), nsec=" | nsec
        | "(0-999_999_999), which is not in the range 00:00:00 UTC, January 1, 1970 to 03:14:07 UTC, January 19, "
          "2038, where month and day have 1 origin.";
    ::abort();                                                         // not reached
}

// The UTC date of time as three two-digit fields in the order given (0 year, 1 month, 2 day).  The
// year is taken modulo 100, so that the text keeps its 8 characters from 2000 on.
char * date_text(Time time, char * buf, int a, int b, int c) {
    time_t seconds = time_t(time.tn / TIMEGRAN);
    struct tm fields;
    gmtime_r(&seconds, &fields);
    // Each field below 100: two digits (the month and day are so already).
    const unsigned f[3] = {unsigned(fields.tm_year) % 100, unsigned(fields.tm_mon + 1) % 100,
                           unsigned(fields.tm_mday) % 100};
    snprintf(buf, 9, "%02u/%02u/%02u", f[a], f[b], f[c]);
    return buf;
}

} // namespace

#define QEL_TIME_DEFINE_ITEM(T) \
    void * _operator_bitor(const basic_ostream_data * t, void * os, T value) { \
        put(t, os, value); \
        return os; \
    } \
    void _operator_bitor_stmt(const basic_ostream_data * t, void * os, T value) { \
        put(t, os, value); \
        t->ends(os); \
    }
QEL_TIME_ITEMS(QEL_TIME_DEFINE_ITEM)
#undef QEL_TIME_DEFINE_ITEM

// The fields as local time, normalised by mktime, which also decides daylight saving time.  The
// range is 0 to 2147483647 whole seconds after the epoch, checked without overflow; fields too
// large for the broken-down time are out of it as well.
void _constructor(Time & time, int year, int month, int day, int hour, int min, int sec, long nsec) {
    constexpr long last = 2147483647L * TIMEGRAN;
    struct tm fields = {};
    long tn;
    bool ok = !__builtin_sub_overflow(year, 1900, &fields.tm_year) && !__builtin_sub_overflow(month, 1, &fields.tm_mon);
    if (ok) {
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = min;
        fields.tm_sec = sec;
        fields.tm_isdst = -1;
        time_t seconds = mktime(&fields);
        ok = seconds >= 0 && !__builtin_mul_overflow(long(seconds), TIMEGRAN, &tn) &&
             !__builtin_add_overflow(tn, nsec, &tn) && tn >= 0 && tn <= last;
    }
    if (!ok) tabort(year, month, day, hour, min, sec, nsec);
    time.tn = uint64_t(tn);
}

char * yy_mm_dd(Time time, char * buf) { return date_text(time, buf, 0, 1, 2); }
char * mm_dd_yy(Time time, char * buf) { return date_text(time, buf, 1, 2, 0); }
char * dd_mm_yy(Time time, char * buf) { return date_text(time, buf, 2, 1, 0); }

size_t strftime(char * buf, size_t size, const char * fmt, Time time) {
    time_t seconds = time_t(time.tn / TIMEGRAN);
    struct tm fields;
    gmtime_r(&seconds, &fields);
    return ::strftime(buf, size, fmt, &fields);
}
} // namespace qel
