// The scanf of the C23 rules, which the file and buffer streams read with.  Under these rules the
// conversion %i (with any width, '*' or length) also reads a binary number after 0b or 0B; every
// other directive behaves as glibc's ISO C scanf: the same count, the same EOF result (an input
// failure before the first assignment), the same %n, the same errno (ERANGE from an out-of-range
// number) and the same text left unread.  glibc has these rules as __isoc23_vfscanf from 2.38 on;
// the library must load on older ones, so it links nothing against that name and reads every
// format itself.
//
// One extension, which the input operators use for unsigned long and unsigned long long: the
// conversion U reads the same text as i (sign, prefixes, widths) and converts it as strtoull does,
// so every value of a 64-bit unsigned type can be read; a magnitude beyond 2^64 - 1 stores the
// greatest value and sets errno to ERANGE, a negative number is negated in unsigned arithmetic.
//
// Supported: white space, literal characters, %%, %n, c, s, [...], d, i, u, o, x, X, p, U, a, e, f,
// g (and their capitals), the flags * and ' (grouping: none in the library's locale), widths, and
// the lengths hh, h, l, ll, L, q, j, z, t.  Wide conversions (%lc, %ls, %l[), the allocating m and
// positional arguments (%1$d) are not used by the library; such a directive ends the scan like a
// matching failure.
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

namespace qel {

// Reads from stream, holding its lock for the whole scan.
int isoc23_vfscanf(FILE * stream, const char * format, va_list args);

// Reads from the NUL-terminated text.  consumed receives the number of characters the scan took
// from the text, whatever the outcome: what a FILE would have read and not pushed back.
int isoc23_vsscanf(const char * text, const char * format, va_list args);
int isoc23_vsscanf(const char * text, size_t & consumed, const char * format, va_list args);

// Whether the byte c belongs to the scan set whose text (what stands between "%[" and "]", a
// leading '^' included) is the length bytes at members.
bool in_scan_set(const char * members, size_t length, int c);

} // namespace qel
