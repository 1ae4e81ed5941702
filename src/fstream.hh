// File streams over libc FILE streams, and the standard streams.
//
// ofstream and ifstream supply the basic and the full operation tables (iostream.hh), so every
// generic stream operation works on them.  The standard streams exist from the library's start-up
// to its shutdown and never close the process's standard files:
//   sout, stdout   libc's standard output        serr, stderr   libc's standard error
//   lsout          standard output, with a separator state of its own
//   exit, abort    standard error; a statement on them ends the program (status 1, resp. abort)
//   sin, stdin     libc's standard input
// C owns the names stdout, stderr, stdin, exit and abort at global scope: write them qualified.
#pragma once
#include <stddef.h>
#include "bits/defs.hh"
#include "bits/weakso_locks.hh"
#include "interpose.hh"
#include "iostream.hh"
#include "stream_core.hh"

namespace qel {

// The recursive lock of a file stream.  No library operation takes it; lock() and unlock() of a
// stream are for callers (and do nothing until a threading library replaces the lock operations).
struct multiple_acquisition_lock {
    blocking_lock lock;
};
QEL_API void _constructor(multiple_acquisition_lock & self);
QEL_API void _destructor(multiple_acquisition_lock & self);
QEL_API void lock(multiple_acquisition_lock & self);
QEL_API void unlock(multiple_acquisition_lock & self);

struct ofstream {
    void * file$;               // the libc FILE; null when closed
    bool sepDefault$;           // separators on by default
    bool sepOnOff$;             // a separator is due before the next item
    bool nlOnOff$;              // automatic newline at statement end
    bool prt$;                  // something was printed in the current statement
    bool sawNL$;                // a newline was just printed
    const char * sepCur$;       // separator$ or tupleSeparator$
    char separator$[16];
    char tupleSeparator$[16];
    multiple_acquisition_lock lock$;

    using stream_base$ = ofstream;
    // The C++ object's life is the stream's: these call _constructor and _destructor.
    QEL_API ofstream();
    QEL_API explicit ofstream(void * file);
    QEL_API ofstream(const char * name, const char * mode);
    ofstream(const ofstream &) = delete;
    ofstream & operator=(const ofstream &) = delete;
    QEL_API ~ofstream() noexcept(false);    // close may raise close_failure
};

struct ifstream {
    void * file$;               // the libc FILE; null when closed
    bool nlOnOff$;              // a newline is data for character input
    multiple_acquisition_lock lock$;

    using stream_base$ = ifstream;
    QEL_API ifstream();
    QEL_API explicit ifstream(void * file);
    QEL_API ifstream(const char * name, const char * mode);
    ifstream(const ifstream &) = delete;
    ifstream & operator=(const ifstream &) = delete;
    QEL_API ~ifstream() noexcept(false);
};

// Failures of file streams, naming the stream: the union holds ostream when tag is 1, istream
// when it is 0.  open_failure is raised by resumption, the others by termination.
#define QEL_FILE_EXCEPTIONS(X) X(open_failure) X(close_failure) X(write_failure) X(read_failure)
#define QEL_FILE_EXCEPTION(name) \
    QEL_EXCEPTION_C(name, exception_t, #name, union { ofstream * ostream; ifstream * istream; }; int tag = 0;) \
    QEL_API void _constructor(name & self, ofstream & os); \
    QEL_API void _constructor(name & self, ifstream & is);
QEL_FILE_EXCEPTIONS(QEL_FILE_EXCEPTION)
#undef QEL_FILE_EXCEPTION

template <> struct stream_tables<ofstream> {
    QEL_API static const basic_ostream_data * const basic_ostream_table;
    QEL_API static const ostream_data * const ostream_table;
};
template <> struct stream_tables<ifstream> {
    QEL_API static const basic_istream_data * const basic_istream_table;
    QEL_API static const istream_data * const istream_table;
};

// The operations both file streams have: construction closed (every field set as on a file, so
// using the stream reports an error instead of reaching libc with no FILE), over a FILE, or by
// opening a file; destruction closes it; open and close (a standard file is never closed), the
// error state and the stream's lock.
#define QEL_FILE_STREAM_OPERATIONS(S) \
    QEL_API void _constructor(S & s); \
    QEL_API void _constructor(S & s, void * file); \
    QEL_API void _constructor(S & s, const char * name, const char * mode); \
    QEL_API void _destructor(S & s); \
    QEL_API void open(S & s, const char * name, const char * mode); \
    QEL_API void close(S & s); \
    QEL_API bool fail(S & s); \
    QEL_API void clearerr(S & s); \
    QEL_API void lock(S & s); \
    QEL_API void unlock(S & s);
QEL_FILE_STREAM_OPERATIONS(ofstream)
QEL_FILE_STREAM_OPERATIONS(ifstream)
#undef QEL_FILE_STREAM_OPERATIONS

// ---- ofstream
// sepPrt$, sepReset$ (both forms), sepGetCur$, sepSetCur$, getNL$, setNL$, getANL$, setANL$,
// getPrt$, setPrt$, nlOn, nlOff, sep, nosep, sepOn, sepOff, sepGet, sepSet, sepGetTuple and
// sepSetTuple, as every output stream has them (stream_core.hh).
QEL_DECLARE_SEPARATOR_OPERATIONS(ofstream)
QEL_API void ends(ofstream & os);
QEL_API int fmt(ofstream & os, const char * format, ...) __attribute__((format(printf, 2, 3)));
QEL_API int flush(ofstream & os);
QEL_API ofstream & write(ofstream & os, const char * data, size_t size);
// The generic nl, then a flush: applying nl to a file stream flushes it.
QEL_API ofstream & nl(ofstream & os);

// ---- ifstream
// getANL$, setANL$, nlOn and nlOff: whether a newline is data for character input.
QEL_DECLARE_NEWLINE_OPERATIONS(ifstream)
QEL_API bool eof(ifstream & is);
QEL_API void open(ifstream & is, const char * name);      // for reading: mode "r"
QEL_API ifstream & read(ifstream & is, char * data, size_t size);
QEL_API ifstream & ungetc(char c, ifstream & is);
QEL_API int fmt(ifstream & is, const char * format, ...) __attribute__((format(scanf, 2, 3)));

// A fatal I/O report of the library's streams: the text (and, when given, a second line) as one
// statement on the abort stream, whose end aborts.  For the stream units only.
[[noreturn]] void io_fatal$(const char * text, const char * second = nullptr);

// ---- the standard streams

// The first argument of abort's signal handlers' form: made from a bool and from nothing that
// converts to one, so that abort("%s", text) stays the plain form.
struct abort_flag$ {
    bool value;
    template <std::same_as<bool> B> constexpr abort_flag$(B signalAbort) : value(signalAbort) {}
};

// qel::abort: the stream of that name and the formatted fatal report.
struct abort_fn : ofstream {
    using ofstream::ofstream;
    [[noreturn]] void operator()() const { ::abort(); }
    [[noreturn]] QEL_API void operator()(const char * fmt, ...) const __attribute__((format(printf, 2, 3)));
    // The signal handlers' form: abort(true, fmt, ...).
    [[noreturn]] QEL_API void operator()(abort_flag$ signalAbort, const char * fmt, ...) const;
};
// qel::exit: the stream of that name and the formatted exit.
struct exit_fn : ofstream {
    using ofstream::ofstream;
    [[noreturn]] void operator()(int status) const { ::exit(status); }
    // Prints the formatted text on stderr (no newline added), then exits with status.
    [[noreturn]] QEL_API void operator()(int status, const char * fmt, ...) const __attribute__((format(printf, 3, 4)));
};

QEL_API extern ofstream & sout;
QEL_API extern ofstream & stdout;
QEL_API extern ofstream & serr;
QEL_API extern ofstream & stderr;
QEL_API extern ofstream & lsout;
QEL_API extern exit_fn & exit;
QEL_API extern abort_fn & abort;
QEL_API extern ifstream & sin;
QEL_API extern ifstream & stdin;

} // namespace qel
