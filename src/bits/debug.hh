// Unbuffered output straight to a file descriptor.  Nothing here allocates, takes a lock or uses
// stdio buffers, so it serves the fatal reports and the heap's statistics when the heap, stdio or
// the stream locks are broken.
#pragma once
#include <stdarg.h>
#include "bits/defs.hh"

extern "C" {
// Writes all len bytes, continuing short writes and retrying interrupted ones; any other write
// error ends the process with _exit(1).
QEL_API void __qelabi_bits_write(int fd, const char * in_buffer, int len);
// Format into a shared 4096-byte buffer and write it; return what the formatter reports.
QEL_API int __qelabi_bits_print_safe(int fd, const char * fmt, ...) __attribute__((format(printf, 2, 3)));
int __qelabi_bits_print_nolock(int fd, const char * fmt, ...) __attribute__((format(printf, 2, 3)));
int __qelabi_bits_print_vararg(int fd, const char * fmt, va_list args) __attribute__((format(printf, 2, 0)));
int __qelabi_bits_print_buffer(int fd, char * in_buffer, int in_buffer_size, const char * fmt, ...)
    __attribute__((format(printf, 4, 5)));
// Where a threading runtime would serialise debug output; nothing here.
void __qelabi_bits_acquire(void);
void __qelabi_bits_release(void);
}
