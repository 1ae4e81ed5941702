// Text of a formatted write prepared without libc's formatter, for any stream type's fmt.
//
// The formats the output operators use on every item cost more in libc's formatter than the text
// itself: a format without conversions, "%s", "%c", and a decimal integer ("%'d", "%lu", "%'hhd",
// ...) when the locale groups no digits.  prepare_text gives the text of such a format from its
// arguments, exactly as vsnprintf would write it, and the stream's sink appends it (a FILE's
// buffer, a caller's buffer); every other format is left to libc.  The text is prepared once, so
// a sink that retries needs no copy of the arguments.
//
// Contract (hot path): prepare_text reads nothing of args unless the format is one of these, and
// then reads exactly the arguments vsnprintf would; the text lives in the prepared_text or the
// caller's arguments and is valid while both are.
#pragma once
#include <langinfo.h>
#include <stdarg.h>
#include <stddef.h>
#include <string.h>

namespace qel {

struct prepared_text {
    const char * data;
    size_t len;
    char digits[24];
};

namespace prepared {

// The conversion of a simple format ('\0' for none) and its length modifiers.
struct simple_conversion {
    char conversion;
    int longs, shorts;
};

// Whether the format is a simple one, decided from the format alone before any argument is read.
// Digit grouping ("%'d") is simple only while the locale's thousands separator is empty.
inline bool simple_format(const char * format, simple_conversion & c) {
    c = {'\0', 0, 0};
    if (format[0] != '%') return strchr(format, '%') == nullptr;
    const char * p = format + 1;
    if (*p == '\'') {
        if (*nl_langinfo(THOUSEP) != '\0') return false;
        p += 1;
    } else if ((p[0] == 's' || p[0] == 'c') && p[1] == '\0') {
        c.conversion = p[0];
        return true;
    }
    for (; *p == 'l'; p += 1) c.longs += 1;
    for (; *p == 'h'; p += 1) c.shorts += 1;
    c.conversion = *p;
    return (*p == 'd' || *p == 'u') && p[1] == '\0' && c.longs <= 2 && c.shorts <= 2 && !(c.longs && c.shorts);
}

// Two digits at a time.
constexpr struct digit_pairs {
    char of[200];
    constexpr digit_pairs() : of() {
        for (int i = 0; i < 100; i += 1) {
            of[2 * i] = (char)('0' + i / 10);
            of[2 * i + 1] = (char)('0' + i % 10);
        }
    }
} pairs;

// The decimal digits of magnitude, with a '-' when negative, ending just before end.
inline char * decimal(char * end, unsigned long long magnitude, bool negative) {
    char * q = end;
    for (; magnitude >= 100; magnitude /= 100) {
        q -= 2;
        memcpy(q, pairs.of + 2 * (magnitude % 100), 2);
    }
    if (magnitude >= 10) {
        q -= 2;
        memcpy(q, pairs.of + 2 * magnitude, 2);
    } else {
        *--q = (char)('0' + magnitude);
    }
    if (negative) *--q = '-';
    return q;
}

inline void prepare(prepared_text & t, const char * format, const simple_conversion & c, va_list args) {
    char conversion = c.conversion;
    int longs = c.longs, shorts = c.shorts;
    if (conversion == '\0') {
        t.data = format;
        t.len = strlen(format);
        return;
    }
    if (conversion == 's') {
        t.data = va_arg(args, const char *);
        if (t.data == nullptr) t.data = "(null)";          // as libc prints it
        t.len = strlen(t.data);
        return;
    }
    char * end = t.digits + sizeof t.digits;
    if (conversion == 'c') {
        end[-1] = (char)va_arg(args, int);
        t.data = end - 1;
        t.len = 1;
        return;
    }
    // The argument as the conversion reads it: promoted, then narrowed by its length modifier.
    unsigned long long magnitude;
    bool negative = false;
    if (conversion == 'd') {
        long long v = longs == 2 ? va_arg(args, long long) : longs == 1 ? va_arg(args, long) : va_arg(args, int);
        if (shorts == 1) v = (short)v;
        else if (shorts == 2) v = (signed char)v;
        negative = v < 0;
        magnitude = negative ? 0ULL - (unsigned long long)v : (unsigned long long)v;
    } else {
        magnitude = longs == 2 ? va_arg(args, unsigned long long)
                  : longs == 1 ? va_arg(args, unsigned long) : va_arg(args, unsigned int);
        if (shorts == 1) magnitude = (unsigned short)magnitude;
        else if (shorts == 2) magnitude = (unsigned char)magnitude;
    }
    t.data = decimal(end, magnitude, negative);
    t.len = (size_t)(end - t.data);
}

} // namespace prepared

// Prepares the text of a simple format and returns true; returns false, reading no argument,
// for any other format.
inline bool prepare_text(prepared_text & t, const char * format, va_list args) {
    prepared::simple_conversion c;
    if (!prepared::simple_format(format, c)) return false;
    prepared::prepare(t, format, c, args);
    return true;
}

} // namespace qel
