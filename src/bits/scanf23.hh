// The scanf of the C23 rules, which the file streams read with: under them the conversion %i also
// accepts a binary number with a leading 0b or 0B.  libc has it as __isoc23_vfscanf from glibc
// 2.38 on; the library must load on older ones, so it links nothing against that name and reads a
// lone %i conversion itself (the form in which the input operators use %i); every other format
// goes to libc's ISO C scanf, whose rules are the same there.
#pragma once
#include <stdarg.h>
#include <stdio.h>

namespace qel {
int isoc23_vfscanf(FILE * stream, const char * format, va_list args) __attribute__((format(scanf, 2, 0)));
} // namespace qel
