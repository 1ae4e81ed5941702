// Buffer streams: their sinks over the caller's buffer, and their tables.
#pragma GCC optimize("no-semantic-interposition")
#include "strstream.hh"
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "bits/prepared_text.hh"
#include "bits/scanf23.hh"
#include "fstream.hh"

namespace qel {
namespace {

// The buffer streams' own reports go straight to descriptor 2, whole, before the abort: they do
// not depend on the streams whose failure they report.
[[noreturn]] void report(const char * text) {
    for (size_t len = strlen(text); len > 0;) {
        ssize_t n = ::write(2, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text += n;
        len -= (size_t)n;
    }
    ::abort();
}

// Writes at the cursor.  The buffer holds the text so far and its NUL after every write, so a
// text fits when it leaves room for the NUL; one that does not, or that libc cannot format (an
// encoding error, a count past INT_MAX), ends the program.  Nothing is allocated or copied
// beyond the text itself.
int vfmt(ostrstream & os, const char * format, va_list args) {
    size_t room = os.cursor$ < os.size$ ? os.size$ - os.cursor$ : 0;
    char * at = os.buf$ + (room != 0 ? os.cursor$ : 0);
    prepared_text text;
    int len;
    if (prepare_text(text, format, args)) {
        if (text.len > INT_MAX) report("I/O error: ostrstream invalid write.\n");
        if (text.len >= room) report("I/O error: ostrstream truncated write, buffer too small.\n");
        memcpy(at, text.data, text.len);
        at[text.len] = '\0';
        len = (int)text.len;
    } else {
        len = vsnprintf(at, room, format, args);
        if (len < 0) report("I/O error: ostrstream invalid write.\n");
        if ((size_t)len >= room) report("I/O error: ostrstream truncated write, buffer too small.\n");
    }
    os.cursor$ += (size_t)len;
    stream_core::written(os);
    return len;
}

// Reads at the cursor and moves it past exactly what the scan consumed.
int vfmt(istrstream & is, const char * format, va_list args) {
    size_t consumed = 0;
    int len = isoc23_vsscanf(is.buf$ + is.cursor$, consumed, format, args);
    if (len == EOF) io_fatal$("I/O error: invalid read");
    is.cursor$ += consumed;
    return len;
}

constexpr basic_ostream_data ostrstream_basic_data = stream_core::basic_ostream_table<ostrstream, ends, vfmt>();
constexpr basic_istream_data istrstream_basic_data =
    stream_core::basic_istream_table<istrstream, vfmt, ungetc, eof, clearerr>();

} // namespace

// The tables are constant data, there from the library's load: no start-up step fills them and
// none tears them down.
const basic_ostream_data * const stream_tables<ostrstream>::basic_ostream_table = &ostrstream_basic_data;
const basic_istream_data * const stream_tables<istrstream>::basic_istream_table = &istrstream_basic_data;

// ---- ostrstream

ostrstream::ostrstream(char * buf, size_t size) { _constructor(*this, buf, size); }

void _constructor(ostrstream & os, char * buf, size_t size) {
    os.buf$ = buf;
    os.size$ = size;
    os.cursor$ = 0;
    stream_core::init_separators(os);
}

QEL_DEFINE_SEPARATOR_OPERATIONS(ostrstream)

void ends(ostrstream & os) { stream_core::end_line(os); }

int fmt(ostrstream & os, const char * format, ...) {
    va_list args;
    va_start(args, format);
    int len = vfmt(os, format, args);
    va_end(args);
    return len;
}

ostrstream & write(ostrstream & os, FILE * stream) {
    if (fwrite(os.buf$, 1, os.cursor$, stream) < os.cursor$) report("I/O error: ostrstream write error.\n");
    os.cursor$ = 0;
    return os;
}

ostrstream & write(ostrstream & os) { return write(os, ::stdout); }

void clear(ostrstream & os) { os.cursor$ = 0; }

// ---- istrstream

istrstream::istrstream(char * buf) { _constructor(*this, buf); }

void _constructor(istrstream & is, char * buf) {
    is.buf$ = buf;
    is.cursor$ = 0;
    is.nlOnOff$ = false;
}

QEL_DEFINE_NEWLINE_OPERATIONS(istrstream)

int fmt(istrstream & is, const char * format, ...) {
    va_list args;
    va_start(args, format);
    int len = vfmt(is, format, args);
    va_end(args);
    return len;
}

istrstream & ungetc(char c, istrstream & is) {
    if (is.cursor$ > 0 && is.buf$[is.cursor$ - 1] == c) is.cursor$ -= 1;
    return is;
}

bool eof(istrstream &) { return false; }
void clearerr(istrstream &) {}
void ends(istrstream &) {}

} // namespace qel
