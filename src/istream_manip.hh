// Input requests: character strings read into a caller's buffer, and basic values read with a
// width or without storing.  A request is a small record that a builder makes and | reads:
//
//     char word[16], line[80], key[32], name[40];
//     int code;
//     sin | wdi(sizeof word, word)                 // a word: white space skipped, at most 15 characters
//         | getline(wdi(sizeof line, line))        // the rest of the line; the newline is consumed
//         | excl("=", wdi(sizeof key, key)) | skip(1)  // up to an '=', then past it
//         | quote(wdi(sizeof name, name))          // a "quoted field", white space included
//         | wdi(3, code)                           // an int of at most 3 characters
//         | ignore(wdi(sizeof word, word));        // a word read and dropped
//
// A buffer is bounded by the request's width, its size in bytes with the NUL: a field that fills
// it and goes on raises cstring_length by resumption, with the buffer holding the field's first
// part and the character that did not fit back in the stream, so the next read continues it.
// Builders: wdi(size, buffer) and wdi(size, read_width, buffer) (at most read_width characters,
// no length report), incl(set, r) and excl(set, r) (a scan set, ranges as in %[a-z], or its
// complement), getline(r, delimiter = '\n'), quote(r, open = '"', close = open), ignore(r), and
// for values wdi(width, v) and ignore(v); skip(set) and skip(count) skip input.
//
// The readers exist in a table form, exported once (_operator_bitor(table, &is, request) returns
// is), and a typed form; every one works on any stream type with a basic input table.
#pragma once
#include <limits.h>
#include <stddef.h>
#include "bits/types.hh"
#include "exception.hh"
#include "iostream.hh"

namespace qel {

// ---------------------------------------------------------------------------------------------
// The records.  Each is an aggregate copied member by member (the unions as raw storage); none
// owns anything: the buffer and the set text are the caller's and must outlive the read.

struct _Istream_str_base {
    union {
        const char * scanset;   // the set's text, without brackets; null: a word
        char delimiters[3];     // with the delimiter flag: [0] the delimiter (for a quote the opening
                                // one), [1] a closing quote other than [0], [2] set: read exactly
                                // the width's count of characters
    };
    int wd;                     // -1: none; else the buffer's size with its NUL, or with rwd the read width
    union {
        unsigned char all;
        struct {
            unsigned char ignore : 1;       // read the field, store nothing
            unsigned char inex : 1;         // the scan set is an exclusion set
            unsigned char delimiter : 1;    // read up to delimiters[0] and consume it
            unsigned char rwd : 1;          // wd is the read width, not a buffer size
        } flags;
    };
};

namespace detail {
// The target of a request, its first field: a base of its own, declared before the common part,
// so that the request lays out the target and then an _Istream_str_base, as translated code reads
// it, while both parts' fields stay the request's own (f.s, f.wd, f.flags.ignore).
template <class P> struct input_target {
    P s;
};
} // namespace detail

struct _Istream_Cwidth : detail::input_target<char *>, _Istream_str_base {};

struct _Istream_Cstr {          // the general reader
    _Istream_Cwidth cstr;
};
struct _Istream_Cquote {        // a quoted field: delimiters[0] opens, delimiters[1] closes if set
    _Istream_Cwidth cstr;
};
struct _Istream_Cskip {
    const char * scanset;       // null: skip wd characters
    unsigned int wd;
};

// A basic value read with a width (-1: none) or without storing.
template <class T> struct _Istream_Manip {
    T & val;
    int wd;
    bool ignore;
};

// The language's copy and destroy operations of the records: a member-wise copy, and nothing.
#define QEL_ISTREAM_REQUESTS(X) X(_Istream_str_base) X(_Istream_Cwidth) X(_Istream_Cstr) X(_Istream_Cquote) X(_Istream_Cskip)
#define QEL_ISTREAM_REQUEST_LIFE(R) \
    inline void _constructor(R & self, const R & other) { ::new ((void *)&self) R(other); } \
    inline void _destructor(R &) {}
QEL_ISTREAM_REQUESTS(QEL_ISTREAM_REQUEST_LIFE)
#undef QEL_ISTREAM_REQUEST_LIFE
template <class T> inline void _constructor(_Istream_Manip<T> & self, const _Istream_Manip<T> & other) {
    ::new ((void *)&self) _Istream_Manip<T>(other);
}
template <class T> inline void _destructor(_Istream_Manip<T> &) {}

// The types with a manipulated reader: characters, the integers, floating and complex values.
#define QEL_ISTREAM_MANIP_TYPES(X) X(char) QEL_INTEGER_TYPES(X) QEL_FLOATING_TYPES(X) QEL_COMPLEX_TYPES(X)
namespace detail {
using istream_manip_types = QEL_TYPE_LIST$(QEL_ISTREAM_MANIP_TYPES);
template <class T> concept input_manip_type = listed<T, istream_manip_types>;
} // namespace detail

// ---------------------------------------------------------------------------------------------
// The layouts, which code of other modules reads field by field: fields in order with natural
// alignment, a request with a target first the target and then the common part.  The records
// whose parts lie in two bases, or that hold a reference, are not standard-layout, for which g++
// warns of offsetof; both compilers lay them out as the ABI says, so the offsets are checked all
// the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
namespace detail {
constexpr size_t pointer_size = sizeof(void *);
template <class R> consteval bool str_base_layout(size_t at) {
    return offsetof(R, scanset) == at && offsetof(R, delimiters) == at && offsetof(R, wd) == at + pointer_size
        && offsetof(R, all) == at + pointer_size + 4 && offsetof(R, flags) == at + pointer_size + 4;
}
// A request for a target: the pointer s, then an _Istream_str_base.
template <class R> consteval bool target_request_layout() {
    return offsetof(R, s) == 0 && str_base_layout<R>(pointer_size) && sizeof(R) == 3 * pointer_size && alignof(R) == pointer_size;
}
// A record of one field, the request it wraps.
template <class R, class F> consteval bool wrapper_layout() {
    return sizeof(R) == sizeof(F) && alignof(R) == alignof(F);
}
template <class T> consteval bool manip_layout() {
    using R = _Istream_Manip<T>;
    return offsetof(R, val) == 0 && offsetof(R, wd) == pointer_size && offsetof(R, ignore) == pointer_size + 4
        && sizeof(R) == 2 * pointer_size && alignof(R) == pointer_size;
}
} // namespace detail
static_assert(detail::str_base_layout<_Istream_str_base>(0) && sizeof(_Istream_str_base) == 2 * detail::pointer_size
              && alignof(_Istream_str_base) == detail::pointer_size);
static_assert(detail::target_request_layout<_Istream_Cwidth>());
static_assert(offsetof(_Istream_Cstr, cstr) == 0 && detail::wrapper_layout<_Istream_Cstr, _Istream_Cwidth>());
static_assert(offsetof(_Istream_Cquote, cstr) == 0 && detail::wrapper_layout<_Istream_Cquote, _Istream_Cwidth>());
static_assert(offsetof(_Istream_Cskip, scanset) == 0 && offsetof(_Istream_Cskip, wd) == detail::pointer_size
              && sizeof(_Istream_Cskip) == 2 * detail::pointer_size && alignof(_Istream_Cskip) == detail::pointer_size);
#define QEL_ISTREAM_MANIP_LAYOUT(T) static_assert(detail::manip_layout<T>());
QEL_ISTREAM_MANIP_TYPES(QEL_ISTREAM_MANIP_LAYOUT)
#undef QEL_ISTREAM_MANIP_LAYOUT
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------------------------
// The builders.

// A word into the buffer s of wd bytes.  A width below 2 leaves no room for a character: it
// raises cstring_length by resumption, and a resumed request still fails when it is read.  A
// width beyond INT_MAX is INT_MAX.
inline _Istream_Cwidth wdi(unsigned int wd, char * s) {
    if (wd < 2) {
        cstring_length except;
        $throwResume(except);
    }
    _Istream_Cwidth f{};
    f.wd = wd > INT_MAX ? INT_MAX : (int)wd;
    f.s = s;
    return f;
}
// At most rwd characters into the buffer s of wd bytes, which must hold them and the NUL; a field
// that goes on is not reported.
QEL_API _Istream_Cwidth wdi(unsigned int wd, unsigned int rwd, char * s);

inline _Istream_Cstr incl(const char * scanset, _Istream_Cwidth f) {
    f.scanset = scanset;
    f.flags.inex = 0;
    return {f};
}
inline _Istream_Cstr excl(const char * scanset, _Istream_Cwidth f) {
    f.scanset = scanset;
    f.flags.inex = 1;
    return {f};
}
// The field up to the delimiter, which is consumed and not stored.
inline _Istream_Cstr getline(_Istream_Cwidth f, char delimiter = '\n') {
    f.delimiters[0] = delimiter;
    f.delimiters[1] = f.delimiters[2] = '\0';
    f.flags.delimiter = 1;
    return {f};
}
// White space, the opening quote, then the field up to the closing quote, which is consumed.
inline _Istream_Cquote quote(_Istream_Cwidth f, char open = '"', char close = '\0') {
    f.delimiters[0] = open;
    f.delimiters[1] = close == open ? '\0' : close;
    f.delimiters[2] = '\0';
    return {f};
}
inline _Istream_Cstr ignore(_Istream_Cstr f) {
    f.cstr.flags.ignore = 1;
    return f;
}
inline _Istream_Cstr ignore(_Istream_Cwidth f) { return ignore(_Istream_Cstr{f}); }
inline _Istream_Cquote ignore(_Istream_Cquote f) {
    f.cstr.flags.ignore = 1;
    return f;
}
inline _Istream_Cskip skip(const char * scanset) { return {scanset, 0}; }
inline _Istream_Cskip skip(unsigned int count) { return {nullptr, count}; }

template <detail::input_manip_type T> inline _Istream_Manip<T> wdi(int wd, T & v) { return {v, wd, false}; }
template <detail::input_manip_type T> inline _Istream_Manip<T> ignore(T & v) { return {v, -1, true}; }
template <class T> inline _Istream_Manip<T> ignore(_Istream_Manip<T> f) {
    f.ignore = true;
    return f;
}

// ---------------------------------------------------------------------------------------------
// The readers, in table form.

QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, _Istream_Cstr f);
QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, _Istream_Cquote f);
QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, _Istream_Cskip f);
inline void * _operator_bitor(const basic_istream_data * table, void * is, _Istream_Cwidth f) {
    return _operator_bitor(table, is, _Istream_Cstr{f});
}
#define QEL_ISTREAM_MANIP_DECLARE(T) \
    QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, _Istream_Manip<T> f);
QEL_ISTREAM_MANIP_TYPES(QEL_ISTREAM_MANIP_DECLARE)
#undef QEL_ISTREAM_MANIP_DECLARE

namespace detail {
template <class R> struct is_input_request : std::bool_constant<one_of<R, _Istream_Cwidth, _Istream_Cstr, _Istream_Cquote, _Istream_Cskip>> {};
template <class T> struct is_input_request<_Istream_Manip<T>> : std::bool_constant<input_manip_type<T>> {};
template <class R> concept input_request = is_input_request<R>::value;
} // namespace detail

// Typed forms.
template <class D, detail::input_request R> requires basic_istream<stream_type_t<D>>
inline stream_type_t<D> & _operator_bitor(D & is, R f) {
    using S = stream_type_t<D>;
    S & s = is;
    _operator_bitor(detail::input_table_of<S>(), &s, f);
    return s;
}
template <class D, detail::input_request R> requires basic_istream<stream_type_t<D>>
inline stream_type_t<D> & operator|(D & is, R f) {
    return _operator_bitor(is, f);
}

} // namespace qel
