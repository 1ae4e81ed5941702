// The library's own abort and exit (in libc's place for the whole process), the formatted fatal
// report, the signal reports and the back trace.
#pragma once
#include <stdarg.h>
#include <stdlib.h>
#include "bits/defs.hh"

extern "C" {
// Set by the program's generated code when main returns; gates the end-of-run heap reports.
QEL_API extern int qel_main_returned;

// The common fatal path: "Qelvora Runtime error (UNIX pid:N): ", the formatted text (a newline
// added when the format text does not end in one), a back trace, then libc's abort.  Once one
// report has begun, every later one ends the process by SIGABRT without printing.
[[noreturn]] QEL_API void __abort(bool signalAbort, const char * fmt, va_list args);
// The same for plain callers.
[[noreturn]] QEL_API void __cabi_abort(const char * fmt, ...) __attribute__((format(printf, 1, 2)));

// Prints the back trace of the calling thread on descriptor 2, leaving out the innermost start
// frames and the outermost start-up frames.
void __qelabi_backtrace(int start);
// Called once by the core start-up step.
void __qelabi_interpose_startup(void);

// Points where a threading runtime's kernel joins a fatal report; they do nothing here.
QEL_WEAK void __kernel_abort_lock(void);
QEL_WEAK void __kernel_abort_msg(char * abort_text, int abort_text_size);
QEL_WEAK int __kernel_abort_lastframe(void);
}

namespace qel {
// The formatted fatal entry points of library code, which cannot name the objects qel::abort and
// qel::exit of the stream library (C owns the names at global scope, and the stream objects'
// call operators, fstream.hh, are the language's forms of these):
//   abortf(fmt, ...)          the fatal path of __abort, as abort(fmt, ...)
//   exitf(status, fmt, ...)   the formatted text on stderr (no newline added), then exit(status)
[[noreturn]] QEL_API void abortf(const char * fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] QEL_API void exitf(int status, const char * fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] QEL_API void vexitf(int status, const char * fmt, va_list args);
} // namespace qel
