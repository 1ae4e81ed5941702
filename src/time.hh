// Durations and points in time, both counted in nanoseconds, and their text: the output operators
// (seconds with a decimal fraction, and the calendar text of the local time zone), a Time made from
// local calendar fields, three date texts and strftime, which show the UTC date.
//
// Durations and times print on every output stream type, as the basic types do: the table forms
// are exported once (_operator_bitor(table, &os, d)) and iostream.hh gives the typed forms and the
// statement, sout | d | t;.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "bits/defs.hh"
#include "iostream.hh"

namespace qel {
// The nanoseconds of a second.
inline constexpr long TIMEGRAN = 1000000000;

// A signed span of time.
struct Duration {
    int64_t tn;                 // nanoseconds
};

// A point in time.
struct Time {
    uint64_t tn;                // nanoseconds since 1970-01-01 00:00:00 UTC

    Time() = default;
    // The point that the calendar fields name in the local time zone, normalised as mktime does
    // (month 13 is January of the next year); a nsec of a second or more is added on.  A point
    // before 1970-01-01 00:00:00 UTC or after 2038-01-19 03:14:07 UTC ends the process with a
    // report on the abort stream.
    Time(int year, int month, int day, int hour, int min, int sec, long nsec);
};
QEL_API void _constructor(Time & time, int year, int month, int day, int hour, int min, int sec, long nsec);
inline Time::Time(int year, int month, int day, int hour, int min, int sec, long nsec) {
    _constructor(*this, year, month, day, hour, min, sec, nsec);
}

#define QEL_TIME_ITEMS(X) X(Duration) X(Time)
#define QEL_TIME_DECLARE_ITEM(T) \
    QEL_API void * _operator_bitor(const basic_ostream_data * table, void * os, T value); \
    QEL_API void _operator_bitor_stmt(const basic_ostream_data * table, void * os, T value); \
    template <> struct detail::item_type<T> { \
        using type = T; \
    };
QEL_TIME_ITEMS(QEL_TIME_DECLARE_ITEM)
#undef QEL_TIME_DECLARE_ITEM

// The UTC date of time as 8 characters, yy/mm/dd, mm/dd/yy or dd/mm/yy, in buf (9 bytes at least);
// each returns buf.
QEL_API char * yy_mm_dd(Time time, char * buf);
QEL_API char * mm_dd_yy(Time time, char * buf);
QEL_API char * dd_mm_yy(Time time, char * buf);

// libc's strftime over the UTC fields of time (whole seconds); returns what libc returns.  A C++
// overload: libc's strftime stays the process's.
QEL_API size_t strftime(char * buf, size_t size, const char * fmt, Time time);
} // namespace qel
