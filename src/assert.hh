// Assertion reports, in libc's place behind assert(), and the library's own always-on checks
// (NDEBUG does not remove them).
#pragma once
#include "bits/defs.hh"

extern "C" {
// libc's <assert.h> declares it first, with the GNU attribute: the standard one would not be
// accepted on a later declaration by every compiler.
QEL_API void __assert_fail(const char * assertion, const char * file, unsigned int line,
                           const char * function) noexcept __attribute__((noreturn));
[[noreturn]] QEL_API void __assert_fail_f(const char * assertion, const char * file, unsigned int line,
                                          const char * function, const char * fmt, ...)
    __attribute__((format(printf, 5, 6)));
QEL_API void __assert_warn_f(const char * assertion, const char * file, unsigned int line, const char * function,
                             const char * fmt, ...) __attribute__((format(printf, 5, 6)));
}

#define qel_assert(expr) \
    (__builtin_expect(!!(expr), 1) ? (void)0 : __assert_fail(#expr, __FILE__, __LINE__, __PRETTY_FUNCTION__))
#define qel_assertf(expr, ...) \
    (__builtin_expect(!!(expr), 1) ? (void)0 : __assert_fail_f(#expr, __FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__))
#define qel_warnf(expr, ...) \
    (__builtin_expect(!!(expr), 1) ? (void)0 : __assert_warn_f(#expr, __FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__))
