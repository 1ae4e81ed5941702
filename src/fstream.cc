// File streams over libc FILE streams, their operation tables and the standard streams.
#pragma GCC optimize("no-semantic-interposition")
#include "fstream.hh"
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <concepts>
#include "assert.hh"
#include "bits/direct_output.hh"
#include "bits/file_write_internal.hh"
#include "bits/interrupts.hh"
#include "bits/prepared_text.hh"
#include "bits/scanf23.hh"
#include "startup.hh"

namespace qel {
namespace {

constexpr int attempts = 10;      // interrupted opens and writes are retried this often

inline FILE * file_of(void * file) { return static_cast<FILE *>(file); }

// The process's standard files are never closed by a stream.
bool standard_file(void * file) { return file == ::stdin || file == ::stdout || file == ::stderr; }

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

// fflush's contract, with the resumed writes of a formatted write.
int flush_file(FILE * file) { return file_write::flush(file, file_write::flush_spinning); }

// A stream forgets its FILE before fclose, whatever fclose answers: a failed close is reported,
// and the FILE, already released by libc, is never closed or used again.  An output stream's
// text is written out first with the resumed writes, which fclose's own flush cannot do.
template <class S> void close_file(S & s) {
    if (s.file$ == nullptr || standard_file(s.file$)) return;
    FILE * file = file_of(s.file$);
    s.file$ = nullptr;
    int flushed = std::same_as<S, ofstream> ? flush_file(file) : 0;
    if (fclose(file) == EOF || flushed == EOF) raise_close_failure(s);
}

// Appends to the FILE's buffer when the text fits, as libc's own putc_unlocked does: for a fully
// buffered, byte-oriented FILE that no other thread can use.  A line-buffered or unbuffered FILE
// keeps no room in its buffer, so its text always goes through file_write::put, which keeps its
// flushing rules.  The append takes no FILE lock: once the process has a second thread (the
// program's own, which the threading hook does not see), put and the FILE's lock do the work.
bool append_to_buffer(FILE * file, const char * data, size_t len) {
    // The room is negative while a line-buffered FILE holds text: its end stays at the line start.
    ptrdiff_t room = file->_IO_write_end - file->_IO_write_ptr;
    if (file->_mode >= 0 || room < (ptrdiff_t)len || !sole_thread()) return false;
    if (len == 1) *file->_IO_write_ptr = *data;     // a character: no call for one byte
    else memcpy(file->_IO_write_ptr, data, len);
    file->_IO_write_ptr += len;
    return true;
}

// A format's text in storage of its own: on the stack when short, else in a block of its size.
struct formatted_text {
    char local[256];
    char * block = nullptr;
    ~formatted_text() { ::free(block); }
    formatted_text() = default;
    formatted_text(const formatted_text &) = delete;
    formatted_text & operator=(const formatted_text &) = delete;
};
// The text's length, or -1 when libc's formatter fails.
int format_text(formatted_text & t, const char *& data, const char * format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(t.local, sizeof t.local, format, copy);
    va_end(copy);
    data = t.local;
    if (n < (int)sizeof t.local) return n;
    t.block = static_cast<char *>(::malloc((size_t)n + 1));
    va_copy(copy, args);
    n = vsnprintf(t.block, (size_t)n + 1, format, copy);
    va_end(copy);
    data = t.block;
    return n;
}

int vfmt(ofstream & os, const char * format, va_list args) {
    if (os.file$ == nullptr) io_fatal$("I/O error: write on a closed stream");
    FILE * file = file_of(os.file$);
    prepared_text text;
    bool simple = prepare_text(text, format, args);
    // The hot path: prepared text that fits the buffer of a FILE only this thread uses makes no
    // system call, so nothing interrupts it.
    if (simple && !interrupt_hooks_replaced() && append_to_buffer(file, text.data, text.len)) {
        stream_core::written(os);
        return (int)text.len;
    }
    // Otherwise the text is made first, so that a write that a signal interrupts resumes after
    // the bytes already taken instead of formatting and writing the whole text again.
    formatted_text formatted;
    const char * data = text.data;
    int len = simple ? (int)text.len : format_text(formatted, data, format, args);
    if (len == -1 || !file_write::put(file, data, simple ? text.len : (size_t)len, "ofstream fmt EINTR spinning exceeded"))
        io_fatal$("I/O error: invalid write");
    stream_core::written(os);
    return len;
}

} // namespace

// The hot path of vfmt, for text that needs no preparing; anything else (a closed stream, a FILE
// another thread may use, a full buffer, replaced interrupt hooks) takes the formatted write.
void direct::append(ofstream & os, const char * text, size_t len) {
    if (os.file$ != nullptr && !interrupt_hooks_replaced() && append_to_buffer(file_of(os.file$), text, len)) {
        stream_core::written(os);
        return;
    }
    if (len == 1) fmt(os, "%c", text[0]);
    else fmt(os, "%s", text);
}

namespace {

int vfmt(ifstream & is, const char * format, va_list args) {
    if (is.file$ == nullptr) io_fatal$("I/O error: read on a closed stream");
    FILE * file = file_of(is.file$);
    int len, error;
    for (;;) {
        bool failed_before = ferror_unlocked(file);
        va_list copy;
        va_copy(copy, args);
        bool hooks = interrupt_hooks_replaced();
        if (hooks) disable_interrupts();
        errno = 0;
        len = isoc23_vfscanf(file, format, copy);
        error = errno;
        if (hooks) enable_interrupts(true);
        va_end(copy);
        if (len != EOF || error != EINTR) break;
        forget_interruption(file, failed_before);
    }
    if (len == EOF && !feof(file) && ferror(file)) io_fatal$("I/O error: invalid read");
    if (error == ERANGE) raise_data_range();
    return len;
}

// The full tables, and the basic ones as copies of their first part: the common slots of the two
// tables of a type hold the same functions.
#define QEL_SLOT(S, F) [](void * s, auto... a) { return F(*static_cast<S *>(s), a...); }
constexpr ostream_data ofstream_data = {
    stream_core::basic_ostream_table<ofstream, ends, vfmt>(),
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
    stream_core::basic_istream_table<ifstream, vfmt, ungetc, eof, clearerr>(),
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

bool reporting = false;      // a fatal I/O report has begun

} // namespace

// A fatal I/O report is one statement on the abort stream, whose end aborts.  When that stream
// cannot write the report itself, it goes out unbuffered instead of recursing.
void io_fatal$(const char * text, const char * second) {
    if (reporting || fail(abortFile)) {
        if (second == nullptr) __cabi_abort("%s", text);
        __cabi_abort("%s\n%s", text, second);
    }
    reporting = true;
    if (second == nullptr) abortFile | text;
    else abortFile | text | nl | second;
    ::abort();                 // not reached: the statement end aborts
}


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

void stream_core::set_separator(char (&to)[16], const char * s) {
    qel_assert(s);
    strncpy(to, s, sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

// ---- the lock

void _constructor(multiple_acquisition_lock & self) { _constructor(self.lock, true, false); }
void _destructor(multiple_acquisition_lock & self) { _destructor(self.lock); }
void lock(multiple_acquisition_lock & self) { lock(self.lock); }
void unlock(multiple_acquisition_lock & self) { unlock(self.lock); }

// ---- what both file streams share

namespace {
// fopen with its attempts; after a failure that a handler resumed, the stream is closed and
// initialised again, as after a successful open.
template <class S> void open_stream(S & s, const char * name, const char * mode, const char * spinning) {
    close(s);                   // what it had goes out and is closed, unless a standard file
    FILE * file = open_file(name, mode, spinning);
    if (file == nullptr) raise_open_failure(s);
    _constructor(s, file);
}
} // namespace

#define QEL_FILE_STREAM_OPERATIONS(S) \
    S::S() { _constructor(*this); } \
    S::S(void * file) { _constructor(*this, file); } \
    S::S(const char * name, const char * mode) { _constructor(*this, name, mode); } \
    S::~S() noexcept(false) { _destructor(*this); } \
    void _constructor(S & s) { _constructor(s, nullptr); } \
    void _constructor(S & s, const char * name, const char * mode) { \
        _constructor(s); \
        open(s, name, mode); \
    } \
    void _destructor(S & s) { \
        close(s); \
        _destructor(s.lock$); \
    } \
    void open(S & s, const char * name, const char * mode) { \
        open_stream(s, name, mode, #S " open EINTR spinning exceeded"); \
    } \
    void close(S & s) { close_file(s); } \
    bool fail(S & s) { return s.file$ == nullptr || ferror(file_of(s.file$)); } \
    void clearerr(S & s) { \
        if (s.file$ != nullptr) ::clearerr(file_of(s.file$)); \
    } \
    void lock(S & s) { lock(s.lock$); } \
    void unlock(S & s) { unlock(s.lock$); }
QEL_FILE_STREAM_OPERATIONS(ofstream)
QEL_FILE_STREAM_OPERATIONS(ifstream)
#undef QEL_FILE_STREAM_OPERATIONS

// ---- ofstream

void _constructor(ofstream & os, void * file) {
    _constructor(os.lock$);
    os.file$ = file;
    stream_core::init_separators(os);
}

QEL_DEFINE_SEPARATOR_OPERATIONS(ofstream)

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

int flush(ofstream & os) { return os.file$ != nullptr ? flush_file(file_of(os.file$)) : EOF; }

ofstream & write(ofstream & os, const char * data, size_t size) {
    if (fail(os) || fwrite(data, 1, size, file_of(os.file$)) < size) raise_write_failure(os);
    return os;
}

// The generic nl, then the flush.  A statement's text that cannot be flushed is reported as a
// write that fails is.
ofstream & nl(ofstream & os) {
    nl(stream_tables<ofstream>::basic_ostream_table, &os);
    if (flush(os) == EOF) io_fatal$("I/O error: invalid write");
    return os;
}

// The formatted fatal report and exit of the language, on the objects of those names.
__attribute__((noinline)) void abort_fn::operator()(const char * fmt, ...) const {
    va_list args;
    va_start(args, fmt);
    __abort(false, fmt, args);
}

// The signal handlers' form.
__attribute__((noinline)) void abort_fn::operator()(abort_flag$ signalAbort, const char * fmt, ...) const {
    va_list args;
    va_start(args, fmt);
    __abort(signalAbort.value, fmt, args);
}
// The same under the name it had as the one instance, for bool, of a member template: programs
// built then call it so.  The object comes first, as a member function takes it.
[[noreturn]] QEL_API void abort_bool_form$(const abort_fn *, bool, const char *, ...) __asm__("_ZNK3qel8abort_fnclIbEEvT_PKcz");
__attribute__((noinline)) void abort_bool_form$(const abort_fn *, bool signalAbort, const char * fmt, ...) {
    va_list args;
    va_start(args, fmt);
    __abort(signalAbort, fmt, args);
}

void exit_fn::operator()(int status, const char * fmt, ...) const {
    va_list args;
    va_start(args, fmt);
    vexitf(status, fmt, args);
}

// ---- ifstream

void _constructor(ifstream & is, void * file) {
    _constructor(is.lock$);
    is.file$ = file;
    is.nlOnOff$ = false;
}

QEL_DEFINE_NEWLINE_OPERATIONS(ifstream)

bool eof(ifstream & is) { return is.file$ == nullptr || feof_unlocked(file_of(is.file$)); }

void open(ifstream & is, const char * name) { open(is, name, "r"); }

ifstream & read(ifstream & is, char * data, size_t size) {
    if (fail(is) || fread(data, size, 1, file_of(is.file$)) == 0) raise_read_failure(is);
    return is;
}

ifstream & ungetc(char c, ifstream & is) {
    if (fail(is)) io_fatal$("I/O error: attempt ungetc I/O on failed stream");
    // The unsigned byte value: the byte 255 is never taken for EOF.
    if (::ungetc((unsigned char)c, file_of(is.file$)) == EOF) {
        int error = errno;      // before the report's own writes change it
        io_fatal$("I/O error: ungetc", strerror(error));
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

} // namespace qel
