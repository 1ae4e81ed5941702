// Buffer streams: ostrstream formats into a caller's buffer (and copies it to a FILE stream),
// istrstream reads values from a caller's NUL-terminated text.  Neither owns its buffer, which
// must outlive the stream.
//
// Both supply only the basic tables, so every output and input operator of the basic types and
// the manipulators work on them; tuple, range and enumeration operators, which need the full
// tables, do not compile on them.  ostrstream follows exactly the separator and newline rules of
// ofstream (both are built from stream_core.hh); its statement end never ends the program.
//
//     char buf[64];
//     qel::ostrstream os(buf, sizeof buf);
//     os | "x =" | 42;                  // buf holds "x =42\n"
//     qel::write(os);                   // to standard output; the buffer starts again
//
//     qel::istrstream is("12 34");
//     int a, b;
//     is | a | b;
#pragma once
#include <stddef.h>
#include <stdio.h>
#include "bits/defs.hh"
#include "iostream.hh"
#include "stream_core.hh"

namespace qel {

struct ostrstream {
    char * buf$;                // the caller's buffer
    size_t size$;               // its size in bytes
    size_t cursor$;             // where the next byte goes; a NUL stands there after every write
    bool sepDefault$;           // separators on by default
    bool sepOnOff$;             // a separator is due before the next item
    bool nlOnOff$;              // automatic newline at statement end
    bool prt$;                  // something was printed in the current statement
    bool sawNL$;                // a newline was just printed
    const char * sepCur$;       // separator$ or tupleSeparator$
    char separator$[16];
    char tupleSeparator$[16];

    using stream_base$ = ostrstream;
    QEL_API ostrstream(char * buf, size_t size);      // calls _constructor
    ostrstream(const ostrstream &) = delete;
    ostrstream & operator=(const ostrstream &) = delete;
};

struct istrstream {
    char * buf$;                // the caller's NUL-terminated text, never written
    size_t cursor$;             // where the next read starts
    bool nlOnOff$;              // a newline is data for character input

    using stream_base$ = istrstream;
    QEL_API explicit istrstream(char * buf);          // calls _constructor
    explicit istrstream(const char * text) : istrstream(const_cast<char *>(text)) {}
    istrstream(const istrstream &) = delete;
    istrstream & operator=(const istrstream &) = delete;
};

template <> struct stream_tables<ostrstream> {
    QEL_API static const basic_ostream_data * const basic_ostream_table;
};
template <> struct stream_tables<istrstream> {
    QEL_API static const basic_istream_data * const basic_istream_table;
};

// ---- ostrstream
QEL_API void _constructor(ostrstream & os, char * buf, size_t size);
// The separator and newline operations, as on every output stream (stream_core.hh).
QEL_DECLARE_SEPARATOR_OPERATIONS(ostrstream)
// The newline when automatic newline is on; never ends the program.
QEL_API void ends(ostrstream & os);
// Formats at the cursor.  A text that does not fit with its NUL, or that cannot be formatted at
// all, ends the program with a report on descriptor 2.  Returns the count of characters.
QEL_API int fmt(ostrstream & os, const char * format, ...) __attribute__((format(printf, 2, 3)));
// The text so far, to the FILE stream (or standard output); then the buffer starts again.  A
// short write ends the program with a report on descriptor 2.
QEL_API ostrstream & write(ostrstream & os, FILE * stream);
QEL_API ostrstream & write(ostrstream & os);
// The buffer starts again, without writing.
QEL_API void clear(ostrstream & os);

// ---- istrstream
QEL_API void _constructor(istrstream & is, char * buf);
// getANL$, setANL$, nlOn and nlOff: whether a newline is data for character input.
QEL_DECLARE_NEWLINE_OPERATIONS(istrstream)
// Reads at the cursor, which moves past what the scan consumed.  A read that finds the text
// exhausted before its first conversion ends the program ("I/O error: invalid read").
QEL_API int fmt(istrstream & is, const char * format, ...) __attribute__((format(scanf, 2, 3)));
// Gives back c when it is the character just before the cursor (so a one-character look-ahead
// works as on a file); any other character changes nothing.
QEL_API istrstream & ungetc(char c, istrstream & is);
QEL_API bool eof(istrstream & is);           // always false
QEL_API void clearerr(istrstream & is);      // nothing to clear
QEL_API void ends(istrstream & is);          // nothing to end

} // namespace qel
