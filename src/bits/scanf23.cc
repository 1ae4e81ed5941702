#include "bits/scanf23.hh"
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

extern "C" {
// ISO C scanf (the GNU form reads "%as" as an allocating conversion).
int __isoc99_vfscanf(FILE * stream, const char * format, va_list args);
}

namespace qel {
namespace {

// A lone integer conversion "%[*][width][length]i".
struct int_conversion {
    bool suppress;
    int width;              // 0: no limit
    char length;            // 'H' hh, 'h', '\0' none, 'l' l, 'L' ll/L/q/j, 'z' z, 't' t
};

bool lone_i(const char * format, int_conversion & c) {
    if (format[0] != '%') return false;
    const char * p = format + 1;
    c.suppress = *p == '*';
    if (c.suppress) p += 1;
    c.width = 0;
    for (; *p >= '0' && *p <= '9'; p += 1) {
        if (c.width > 100000) return false;
        c.width = c.width * 10 + (*p - '0');
    }
    if (p[-1] >= '0' && p[-1] <= '9' && c.width == 0) return false;   // "%0i": let libc decide
    c.length = '\0';
    if (p[0] == 'h' && p[1] == 'h') c.length = 'H', p += 2;
    else if (p[0] == 'l' && p[1] == 'l') c.length = 'L', p += 2;
    else if (*p == 'h' || *p == 'l' || *p == 'z' || *p == 't') c.length = *p++;
    else if (*p == 'L' || *p == 'q' || *p == 'j') c.length = 'L', p += 1;
    return p[0] == 'i' && p[1] == '\0';
}

int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

void store(void * target, char length, long long v) {
    switch (length) {
    case 'H': *(signed char *)target = (signed char)v; break;
    case 'h': *(short *)target = (short)v; break;
    case 'l': *(long *)target = (long)v; break;
    case 'L': *(long long *)target = v; break;
    case 'z': *(size_t *)target = (size_t)v; break;
    case 't': *(ptrdiff_t *)target = (ptrdiff_t)v; break;
    default: *(int *)target = (int)v; break;
    }
}

// Reads one %i field as the C23 rules say: white space skipped, an optional sign, then a
// hexadecimal number after 0x or 0X, a binary one after 0b or 0B, an octal one after 0, else a
// decimal one; the prefix counts towards the width.  As for hexadecimal, a prefix with no digit
// after it reads the 0 alone (and the letter is consumed).  A value beyond long long is clamped
// and errno is ERANGE.  Returns 1 (stored), 0 (suppressed, or no number), or EOF when the input
// ended before the field.
template <class Source> int read_i(Source & in, const int_conversion & c, void * target) {
    int ch;
    do ch = in.get();
    while (ch != EOF && isspace(ch));
    if (ch == EOF) return EOF;
    long limit = c.width > 0 ? c.width : LONG_MAX;
    long used = 0;
    bool negative = false;
    if (ch == '+' || ch == '-') {
        negative = ch == '-';
        used += 1;
        ch = used < limit ? in.get() : EOF;
    }
    int base = 10;
    bool digits = false;
    if (ch == '0' && used < limit) {
        digits = true;              // the 0 itself is a number, whatever follows
        used += 1;
        ch = used < limit ? in.get() : EOF;
        if (ch == 'x' || ch == 'X') base = 16;
        else if (ch == 'b' || ch == 'B') base = 2;
        else base = 8;
        if (base != 8) {
            used += 1;
            ch = used < limit ? in.get() : EOF;
        }
    }
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (int d; ch != EOF && used < limit && (d = digit_value(ch)) < base;) {
        digits = true;
        if (magnitude > (ULLONG_MAX - (unsigned)d) / (unsigned)base) overflow = true;
        else magnitude = magnitude * base + (unsigned)d;
        used += 1;
        ch = used < limit ? in.get() : EOF;
    }
    if (ch != EOF) in.unget(ch);
    if (!digits) return 0;                  // a sign alone, or no number at all
    long long v;
    if (negative) {
        if (overflow || magnitude > (unsigned long long)LLONG_MAX + 1) overflow = true, v = LLONG_MIN;
        else v = (long long)(0ULL - magnitude);
    } else {
        if (overflow || magnitude > (unsigned long long)LLONG_MAX) overflow = true, v = LLONG_MAX;
        else v = (long long)magnitude;
    }
    if (overflow) errno = ERANGE;
    if (c.suppress) return 0;
    store(target, c.length, v);
    return 1;
}

struct file_source {
    FILE * file;
    int get() { return getc_unlocked(file); }
    void unget(int ch) { ungetc(ch, file); }
};

} // namespace

int isoc23_vfscanf(FILE * stream, const char * format, va_list args) {
    int_conversion c;
    if (!lone_i(format, c)) return __isoc99_vfscanf(stream, format, args);
    void * target = c.suppress ? nullptr : va_arg(args, void *);
    file_source in{stream};
    flockfile(stream);
    int count = read_i(in, c, target);
    funlockfile(stream);
    return count;
}

} // namespace qel
