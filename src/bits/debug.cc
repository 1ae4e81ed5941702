/*
 * Formats text into a fixed buffer and sends it to a descriptor with write. The print functions
 * pass vsnprintf's result to flush, which bounds the length before the write loop sends the bytes.
 */
#include "bits/debug.hh"
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

namespace {
constexpr int buffer_size = 4096;
// Shared by the print functions except print_buffer, so each text must be written out before the
// next is formatted.
char buffer[buffer_size];

// Write what the formatter produced, never more than the buffer holds.
int flush(int fd, const char * buf, int size, int len) {
    // A result of 5000 for the 4096-byte buffer writes 4095 bytes, leaving out the NUL, yet 5000
    // is returned; a negative result writes nothing.
    if (len > 0) __qelabi_bits_write(fd, buf, len < size ? len : size - 1);
    return len;
}
} // namespace

extern "C" {

void __qelabi_bits_write(int fd, const char * in_buffer, int len) {
    int count = 0;
    while (count < len) {
        ssize_t n;
        do {
            n = write(fd, in_buffer + count, len - count);
        } while (n == -1 && errno == EINTR);
        if (n == -1) _exit(1);          // the report descriptor is gone: nowhere left to say so
        // After a short write of 60 out of 100 bytes, the next pass sends 40 from offset 60.
        count += (int)n;
    }
}

void __qelabi_bits_acquire(void) {}
void __qelabi_bits_release(void) {}

int __qelabi_bits_print_vararg(int fd, const char * fmt, va_list args) {
    return flush(fd, buffer, buffer_size, vsnprintf(buffer, buffer_size, fmt, args));
}

int __qelabi_bits_print_nolock(int fd, const char * fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int len = __qelabi_bits_print_vararg(fd, fmt, args);
    va_end(args);
    return len;
}

int __qelabi_bits_print_safe(int fd, const char * fmt, ...) {
    __qelabi_bits_acquire();
    va_list args;
    va_start(args, fmt);
    int len = __qelabi_bits_print_vararg(fd, fmt, args);
    va_end(args);
    __qelabi_bits_release();
    return len;
}

int __qelabi_bits_print_buffer(int fd, char * in_buffer, int in_buffer_size, const char * fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int len = vsnprintf(in_buffer, in_buffer_size, fmt, args);
    va_end(args);
    return flush(fd, in_buffer, in_buffer_size, len);
}

} // extern "C"
