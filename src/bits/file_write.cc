// Output to a libc FILE with every system call made here, resumed after the bytes it took.
//
// The FILE's buffer is read and emptied through its public fields, under the FILE's lock, in the
// states libc itself leaves a byte-oriented FILE on a descriptor in while it writes; any other
// FILE (wide, in memory, holding text read ahead that libc would first seek back over) is left
// to libc.
#include "bits/file_write_internal.hh"
#include <errno.h>
#include <stdio_ext.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>
#include "bits/interrupts.hh"
#include "interpose.hh"

namespace qel::file_write {
namespace {

constexpr int attempts = 10;      // interrupted system calls in a row that took nothing

// The FILE's lock, held across a whole write and its retries so that no other writer's bytes come
// between them; the interrupt hooks bracket the whole of it, as they bracket any libc call that
// takes the lock, so that a preemptive threading library never switches away while it is held.
// While no other thread can use the FILE the lock is left out, as the file stream's own appends to
// the buffer leave it out.
struct locked {
    FILE * file;
    bool hooks = interrupt_hooks_replaced();
    explicit locked(FILE * f) : file(sole_thread() ? nullptr : f) {
        if (hooks) disable_interrupts();
        if (file != nullptr) flockfile(file);
    }
    ~locked() {
        if (file != nullptr) funlockfile(file);
        if (hooks) enable_interrupts(true);
    }
    locked(const locked &) = delete;
    locked & operator=(const locked &) = delete;
};

// The FILE in writing mode, entered without a system call when it holds no text (libc's overflow
// with no character only writes what is buffered).  False when libc must do the writing: also
// for a FILE on no descriptor (memory and cookie streams write through functions of their own).
bool writing(FILE * file) {
    if (file->_mode > 0 || file->_fileno < 0) return false;
    if (file->_IO_write_ptr == file->_IO_write_base && __overflow(file, EOF) == EOF) return false;
    return file->_IO_read_end == file->_IO_write_base;
}

// Writes the ranges whole, each write continuing after the bytes the last one took.  The
// descriptor's offset moved under libc: it asks the system for it again when it needs it.
bool write_ranges(FILE * file, iovec * iov, int count, const char * spinning) {
    file->_offset = -1;
    int idle = 0;
    for (;;) {
        while (count > 0 && iov->iov_len == 0) {
            iov += 1;
            count -= 1;
        }
        while (count > 0 && iov[count - 1].iov_len == 0) count -= 1;
        if (count == 0) return true;
        errno = 0;
        // A single range is a plain write, cheaper in the kernel than a vector of one.
        ssize_t took = count == 1 ? write(file->_fileno, iov->iov_base, iov->iov_len) : writev(file->_fileno, iov, count);
        int error = errno;
        if (took > 0) {
            idle = 0;
            for (size_t left = (size_t)took; left > 0;) {
                size_t step = left < iov->iov_len ? left : iov->iov_len;
                iov->iov_base = static_cast<char *>(iov->iov_base) + step;
                iov->iov_len -= step;
                left -= step;
                if (iov->iov_len == 0) {
                    iov += 1;
                    count -= 1;
                }
            }
        } else if (took < 0 && error == EINTR) {
            idle += 1;
            if (idle == attempts) abortf("%s", spinning);
        } else {
            file->_flags |= _IO_ERR_SEEN;
            errno = took == 0 ? EIO : error;
            return false;
        }
    }
}

// Writes the buffered text and then the given bytes, and leaves the buffer empty.
bool write_out(FILE * file, const char * data, size_t len, const char * spinning) {
    iovec iov[2] = {{file->_IO_write_base, (size_t)(file->_IO_write_ptr - file->_IO_write_base)},
                    {const_cast<char *>(data), len}};
    bool ok = write_ranges(file, iov, 2, spinning);
    file->_IO_write_ptr = file->_IO_write_base;
    return ok;
}

// libc's writes for a FILE it writes itself.  An unbuffered FILE hands the bytes straight to its
// write function, and fwrite then answers exactly the bytes that took: each call is given what the
// last did not take, a call that accepted some bytes is progress, and one that accepted none
// counts toward the limit when interrupted and fails otherwise.  A buffered FILE cannot be
// resumed: libc empties its buffer when a write of it fails and counts the bytes it held as
// accepted, so an interrupted call there is a failed write, reported, never a silent loss.
bool put_through_libc(FILE * file, const char * data, size_t len, const char * spinning) {
    // An unbuffered FILE has a buffer of one byte; none yet means the default, a buffered one.
    if (__fbufsize(file) != 1) return fwrite_unlocked(data, 1, len, file) == len;
    for (int idle = 0;;) {
        bool failed_before = ferror_unlocked(file);
        errno = 0;
        size_t took = fwrite_unlocked(data, 1, len, file);
        if (took >= len) return true;
        if (took > 0) {
            idle = 0;
        } else if (errno != EINTR) {
            return false;
        } else if (++idle == attempts) {
            abortf("%s", spinning);
        }
        forget_interruption(file, failed_before);
        data += took;
        len -= took;
    }
}

} // namespace

bool put(FILE * file, const char * data, size_t len, const char * spinning) {
    locked hold(file);
    if (!writing(file)) return put_through_libc(file, data, len, spinning);
    size_t space = (size_t)(file->_IO_buf_end - file->_IO_write_ptr);
    size_t capacity = (size_t)(file->_IO_buf_end - file->_IO_write_base);
    // The item's tail that may stay buffered: all of it, what follows its last newline when line
    // buffered, nothing when unbuffered (a buffer of one byte).
    size_t keep = len;
    if (__fbufsize(file) <= 1) {
        keep = 0;
    } else if (__flbf(file)) {
        const void * last = memrchr(data, '\n', len);
        if (last != nullptr) keep = (size_t)(data + len - (static_cast<const char *>(last) + 1));
    }
    if (keep == len && len <= space) {
        memcpy(file->_IO_write_ptr, data, len);
        file->_IO_write_ptr += len;
        return true;
    }
    if (keep > capacity) keep = 0;
    if (!write_out(file, data, len - keep, spinning)) return false;
    memcpy(file->_IO_write_ptr, data + len - keep, keep);
    file->_IO_write_ptr += keep;
    return true;
}

int flush(FILE * file, const char * spinning) {
    locked hold(file);
    if (file->_IO_write_ptr <= file->_IO_write_base) return fflush_unlocked(file);
    if (!writing(file)) return fflush_unlocked(file);   // buffered: see put_through_libc
    return write_out(file, nullptr, 0, spinning) ? 0 : EOF;
}

} // namespace qel::file_write
