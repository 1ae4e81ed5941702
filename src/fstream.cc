// File streams over libc FILE streams, their operation tables and the standard streams.
#pragma GCC optimize("no-semantic-interposition")
#include "fstream.hh"
#include <errno.h>
#include <langinfo.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/single_threaded.h>
#include <sys/stat.h>
#include "assert.hh"
#include "bits/interrupts.hh"
#include "bits/scanf23.hh"
#include "startup.hh"

namespace qel {
namespace {

constexpr int attempts = 10;      // interrupted opens and writes are retried this often

inline FILE * file_of(void * file) { return static_cast<FILE *>(file); }

// The process's standard files are never closed by a stream.
bool standard_file(void * file) { return file == ::stdin || file == ::stdout || file == ::stderr; }

[[noreturn]] void fatal(const char * text, const char * second = nullptr);

// ---- raising
template <class E, class S> E failure(S & s) {
    E except;
    _constructor(except, s);
    return except;
}
void raise_open_failure(auto & s) {
    auto except = failure<open_failure>(s);
    $throwResume(except);
}
void raise_close_failure(auto & s) {
    auto except = failure<close_failure>(s);
    $throw(except);
}
void raise_write_failure(ofstream & os) {
    auto except = failure<write_failure>(os);
    $throw(except);
}
void raise_read_failure(ifstream & is) {
    auto except = failure<read_failure>(is);
    $throw(except);
}
void raise_data_range() {
    data_range except;
    $throwResume(except);
}

// fopen, retried while interrupted; the stream type names itself in the fatal report.
FILE * open_file(const char * name, const char * mode, const char * spinning) {
    for (int attempt = 1;; attempt += 1) {
        errno = 0;
        FILE * file = fopen(name, mode);
        if (file != nullptr || errno != EINTR) return file;
        if (attempt == attempts) abort("%s", spinning);
    }
}

// A stream forgets its FILE before fclose, whatever fclose answers: a failed close is reported,
// and the FILE, already released by libc, is never closed or used again.
template <class S> void close_file(S & s) {
    if (s.file$ == nullptr || standard_file(s.file$)) return;
    FILE * file = file_of(s.file$);
    s.file$ = nullptr;
    if (fclose(file) == EOF) raise_close_failure(s);
}

// An interrupted libc call that is retried sets the FILE's error indicator; the retry decides
// whether the stream failed, so the indicator is cleared again unless it was set before.
inline void forget_interruption(FILE * file, bool failed_before) {
    if (!failed_before) ::clearerr(file);
}

// The formats the output operators use on every item are written without libc's formatter, which
// costs more than the text itself: a format without conversions, "%s", "%c", and a decimal integer
// ("%'d", "%lu", "%'hhd", ...) when the locale groups no digits.  The text is prepared once from
// the arguments (so retries need no copy of them) and written with fwrite; the text, the count and
// the error and interruption behaviour are vfprintf's.  Other formats go to vfprintf.
struct prepared_text {
    const char * data;
    size_t len;
    char digits[24];
};

// Whether the format is one of those, decided from the format alone before any argument is read:
// its conversion ('\0' for none) and length modifiers.
struct simple_conversion {
    char conversion;
    int longs, shorts;
};
bool simple_format(const char * format, simple_conversion & c) {
    c = {'\0', 0, 0};
    if (format[0] != '%') return strchr(format, '%') == nullptr;
    const char * p = format + 1;
    if (*p == '\'') {
        if (*nl_langinfo(THOUSEP) != '\0') return false;
        p += 1;
    } else if ((p[0] == 's' || p[0] == 'c') && p[1] == '\0') {
        c.conversion = p[0];
        return true;
    }
    for (; *p == 'l'; p += 1) c.longs += 1;
    for (; *p == 'h'; p += 1) c.shorts += 1;
    c.conversion = *p;
    return (*p == 'd' || *p == 'u') && p[1] == '\0' && c.longs <= 2 && c.shorts <= 2 && !(c.longs && c.shorts);
}

// Two digits at a time.
constexpr struct digit_pairs {
    char of[200];
    constexpr digit_pairs() : of() {
        for (int i = 0; i < 100; i += 1) {
            of[2 * i] = (char)('0' + i / 10);
            of[2 * i + 1] = (char)('0' + i % 10);
        }
    }
} pairs;

void prepare(prepared_text & t, const char * format, const simple_conversion & c, va_list args) {
    char conversion = c.conversion;
    int longs = c.longs, shorts = c.shorts;
    if (conversion == '\0') {
        t.data = format;
        t.len = strlen(format);
        return;
    }
    if (conversion == 's') {
        t.data = va_arg(args, const char *);
        if (t.data == nullptr) t.data = "(null)";          // as libc prints it
        t.len = strlen(t.data);
        return;
    }
    char * end = t.digits + sizeof t.digits;
    if (conversion == 'c') {
        end[-1] = (char)va_arg(args, int);
        t.data = end - 1;
        t.len = 1;
        return;
    }
    // The argument as the conversion reads it: promoted, then narrowed by its length modifier.
    unsigned long long magnitude;
    bool negative = false;
    if (conversion == 'd') {
        long long v = longs == 2 ? va_arg(args, long long) : longs == 1 ? va_arg(args, long) : va_arg(args, int);
        if (shorts == 1) v = (short)v;
        else if (shorts == 2) v = (signed char)v;
        negative = v < 0;
        magnitude = negative ? 0ULL - (unsigned long long)v : (unsigned long long)v;
    } else {
        magnitude = longs == 2 ? va_arg(args, unsigned long long)
                  : longs == 1 ? va_arg(args, unsigned long) : va_arg(args, unsigned int);
        if (shorts == 1) magnitude = (unsigned short)magnitude;
        else if (shorts == 2) magnitude = (unsigned char)magnitude;
    }
    char * q = end;
    for (; magnitude >= 100; magnitude /= 100) {
        q -= 2;
        memcpy(q, pairs.of + 2 * (magnitude % 100), 2);
    }
    if (magnitude >= 10) {
        q -= 2;
        memcpy(q, pairs.of + 2 * magnitude, 2);
    } else {
        *--q = (char)('0' + magnitude);
    }
    if (negative) *--q = '-';
    t.data = q;
    t.len = (size_t)(end - q);
}

// Appends to the FILE's buffer when the text fits, as libc's own putc_unlocked does: for a fully
// buffered, byte-oriented FILE that no other thread can use.  A line-buffered or unbuffered FILE
// keeps no room in its buffer, so its text always goes through fwrite and its flushing rules.
// The append takes no FILE lock: once the process has a second thread (the program's own, which
// the threading hook does not see), fwrite and its lock do the work.
inline bool sole_thread() { return __libc_single_threaded && !threading_enabled(); }
bool append_to_buffer(FILE * file, const char * data, size_t len) {
    // The room is negative while a line-buffered FILE holds text: its end stays at the line start.
    ptrdiff_t room = file->_IO_write_end - file->_IO_write_ptr;
    if (file->_mode >= 0 || room < (ptrdiff_t)len || !sole_thread()) return false;
    memcpy(file->_IO_write_ptr, data, len);
    file->_IO_write_ptr += len;
    return true;
}

// One attempt: the prepared text, or the format through libc's formatter on a fresh copy.  errno
// is cleared before each libc call, so that a failure's EINTR is its own; an append cannot fail.
int write_attempt(FILE * file, const prepared_text * text, const char * format, va_list args) {
    if (text != nullptr) {
        if (append_to_buffer(file, text->data, text->len)) return (int)text->len;
        errno = 0;
        return fwrite(text->data, 1, text->len, file) == text->len ? (int)text->len : -1;
    }
    va_list copy;
    va_copy(copy, args);
    errno = 0;
    int len = vfprintf(file, format, copy);
    va_end(copy);
    return len;
}

// libc empties a FILE's buffer when a write from it fails, interruptions included, so text that
// was buffered before an interrupted attempt would be lost on the retry.  Where the failed write
// provably wrote none of it, the text is still in the buffer's memory and is taken back: a pipe
// writes a chunk of at most PIPE_BUF bytes whole or not at all, and an attempt whose output fits
// the buffer flushes at most once, before anything of its own leaves (libc writes the rest past a
// buffer of under 128 bytes directly, so smaller buffers are left out).  Only a sole thread looks
// at the buffer without the FILE's lock.
struct buffered_text {
    char * base;
    size_t len;
};
buffered_text buffered(FILE * file) {
    if (file->_mode > 0 || file->_IO_write_base != file->_IO_buf_base || file->_IO_write_ptr <= file->_IO_write_base
        || !sole_thread())
        return {nullptr, 0};
    return {file->_IO_write_base, (size_t)(file->_IO_write_ptr - file->_IO_write_base)};
}
void keep_buffered(FILE * file, buffered_text kept, const prepared_text * text, const char * format, va_list args) {
    if (kept.len == 0 || file->_IO_write_base != kept.base || file->_IO_write_ptr != kept.base) return;
    size_t size = (size_t)(file->_IO_buf_end - file->_IO_buf_base);
    size_t out;
    if (text != nullptr) {
        out = text->len;
    } else {
        va_list copy;
        va_copy(copy, args);
        int n = vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (n < 0) return;
        out = (size_t)n;
    }
    struct stat st;
    if (size < 128 || size > PIPE_BUF || out > size || fstat(fileno(file), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    file->_IO_write_ptr = kept.base + kept.len;
}

int vfmt(ofstream & os, const char * format, va_list args) {
    if (os.file$ == nullptr) fatal("I/O error: write on a closed stream");
    FILE * file = file_of(os.file$);
    simple_conversion conversion;
    prepared_text text;
    const prepared_text * simple = nullptr;
    if (simple_format(format, conversion)) {
        prepare(text, format, conversion, args);
        simple = &text;
    }
    int len;
    for (int attempt = 1;; attempt += 1) {
        bool failed_before = ferror_unlocked(file);
        buffered_text kept = buffered(file);
        bool hooks = interrupt_hooks_replaced();
        if (hooks) disable_interrupts();
        len = write_attempt(file, simple, format, args);
        if (hooks) enable_interrupts(true);
        if (len != -1 || errno != EINTR) break;
        if (attempt == attempts) abort("ofstream fmt EINTR spinning exceeded");
        forget_interruption(file, failed_before);
        keep_buffered(file, kept, simple, format, args);
    }
    if (len == -1) fatal("I/O error: invalid write");
    // Every write marks the statement as having printed and returns the separator to its default.
    os.prt$ = true;
    os.sepOnOff$ = os.sepDefault$;
    return len;
}

int vfmt(ifstream & is, const char * format, va_list args) {
    if (is.file$ == nullptr) fatal("I/O error: read on a closed stream");
    FILE * file = file_of(is.file$);
    int len, error;
    for (;;) {
        bool failed_before = ferror(file);
        va_list copy;
        va_copy(copy, args);
        disable_interrupts();
        errno = 0;
        len = isoc23_vfscanf(file, format, copy);
        error = errno;
        enable_interrupts(true);
        va_end(copy);
        if (len != EOF || error != EINTR) break;
        forget_interruption(file, failed_before);
    }
    if (len == EOF && !feof(file) && ferror(file)) fatal("I/O error: invalid read");
    if (error == ERANGE) raise_data_range();
    return len;
}

// The table slots: each calls the stream type's operation on the untyped stream.
#define QEL_SLOT(S, F) [](void * s, auto... a) { return F(*static_cast<S *>(s), a...); }

int ofstream_fmt_slot(void * os, const char * format, ...) {
    va_list args;
    va_start(args, format);
    int len = vfmt(*static_cast<ofstream *>(os), format, args);
    va_end(args);
    return len;
}

int ifstream_fmt_slot(void * is, const char * format, ...) {
    va_list args;
    va_start(args, format);
    int len = vfmt(*static_cast<ifstream *>(is), format, args);
    va_end(args);
    return len;
}

// The full tables, and the basic ones as copies of their first part: the common slots of the two
// tables of a type hold the same functions.
constexpr ostream_data ofstream_data = {
    {QEL_SLOT(ofstream, sepPrt$), QEL_SLOT(ofstream, sepReset$), QEL_SLOT(ofstream, sepReset$),
     QEL_SLOT(ofstream, sepGetCur$), QEL_SLOT(ofstream, sepSetCur$), QEL_SLOT(ofstream, getNL$),
     QEL_SLOT(ofstream, setNL$), QEL_SLOT(ofstream, getANL$), QEL_SLOT(ofstream, setANL$),
     QEL_SLOT(ofstream, getPrt$), QEL_SLOT(ofstream, setPrt$), QEL_SLOT(ofstream, nlOn),
     QEL_SLOT(ofstream, nlOff), QEL_SLOT(ofstream, sep), QEL_SLOT(ofstream, nosep), QEL_SLOT(ofstream, sepOn),
     QEL_SLOT(ofstream, sepOff), QEL_SLOT(ofstream, sepGet), QEL_SLOT(ofstream, sepSet),
     QEL_SLOT(ofstream, sepGetTuple), QEL_SLOT(ofstream, sepSetTuple), QEL_SLOT(ofstream, ends),
     ofstream_fmt_slot},
    QEL_SLOT(ofstream, fail),
    QEL_SLOT(ofstream, clearerr),
    QEL_SLOT(ofstream, flush),
    QEL_SLOT(ofstream, open),
    QEL_SLOT(ofstream, close),
    [](void * os, const char * data, size_t size) -> void * {
        return &write(*static_cast<ofstream *>(os), data, size);
    },
};
constexpr basic_ostream_data ofstream_basic_data = ofstream_data.basic;

constexpr istream_data ifstream_data = {
    {QEL_SLOT(ifstream, getANL$), QEL_SLOT(ifstream, setANL$), QEL_SLOT(ifstream, nlOn),
     QEL_SLOT(ifstream, nlOff), ifstream_fmt_slot,
     [](char c, void * is) -> void * { return &ungetc(c, *static_cast<ifstream *>(is)); },
     QEL_SLOT(ifstream, eof), QEL_SLOT(ifstream, clearerr)},
    QEL_SLOT(ifstream, fail),
    [](void * is, const char * name, const char * mode) { open(*static_cast<ifstream *>(is), name, mode); },
    [](void * is, const char * name) { open(*static_cast<ifstream *>(is), name); },
    QEL_SLOT(ifstream, close),
    [](void * is, char * data, size_t size) -> void * { return &read(*static_cast<ifstream *>(is), data, size); },
};
constexpr basic_istream_data ifstream_basic_data = ifstream_data.basic;
#undef QEL_SLOT

// The standard streams, made after the tables (which need no start-up step) and destroyed in
// reverse order at shutdown; none closes its standard file.
#define QEL_STARTUP __attribute__((init_priority(QEL_PRIO_FSTREAM)))
ofstream soutFile QEL_STARTUP(::stdout);
ofstream serrFile QEL_STARTUP(::stderr);
ofstream lsoutFile QEL_STARTUP(::stdout);
exit_fn exitFile QEL_STARTUP(::stderr);
abort_fn abortFile QEL_STARTUP(::stderr);
ifstream sinFile QEL_STARTUP(::stdin);
#undef QEL_STARTUP

// A fatal I/O report is one statement on the abort stream, whose end aborts.  When that stream
// cannot write the report itself, it goes out unbuffered instead of recursing.
bool reporting = false;
void fatal(const char * text, const char * second) {
    if (reporting || fail(abortFile)) {
        if (second == nullptr) __cabi_abort("%s", text);
        __cabi_abort("%s\n%s", text, second);
    }
    reporting = true;
    if (second == nullptr) abortFile | text;
    else abortFile | text | nl | second;
    ::abort();                 // not reached: the statement end aborts
}

} // namespace

const basic_ostream_data * const stream_tables<ofstream>::basic_ostream_table = &ofstream_basic_data;
const ostream_data * const stream_tables<ofstream>::ostream_table = &ofstream_data;
const basic_istream_data * const stream_tables<ifstream>::basic_istream_table = &ifstream_basic_data;
const istream_data * const stream_tables<ifstream>::istream_table = &ifstream_data;

ofstream & sout = soutFile;
ofstream & stdout = soutFile;
ofstream & serr = serrFile;
ofstream & stderr = serrFile;
ofstream & lsout = lsoutFile;
exit_fn & exit = exitFile;
abort_fn & abort = abortFile;
ifstream & sin = sinFile;
ifstream & stdin = sinFile;

// ---- the file exceptions

#define QEL_FILE_EXCEPTION(name) \
    void _constructor(name & self, ofstream & os) { \
        self.virtual_table = &name##_vt; \
        self.ostream = &os; \
        self.tag = 1; \
    } \
    void _constructor(name & self, ifstream & is) { \
        self.virtual_table = &name##_vt; \
        self.istream = &is; \
        self.tag = 0; \
    }
QEL_FILE_EXCEPTIONS(QEL_FILE_EXCEPTION)
#undef QEL_FILE_EXCEPTION

// ---- the lock

void _constructor(multiple_acquisition_lock & self) { _constructor(self.lock, true, false); }
void _destructor(multiple_acquisition_lock & self) { _destructor(self.lock); }
void lock(multiple_acquisition_lock & self) { lock(self.lock); }
void unlock(multiple_acquisition_lock & self) { unlock(self.lock); }

// ---- ofstream

ofstream::ofstream() { _constructor(*this); }
ofstream::ofstream(void * file) { _constructor(*this, file); }
ofstream::ofstream(const char * name, const char * mode) { _constructor(*this, name, mode); }
ofstream::~ofstream() noexcept(false) { _destructor(*this); }

void _constructor(ofstream & os, void * file) {
    _constructor(os.lock$);
    os.file$ = file;
    os.sepDefault$ = true;
    os.sepOnOff$ = false;
    os.nlOnOff$ = true;
    os.prt$ = false;
    os.sawNL$ = false;
    sepSetCur$(os, sepGet(os));
    sepSet(os, " ");
    sepSetTuple(os, ", ");
}

void _constructor(ofstream & os) { _constructor(os, nullptr); }

void _constructor(ofstream & os, const char * name, const char * mode) {
    _constructor(os);
    open(os, name, mode);
}

void _destructor(ofstream & os) {
    close(os);
    _destructor(os.lock$);
}

bool sepPrt$(ofstream & os) {
    os.sawNL$ = false;
    return os.sepOnOff$;
}
void sepReset$(ofstream & os) { os.sepOnOff$ = os.sepDefault$; }
void sepReset$(ofstream & os, bool reset) {
    os.sepDefault$ = reset;
    os.sepOnOff$ = reset;
}
const char * sepGetCur$(ofstream & os) { return os.sepCur$; }
void sepSetCur$(ofstream & os, const char * sepCur) { os.sepCur$ = sepCur; }

namespace {
inline bool exchange(bool & flag, bool state) {
    bool old = flag;
    flag = state;
    return old;
}
void set_separator(char (&to)[16], const char * s) {
    qel_assert(s);
    strncpy(to, s, sizeof to - 1);
    to[sizeof to - 1] = '\0';
}
} // namespace

bool getNL$(ofstream & os) { return os.sawNL$; }
bool setNL$(ofstream & os, bool state) { return exchange(os.sawNL$, state); }
bool getANL$(ofstream & os) { return os.nlOnOff$; }
bool setANL$(ofstream & os, bool state) { return exchange(os.nlOnOff$, state); }
bool getPrt$(ofstream & os) { return os.prt$; }
bool setPrt$(ofstream & os, bool state) { return exchange(os.prt$, state); }
void nlOn(ofstream & os) { os.nlOnOff$ = true; }
void nlOff(ofstream & os) { os.nlOnOff$ = false; }
void sep(ofstream & os) { os.sepOnOff$ = !os.sawNL$; }
void nosep(ofstream & os) { os.sepOnOff$ = false; }
// The new default shows from the item after the next write.
bool sepOn(ofstream & os) { return exchange(os.sepDefault$, true); }
bool sepOff(ofstream & os) {
    bool old = exchange(os.sepDefault$, false);
    sepReset$(os);
    return old;
}
const char * sepGet(ofstream & os) { return os.separator$; }
void sepSet(ofstream & os, const char * s) { set_separator(os.separator$, s); }
const char * sepGetTuple(ofstream & os) { return os.tupleSeparator$; }
void sepSetTuple(ofstream & os, const char * s) { set_separator(os.tupleSeparator$, s); }

void ends(ofstream & os) {
    if (getANL$(os)) nl(os);
    else setPrt$(os, false);
    if (&os == &exitFile) ::exit(1);
    if (&os == &abortFile) ::abort();
}

int fmt(ofstream & os, const char * format, ...) {
    va_list args;
    va_start(args, format);
    int len = vfmt(os, format, args);
    va_end(args);
    return len;
}

bool fail(ofstream & os) { return os.file$ == nullptr || ferror(file_of(os.file$)); }
void clearerr(ofstream & os) {
    if (os.file$ != nullptr) ::clearerr(file_of(os.file$));
}
int flush(ofstream & os) { return os.file$ != nullptr ? fflush(file_of(os.file$)) : EOF; }

void open(ofstream & os, const char * name, const char * mode) {
    close(os);                  // what it had goes out and is closed, unless a standard file
    FILE * file = open_file(name, mode, "ofstream open EINTR spinning exceeded");
    if (file == nullptr) raise_open_failure(os);
    _constructor(os, file);     // also after a failure that was resumed: closed and re-initialised
}

void close(ofstream & os) { close_file(os); }

ofstream & write(ofstream & os, const char * data, size_t size) {
    if (fail(os) || fwrite(data, 1, size, file_of(os.file$)) < size) raise_write_failure(os);
    return os;
}

ofstream & nl(ofstream & os) {
    nl(stream_tables<ofstream>::basic_ostream_table, &os);
    flush(os);
    return os;
}

void lock(ofstream & os) { lock(os.lock$); }
void unlock(ofstream & os) { unlock(os.lock$); }

// ---- ifstream

ifstream::ifstream() { _constructor(*this); }
ifstream::ifstream(void * file) { _constructor(*this, file); }
ifstream::ifstream(const char * name, const char * mode) { _constructor(*this, name, mode); }
ifstream::~ifstream() noexcept(false) { _destructor(*this); }

void _constructor(ifstream & is, void * file) {
    _constructor(is.lock$);
    is.file$ = file;
    is.nlOnOff$ = false;
}

void _constructor(ifstream & is) { _constructor(is, nullptr); }

void _constructor(ifstream & is, const char * name, const char * mode) {
    _constructor(is);
    open(is, name, mode);
}

void _destructor(ifstream & is) {
    close(is);
    _destructor(is.lock$);
}

bool getANL$(ifstream & is) { return is.nlOnOff$; }
bool setANL$(ifstream & is, bool state) { return exchange(is.nlOnOff$, state); }
void nlOn(ifstream & is) { is.nlOnOff$ = true; }
void nlOff(ifstream & is) { is.nlOnOff$ = false; }
bool fail(ifstream & is) { return is.file$ == nullptr || ferror(file_of(is.file$)); }
void clearerr(ifstream & is) {
    if (is.file$ != nullptr) ::clearerr(file_of(is.file$));
}
bool eof(ifstream & is) { return is.file$ == nullptr || feof(file_of(is.file$)); }

void open(ifstream & is, const char * name, const char * mode) {
    close(is);
    FILE * file = open_file(name, mode, "ifstream open EINTR spinning exceeded");
    if (file == nullptr) raise_open_failure(is);
    _constructor(is, file);
}

void open(ifstream & is, const char * name) { open(is, name, "r"); }

void close(ifstream & is) { close_file(is); }

ifstream & read(ifstream & is, char * data, size_t size) {
    if (fail(is) || fread(data, size, 1, file_of(is.file$)) == 0) raise_read_failure(is);
    return is;
}

ifstream & ungetc(char c, ifstream & is) {
    if (fail(is)) fatal("I/O error: attempt ungetc I/O on failed stream");
    // The unsigned byte value: the byte 255 is never taken for EOF.
    if (::ungetc((unsigned char)c, file_of(is.file$)) == EOF) {
        int error = errno;      // before the report's own writes change it
        fatal("I/O error: ungetc", strerror(error));
    }
    return is;
}

int fmt(ifstream & is, const char * format, ...) {
    va_list args;
    va_start(args, format);
    int len = vfmt(is, format, args);
    va_end(args);
    return len;
}

void lock(ifstream & is) { lock(is.lock$); }
void unlock(ifstream & is) { unlock(is.lock$); }

} // namespace qel
