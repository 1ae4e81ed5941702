// Stream input of strings, on every stream type with a basic input table:
//     sin | s;                          a word of any length (white space skipped)
//     sin | quote(wdi(s));              a "quoted field", white space included
//     sin | quote(wdi(s), '[', ']');    with a closing quote of its own
//     sin | getline(wdi(s));            the rest of the line; the newline is consumed
//     sin | excl("=", wdi(s));          up to an '=' (incl: a scan set, ranges as in %[a-z])
//     sin | wdi(10, s);                 a word of at most 10 characters
//     sin | ignore(wdi(s));             a word read and dropped
// The builders are those of C-string input with a string (or a string_res) in place of the
// buffer; wdi(s) reads the whole field in pieces, wdi(n, s) at most n characters (n up to 128).
#pragma once
#include <limits.h>
#include <stddef.h>
#include "collections/string.hh"
#include "istream_manip.hh"

namespace qel {

// The records: the target, then the common part of C-string input, each a base (so f.s, f.wd and
// f.flags.ignore are the request's own fields).
struct _Istream_Rwidth : detail::input_target<string_res *>, _Istream_str_base {};
struct _Istream_Rquote {       // delimiters[0] opens, delimiters[1] closes when it differs
    _Istream_Rwidth rstr;
};
struct _Istream_Rstr : detail::input_target<string_res *>, _Istream_str_base {};
struct _Istream_Swidth : detail::input_target<string *>, _Istream_str_base {};
struct _Istream_Squote {
    _Istream_Swidth sstr;
};
struct _Istream_Sstr : detail::input_target<string *>, _Istream_str_base {};

// Their layouts, as those of C-string input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(detail::target_request_layout<_Istream_Rwidth>() && detail::target_request_layout<_Istream_Rstr>()
              && detail::target_request_layout<_Istream_Swidth>() && detail::target_request_layout<_Istream_Sstr>());
static_assert(offsetof(_Istream_Rquote, rstr) == 0 && detail::wrapper_layout<_Istream_Rquote, _Istream_Rwidth>());
static_assert(offsetof(_Istream_Squote, sstr) == 0 && detail::wrapper_layout<_Istream_Squote, _Istream_Swidth>());
#pragma GCC diagnostic pop

// The language's copy and destroy operations of the records: a member-wise copy, and nothing.
#define QEL_STRING_ISTREAM_REQUESTS(X) \
    X(_Istream_Rwidth) X(_Istream_Rquote) X(_Istream_Rstr) X(_Istream_Swidth) X(_Istream_Squote) X(_Istream_Sstr)
#define QEL_STRING_ISTREAM_REQUEST_LIFE(R) \
    inline void _constructor(R & self, const R & other) { ::new ((void *)&self) R(other); } \
    inline void _destructor(R &) {}
QEL_STRING_ISTREAM_REQUESTS(QEL_STRING_ISTREAM_REQUEST_LIFE)
#undef QEL_STRING_ISTREAM_REQUEST_LIFE

// ---- builders --------------------------------------------------------------------------------

namespace detail {
template <class T> struct string_request {};
template <> struct string_request<string> { using width = _Istream_Swidth; using str = _Istream_Sstr; using quote = _Istream_Squote; };
template <> struct string_request<string_res> { using width = _Istream_Rwidth; using str = _Istream_Rstr; using quote = _Istream_Rquote; };
template <class T> concept string_target = requires { typename string_request<T>::width; };
template <class W> concept string_width = one_of<W, _Istream_Rwidth, _Istream_Swidth>;
template <class W> using str_of = std::conditional_t<std::same_as<W, _Istream_Swidth>, _Istream_Sstr, _Istream_Rstr>;
template <class W> using quote_of = std::conditional_t<std::same_as<W, _Istream_Swidth>, _Istream_Squote, _Istream_Rquote>;
template <string_width W> str_of<W> as_str(const W & f) {
    str_of<W> r;
    static_cast<_Istream_str_base &>(r) = f;
    r.s = f.s;
    return r;
}
} // namespace detail

// The whole field into s, read in pieces; with a width, at most rwd characters (at most 128).
template <detail::string_target T> typename detail::string_request<T>::width wdi(T & s) {
    typename detail::string_request<T>::width f{};
    f.wd = -1;
    f.s = &s;
    return f;
}
template <detail::string_target T> typename detail::string_request<T>::width wdi(unsigned int rwd, T & s) {
    typename detail::string_request<T>::width f{};
    f.wd = rwd > 128 ? 128 : (int)rwd;
    f.flags.rwd = 1;
    f.s = &s;
    return f;
}
template <detail::string_width W> detail::str_of<W> incl(const char * scanset, W f) {
    f.scanset = scanset;
    f.flags.inex = 0;
    return detail::as_str(f);
}
template <detail::string_width W> detail::str_of<W> excl(const char * scanset, W f) {
    f.scanset = scanset;
    f.flags.inex = 1;
    return detail::as_str(f);
}
template <detail::string_width W> detail::str_of<W> getline(W f, char delimiter = '\n') {
    f.delimiters[0] = delimiter;
    f.delimiters[1] = f.delimiters[2] = '\0';
    f.flags.delimiter = 1;
    return detail::as_str(f);
}
namespace detail {
template <string_width W> quote_of<W> quote_request(W f, char open, char close) {
    f.delimiters[0] = open;
    f.delimiters[1] = close == open ? '\0' : close;
    f.delimiters[2] = '\0';
    return {f};
}
} // namespace detail
inline _Istream_Squote quote(_Istream_Swidth f, char open = '"', char close = '\0') {
    return detail::quote_request(f, open, close);
}
inline _Istream_Rquote quote(_Istream_Rwidth f, char open = '"', char close = '\0') {
    return detail::quote_request(f, open, close);
}
template <detail::string_width W> detail::str_of<W> ignore(W f) {
    f.flags.ignore = 1;
    return detail::as_str(f);
}
inline _Istream_Rstr ignore(_Istream_Rstr f) {
    f.flags.ignore = 1;
    return f;
}
inline _Istream_Sstr ignore(_Istream_Sstr f) {
    f.flags.ignore = 1;
    return f;
}
inline _Istream_Rquote ignore(_Istream_Rquote f) {
    f.rstr.flags.ignore = 1;
    return f;
}
inline _Istream_Squote ignore(_Istream_Squote f) {
    f.sstr.flags.ignore = 1;
    return f;
}

// ---- readers ---------------------------------------------------------------------------------

QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, string_res & s);
QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, string & s);
QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, _Istream_Rquote f);
QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, _Istream_Rstr f);
QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, _Istream_Squote f);
QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, _Istream_Sstr f);
inline void * _operator_bitor(const basic_istream_data * table, void * is, _Istream_Rwidth f) {
    return _operator_bitor(table, is, detail::as_str(f));
}
inline void * _operator_bitor(const basic_istream_data * table, void * is, _Istream_Swidth f) {
    return _operator_bitor(table, is, detail::as_str(f));
}

// The records are input requests: the typed forms of istream_manip.hh read them.
#define QEL_STRING_INPUT_REQUEST$(R) \
    template <> struct detail::is_input_request<R> : std::true_type {};
QEL_STRING_ISTREAM_REQUESTS(QEL_STRING_INPUT_REQUEST$)
#undef QEL_STRING_INPUT_REQUEST$

// Typed forms of the plain read.
template <class D, class V> requires basic_istream<stream_type_t<D>> && one_of<V, string, string_res>
inline stream_type_t<D> & _operator_bitor(D & is, V & s) {
    using S = stream_type_t<D>;
    S & i = is;
    _operator_bitor(detail::input_table_of<S>(), &i, s);
    return i;
}
template <class D, class V> requires basic_istream<stream_type_t<D>> && one_of<V, string, string_res>
inline stream_type_t<D> & operator|(D & is, V & s) {
    return _operator_bitor(is, s);
}

} // namespace qel
