// Stream input of strings: words of any length read in pieces, quoted fields, and fields that
// a C-string request describes.  A piece that fills its buffer raises cstring_length by
// resumption; unhandled, it reaches these readers as a termination, and they read the next piece
// (a program's own resumption handler for it, found first, ends the read after that piece).
#include "collections/string_input.hh"
#include <string.h>

namespace qel {

namespace {
using table = const basic_istream_data *;

// Reads one piece with the request; true when the field goes on beyond it.
bool read_piece(table t, void * is, _Istream_Cwidth cf) {
    bool more = false;
    try_([&] { _operator_bitor(t, is, _Istream_Cstr{cf}); },
         catch_<cstring_length>([&](cstring_length &) { more = true; }));
    return more;
}

// A word: white space skipped, then pieces of up to 4095 characters appended to a temporary in
// the ambient heap, assigned to the target at the end (sharing the bytes when the target lies in
// that heap).  The pieces are read into a local array, not into the heap's free space: a
// resumption handler that runs during a piece may make or edit strings in that heap.  An
// exception that leaves the read leaves the target unchanged.
void read_word(table t, void * is, string_res & s) {
    string_res temp;
    char piece[4096];
    _Istream_Cwidth cf{};
    cf.wd = sizeof piece;
    cf.s = piece;
    bool more = true;
    while (more) {
        piece[0] = '\0';
        more = read_piece(t, is, cf);
        append(temp, piece, strlen(piece));
    }
    if (len(temp) != 0) s = temp;
}

// The text read so far reaches the target however a piece ends, also when an exception passes
// through: the first piece is assigned (so an empty one empties the target), later ones appended.
struct piece_store {
    string_res * target;
    const char * text;
    bool first;
    bool ignore;
    ~piece_store() {
        if (ignore || target == nullptr) return;
        if (first) assign(*target, text, strlen(text));
        else if (text[0] != '\0') append(*target, text, strlen(text));
    }
};

// The field the request describes, in pieces of at most 127 characters (with rwd: one read of at
// most the request's width, up to 128).
void read_field(table t, void * is, const _Istream_str_base & base, string_res * target) {
    char cstr[129];
    _Istream_Cwidth cf{};
    static_cast<_Istream_str_base &>(cf) = base;
    cf.s = cstr;
    if (!base.flags.rwd) cf.wd = 128;
    else if (cf.wd > 128) cf.wd = 128;
    // An ignored field is still read in pieces, into the array only, so that all of it is consumed.
    cf.flags.ignore = 0;
    cstr[128] = '\0';
    bool more;
    {
        cstr[0] = '\0';
        piece_store store{target, cstr, true, base.flags.ignore != 0};
        more = read_piece(t, is, cf);
    }
    while (more) {
        cstr[0] = '\0';
        piece_store store{target, cstr, false, base.flags.ignore != 0};
        more = read_piece(t, is, cf);
    }
}

// White space, then the opening quote; the field up to the closing quote is read by read_field.
void read_quoted(table t, void * is, _Istream_Rwidth f) {
    if (t->eof(is)) {
        end_of_file e;
        $throwResume(e);
    }
    // A '%' quote is written "%%" in the format.
    char format[7];
    size_t n = 0;
    format[n++] = ' ';
    format[n++] = f.delimiters[0];
    if (f.delimiters[0] == '%') format[n++] = '%';
    format[n++] = '%';
    format[n++] = 'n';
    format[n] = '\0';
    int l = -1;
    int args = t->fmt(is, format, &l);
    if (!t->eof(is) && l != -1) {
        if (f.delimiters[1] != '\0') {
            f.delimiters[0] = f.delimiters[1];
            f.delimiters[1] = '\0';
        }
        f.flags.delimiter = 1;
        read_field(t, is, f, f.s);
        return;
    }
    if (!f.flags.ignore && f.s != nullptr && args == 0) assign(*f.s, "", 0);
}

_Istream_Rwidth with_res(const _Istream_Swidth & f) {
    _Istream_Rwidth r;
    static_cast<_Istream_str_base &>(r) = f;
    r.s = f.s != nullptr ? f.s->inner : nullptr;
    return r;
}
} // namespace

void * _operator_bitor(table t, void * is, string_res & s) {
    read_word(t, is, s);
    return is;
}
void * _operator_bitor(table t, void * is, string & s) {
    read_word(t, is, *s.inner);
    return is;
}
void * _operator_bitor(table t, void * is, _Istream_Rquote f) {
    read_quoted(t, is, f.rstr);
    return is;
}
void * _operator_bitor(table t, void * is, _Istream_Rstr f) {
    read_field(t, is, f, f.s);
    return is;
}
void * _operator_bitor(table t, void * is, _Istream_Squote f) {
    read_quoted(t, is, with_res(f.sstr));
    return is;
}
void * _operator_bitor(table t, void * is, _Istream_Sstr f) {
    read_field(t, is, f, f.s != nullptr ? f.s->inner : nullptr);
    return is;
}

} // namespace qel
