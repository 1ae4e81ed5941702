/*
 * Formats assertion reports and writes them to descriptor 2 through the bits printers. The fatal
 * entry points then call abort, while the warning one returns to its caller. The two forms that
 * take a caller's message share one helper.
 */
#include "assert.hh"
#include <stdarg.h>
#include <stdlib.h>
#include "bits/debug.hh"

extern "C" char * __progname;   // libc's short program name

namespace {
// A macro, so that each use can join its own ending to the literal at compile time.
#define QEL_ASSERT_HEAD "Qelvora Assertion %s \"%s\" from program \"%s\" in \"%s\" at line %d in file \"%s\""

void report(const char * kind, const char * assertion, const char * file, unsigned int line, const char * function,
            const char * fmt, va_list args) {
    // Three prints make up one report, so they share a single acquire and release; the nolock and
    // vararg forms call neither themselves.
    __qelabi_bits_acquire();
    __qelabi_bits_print_nolock(2, QEL_ASSERT_HEAD ": ", kind, assertion, __progname, function, line, file);
    __qelabi_bits_print_vararg(2, fmt, args);
    __qelabi_bits_print_nolock(2, "\n");
    __qelabi_bits_release();
}
} // namespace

extern "C" {

void __assert_fail(const char * assertion, const char * file, unsigned int line, const char * function) noexcept {
    __qelabi_bits_print_safe(2, QEL_ASSERT_HEAD ".\n", "error", assertion, __progname, function, line, file);
    abort();
}

void __assert_fail_f(const char * assertion, const char * file, unsigned int line, const char * function,
                     const char * fmt, ...) {
    va_list args;
    va_start(args, fmt);
    report("error", assertion, file, line, function, fmt, args);
    va_end(args);
    abort();
}

void __assert_warn_f(const char * assertion, const char * file, unsigned int line, const char * function,
                     const char * fmt, ...) {
    va_list args;
    va_start(args, fmt);
    report("warning", assertion, file, line, function, fmt, args);
    va_end(args);
}

} // extern "C"
