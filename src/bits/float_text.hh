// The text of a floating request: the printf format built from its flags, plain notation with a
// decimal point forced on whole numbers, and engineering notation with an exponent that is a
// multiple of 3 or an SI suffix.  The text is built in a buffer the caller gives; a text that does
// not fit is not built, and the caller gets the size to build it in.
#pragma once
#include <langinfo.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include "ostream_manip.hh"

namespace qel::detail {

// "%", then ' (grouping, for f, F, g, G) or # (for a, A unless nobsdp), then 0, +, - as the flags
// say, "*", ".*" with a precision, "L" for long double, and the letter.
template <class F> void float_format(char (&format)[16], const _Ostream_Manip<F> & f) {
    char * p = format;
    char b = f.base;
    *p++ = '%';
    if (b == 'f' || b == 'F' || b == 'g' || b == 'G') *p++ = '\'';
    else if (!f.flags.nobsdp && (b == 'a' || b == 'A')) *p++ = '#';
    if (f.flags.pad0) *p++ = '0';
    if (f.flags.sign) *p++ = '+';
    if (f.flags.left) *p++ = '-';
    *p++ = '*';
    if (f.flags.pc) {
        *p++ = '.';
        *p++ = '*';
    }
    if (std::is_same_v<F, long double>) *p++ = 'L';
    *p++ = b;
    *p = '\0';
}

template <class F> int format_float(char * buf, size_t cap, const char * format, int wd, const _Ostream_Manip<F> & f, F v) {
    return f.flags.pc ? snprintf(buf, cap, format, wd, f.pc, v) : snprintf(buf, cap, format, wd, v);
}

// The exponent of engineering notation: the largest multiple of 3 not above floor(log10 |value|),
// 0 for zero; value is scaled into [1, 1000) by that power of ten, and a negative pc becomes 3.
// The factor is a double power of ten; where that is no normal double (values beyond double's
// range, or subnormal ones), the value is scaled in two steps in its own type.
inline long lrint_floor_log10(double v) { return lrint(floor(log10(fabs(v)))); }
inline long lrint_floor_log10(long double v) { return lrintl(floorl(log10l(fabsl(v)))); }
inline double power10(double e) { return pow(10.0, e); }
inline long double power10(long double e) { return powl(10.0L, e); }

template <class F> void eng(F & value, int & pc, int & exp10) {
    long e = 0;
    if (value != 0) {
        e = lrint_floor_log10(value);
        if (e < 0) e -= 2;
        e = e / 3 * 3;
    }
    double factor = pow(10.0, (double)-e);
    if (isnormal(factor)) {
        value = value * (F)factor;
    } else {
        long half = -e / 2;
        value = value * power10((F)half) * power10((F)(-e - half));
    }
    exp10 = (int)e;
    if (pc < 0) pc = 3;
}

// SI prefixes of the exponents -24 to 24 in steps of 3; micro is "u", kilo "K".
constexpr const char * suffixes[17] = {"y", "z", "a", "f", "p", "n", "u", "m", "", "K", "M", "G", "T", "P", "E", "Z", "Y"};

// Where a text lies in its buffer, or, when it did not fit, the size it needs.
struct float_span {
    bool fits;
    size_t start, len;      // the text is buf + start, len bytes and a NUL
    size_t need;            // when it does not fit: a buffer of this size takes it
};

// A whole number, which gets a decimal point: none of '.', 'e', 'E', 'p', 'P' in the text, nor the
// decimal point of a locale the program chose.
inline bool bare_integer(const char * text) {
    if (strpbrk(text, ".eEpP") != nullptr) return false;
    const char * radix = nl_langinfo(RADIXCHAR);
    return radix[0] == '\0' || strstr(text, radix) == nullptr;
}

template <class F> float_span float_text(char * buf, size_t cap, const _Ostream_Manip<F> & f) {
    char format[16];
    float_format(format, f);
    bool finite = isfinite(f.val);
    if (!f.flags.eng || !finite) {
        int n = format_float(buf, cap, format, f.wd, f, f.val);
        if (n < 0) n = 0, buf[0] = '\0';
        size_t need = (size_t)n + 2;         // room for a point and the NUL
        if (need > cap) return {false, 0, 0, need};
        size_t start = 0, len = (size_t)n;
        if (finite && !f.flags.nobsdp && bare_integer(buf)) {
            if (!f.flags.left) {
                buf[len++] = '.';
                buf[len] = '\0';
                if (buf[0] == ' ') start = 1;   // a padded field keeps its width
            } else if (char * blank = (char *)memchr(buf, ' ', len)) {
                *blank = '.';
            } else {
                buf[len++] = '.';
                buf[len] = '\0';
            }
        }
        return {true, start, len - start, 0};
    }

    _Ostream_Manip<F> g = f;
    int e;
    eng(g.val, g.pc, e);
    char exponent[16];
    int elen;
    if (f.flags.nobsdp && e >= -24 && e <= 24) elen = snprintf(exponent, sizeof exponent, "%s", suffixes[(e + 24) / 3]);
    else elen = snprintf(exponent, sizeof exponent, "e%d", e);
    if (!f.flags.left && g.wd > 1) g.wd = g.wd - elen <= 0 ? 1 : g.wd - elen;
    int n = format_float(buf, cap, format, g.wd, g, g.val);
    if (n < 0) n = 0, buf[0] = '\0';
    size_t width = f.wd > 0 ? (size_t)f.wd : 0;
    size_t need = ((size_t)n > width ? (size_t)n : width) + (size_t)elen + 1;
    if (need > cap) return {false, 0, 0, need};
    size_t len = (size_t)n;
    if (f.flags.left)
        while (len > 0 && buf[len - 1] == ' ') len -= 1;
    memcpy(buf + len, exponent, (size_t)elen);
    len += (size_t)elen;
    if (f.flags.left && len < width) {
        memset(buf + len, ' ', width - len);
        len = width;
    }
    buf[len] = '\0';
    return {true, 0, len, 0};
}

} // namespace qel::detail
