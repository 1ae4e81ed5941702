// The readers of the input requests, once for every stream type: each receives its stream type's
// basic input table, builds a scan format on the stack and reads through the table's fmt.
#include "istream_manip.hh"
#include <alloca.h>
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include "assert.hh"
#include "bits/scanf23.hh"

namespace qel {
namespace {

using input_table = const basic_istream_data *;

// Reads one character for a look-ahead; false at the end of the input.
bool next_char(input_table t, void * is, char & c) {
    t->fmt(is, "%c", &c);
    return !t->eof(is);
}

void * read_cstr(input_table t, void * is, const _Istream_Cwidth & f) {
    bool (*const eof)(void *) = t->eof;
    qel_assert(eof);
    if (eof(is)) detail::raise_resumption<end_of_file>();
    const bool ignore = f.flags.ignore, delimited = f.flags.delimiter;
    const bool fixed = delimited && f.delimiters[2] != '\0';
    const char * const set = delimited ? nullptr : f.scanset;
    const char delimiter = f.delimiters[0];
    // The width the scan gets: the buffer's room for characters, or the read width itself.  Any
    // negative wd is no width; a request that stores needs one, since nothing else bounds the
    // caller's buffer.
    int width = -1;
    bool report = !ignore;      // the length report: a field that does not fit is raised
    if (f.wd >= 0) {
        int rwd = f.flags.rwd ? f.wd : f.wd - 1;
        qel_assert(rwd > 0);
        width = rwd;
        if (f.flags.rwd) report = false;
    } else {
        qel_assertf(ignore, "a C-string read that stores needs its buffer's size as its width");
    }
    char * format = static_cast<char *>(alloca((set != nullptr ? strlen(set) : 0) + 32));
    char * p = format;
    const char * members = nullptr;     // the set as the scan reads it, and its length
    size_t members_length = 0;
    *p++ = '%';
    if (ignore) *p++ = '*';
    if (width >= 0) p += sprintf(p, "%d", width);
    if (fixed) {
        p = stpcpy(p, "c%n");
    } else if (delimited) {
        p = stpcpy(p, "[^");
        *p++ = delimiter;
        p = stpcpy(p, "]%n");
    } else if (set == nullptr) {
        p = stpcpy(p, "s%n");
    } else {
        *p++ = '[';
        members = p;
        if (f.flags.inex) *p++ = '^';
        p = stpcpy(p, set);
        members_length = (size_t)(p - members);
        p = stpcpy(p, "]%n");
    }
    int consumed = 0;
    int args = ignore ? t->fmt(is, format, &consumed) : t->fmt(is, format, f.s, &consumed);
    if (consumed == 0 && eof(is)) detail::raise_resumption<end_of_file>();
    char c;
    if (delimited) {
        // The delimiter that ended the field is consumed.  A field that fills the width is
        // followed by its delimiter, or it goes on: raised when reported, else given back.
        if (width >= 0 && consumed == width && !eof(is)) {
            if (next_char(t, is, c) && c != delimiter) {
                t->ungetc(c, is);
                if (report) detail::raise_resumption<cstring_length>();
            }
        } else {
            t->fmt(is, "%*c");
        }
    } else if (report && consumed >= width && !eof(is)) {
        // The word (whose count includes the white space before it) or the set field filled the
        // width: it goes on when the next character would continue it.
        if (next_char(t, is, c)) {
            t->ungetc(c, is);
            bool goes_on = set == nullptr ? !isspace((unsigned char)c)
                                          : in_scan_set(members, members_length, (unsigned char)c);
            if (goes_on && (set == nullptr || consumed == width)) detail::raise_resumption<cstring_length>();
        }
    }
    if ((delimited || set != nullptr) && !ignore && args == 0) f.s[0] = '\0';
    if (args == 1 && eof(is)) t->clearerr(is);     // delivered: the next read meets the end afresh
    return is;
}

void * read_quote(input_table t, void * is, _Istream_Cwidth f) {
    if (t->eof(is)) detail::raise_resumption<end_of_file>();
    // White space, then the opening quote; a quote '%' is doubled, so that it is a character.
    char format[8] = {' '}, * p = format + 1;
    *p++ = f.delimiters[0];
    if (f.delimiters[0] == '%') *p++ = '%';
    strcpy(p, "%n");
    int position = -1;
    int args = t->fmt(is, format, &position);
    if (t->eof(is) || position == -1) {
        // No opening quote: the character that is not one stays in the stream.
        if (!f.flags.ignore && f.s != nullptr && args == 0) f.s[0] = '\0';
        return is;
    }
    if (f.delimiters[1] != '\0') {
        f.delimiters[0] = f.delimiters[1];
        f.delimiters[1] = '\0';
    }
    f.flags.delimiter = 1;
    return read_cstr(t, is, f);
}

void * read_skip(input_table t, void * is, const _Istream_Cskip & f) {
    if (t->eof(is)) detail::raise_resumption<end_of_file>();
    if (f.scanset != nullptr) {
        char * format = static_cast<char *>(alloca(strlen(f.scanset) + 8));
        stpcpy(stpcpy(stpcpy(format, "%*["), f.scanset), "]");
        t->fmt(is, format);
        return is;
    }
    // Reads past the end of the input do nothing.
    for (unsigned int n = 0; n < f.wd && !t->eof(is); n += 1) {
        char c;
        int args = t->fmt(is, "%c", &c);
        if (!t->eof(is) && args != 1) detail::raise_resumption<missing_data>();
    }
    return is;
}

// One scan of a scalar with the request's width and suppression; a char that is stored is one
// character whatever the width (the width applies to a char only when it is not stored).
template <class T> int scan_manip(input_table t, void * is, const _Istream_Manip<T> & f) {
    const char * letters = std::same_as<T, char> ? "c" : detail::scan_format<T>() + 1;
    bool width = f.wd >= 0 && (!std::same_as<T, char> || f.ignore);
    char format[24];
    if (width) snprintf(format, sizeof format, "%%%s%d%s", f.ignore ? "*" : "", f.wd, letters);
    else snprintf(format, sizeof format, "%%%s%s", f.ignore ? "*" : "", letters);
    return t->fmt(is, format, &f.val);
}

// Nothing is raised here: a value the text does not supply leaves the variable as it was.
template <class T> void read_manip(input_table t, void * is, const _Istream_Manip<T> & f) {
    if constexpr (listed<T, complex_types>) {
        complex_part_t<T> re, im;
        int real = scan_manip(t, is, _Istream_Manip<complex_part_t<T>>{re, f.wd, f.ignore});
        int imaginary = scan_manip(t, is, _Istream_Manip<complex_part_t<T>>{im, f.wd, f.ignore});
        if (!f.ignore && real == 1 && imaginary == 1) f.val = detail::complex_from<T>(re, im);
    } else {
        scan_manip(t, is, f);
    }
}

} // namespace

_Istream_Cwidth wdi(unsigned int wd, unsigned int rwd, char * s) {
    qel_assertf(rwd < wd, "wdi: a read width of %u characters and the NUL do not fit %u bytes", rwd, wd);
    _Istream_Cwidth f = wdi(wd, s);
    f.wd = (int)rwd;
    f.flags.rwd = 1;
    return f;
}

void * _operator_bitor(const basic_istream_data * t, void * is, _Istream_Cstr f) { return read_cstr(t, is, f.cstr); }
void * _operator_bitor(const basic_istream_data * t, void * is, _Istream_Cquote f) { return read_quote(t, is, f.cstr); }
void * _operator_bitor(const basic_istream_data * t, void * is, _Istream_Cskip f) { return read_skip(t, is, f); }

#define QEL_ISTREAM_MANIP_DEFINE(T) \
    void * _operator_bitor(const basic_istream_data * t, void * is, _Istream_Manip<T> f) { \
        read_manip(t, is, f); \
        return is; \
    }
QEL_ISTREAM_MANIP_TYPES(QEL_ISTREAM_MANIP_DEFINE)
#undef QEL_ISTREAM_MANIP_DEFINE

} // namespace qel
