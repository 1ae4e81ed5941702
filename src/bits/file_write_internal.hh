// Library-internal: writing bytes to a libc FILE whose system calls a signal may interrupt.
//
// libc cannot resume an interrupted write: when write(2) fails with EINTR after part of a text
// went out, fwrite and vfprintf answer -1 without saying how much, and libc empties the FILE's
// buffer, whose text is then lost.  Retrying the call writes again what already went out.  These
// functions make every system call of a file stream's output themselves and resume each after the
// bytes the descriptor took, so that nothing is written twice and nothing is lost however often
// the write is interrupted.  The bytes are placed as libc's buffering would place them: text that
// fits stays in the FILE's buffer (up to its last newline when line buffered, none when
// unbuffered), and libc's own functions go on using the FILE afterwards.
#pragma once
#include <stddef.h>
#include <stdio.h>

namespace qel {

// An interrupted libc call that is retried sets the FILE's error indicator; the retry decides
// whether the stream failed, so the indicator is cleared again unless it was set before.
inline void forget_interruption(FILE * file, bool failed_before) {
    if (!failed_before) ::clearerr(file);
}

} // namespace qel

namespace qel::file_write {

// Puts len bytes of data on the FILE, under its lock and bracketed by the interrupt hooks.  A
// system call that a signal interrupts before it took anything is retried up to 10 times in a
// row, then the process ends with abort and the text spinning.  False, with the FILE's error indicator set, when the
// descriptor refuses the bytes (the buffer's text is then dropped, as libc drops it).  An
// unbuffered FILE that libc writes itself is given the bytes it has not yet taken again after
// each interrupted call, with the same limit; a buffered one fails at the first interruption.
bool put(FILE * file, const char * data, size_t len, const char * spinning);

// Writes out the FILE's buffered text, with the attempts of put: fflush's contract (0, or EOF
// with the error indicator set).
int flush(FILE * file, const char * spinning);

// What an output file stream's flush reports when it spins.
inline constexpr char flush_spinning[] = "ofstream flush EINTR spinning exceeded";

} // namespace qel::file_write
