// Stream output of strings, on every stream type with a basic output table:
//     sout | s | s(0, 2);            the texts, through the C-string request
//     sout | wd(5, s) | left(wd(6, s)) | quote(s, '[', ']');
// A non-empty string gets a due separator before it whatever its first and last characters
// (unlike a plain C string); an empty one prints nothing and leaves no separator due after it.
// The request builders of ostream_manip.hh take a string (or a view of one, which the request
// copies) as a text.
#pragma once
#include "collections/string.hh"
#include "iostream.hh"
#include "ostream_manip.hh"

namespace qel {

namespace detail {
template <> struct request_value<string> { using type = string; };
template <> struct request_value<string_view_proxy> { using type = string; };
template <> struct request_value<string_char_proxy> { using type = string; };
template <> constexpr char default_base<string> = 's';
template <> struct item_type<_Ostream_Manip<string>> { using type = _Ostream_Manip<string>; };
} // namespace detail
// The string request lays out its fields as every other request does.
static_assert(detail::natural_layout<string>());

// A string, a view or a string request between quote characters (a closing quote of 0 repeats the
// opening one).
template <class A> requires request_source<A> && std::same_as<detail::request_of_t<A>, string>
auto quote(const A & a, char qleft = '"', char qright = '\0') {
    return detail::with(a, [qleft, qright](auto & f) {
        f.flags.quote = 1;
        f.qleft = qleft;
        f.qright = qright;
    });
}

QEL_API void * _operator_bitor(const basic_ostream_data * table, void * os, const string_res & s);
QEL_API void _operator_bitor_stmt(const basic_ostream_data * table, void * os, const string_res & s);
QEL_API void * _operator_bitor(const basic_ostream_data * table, void * os, const string & s);
QEL_API void _operator_bitor_stmt(const basic_ostream_data * table, void * os, const string & s);
QEL_API void * _operator_bitor(const basic_ostream_data * table, void * os, _Ostream_Manip<string> f);
QEL_API void _operator_bitor_stmt(const basic_ostream_data * table, void * os, _Ostream_Manip<string> f);

// Typed forms (string requests print through the generic typed form of their item type).
#define QEL_STRING_TYPED_OUTPUT$(V) \
    template <class D> requires basic_ostream<stream_type_t<D>> \
    stream_type_t<D> & _operator_bitor(D & os, const V & s) { \
        stream_type_t<D> & o = os; \
        _operator_bitor(detail::table_of<stream_type_t<D>>(), &o, s); \
        return o; \
    } \
    template <class D> requires basic_ostream<stream_type_t<D>> \
    void _operator_bitor_stmt(D & os, const V & s) { \
        stream_type_t<D> & o = os; \
        _operator_bitor_stmt(detail::table_of<stream_type_t<D>>(), &o, s); \
    }
QEL_STRING_TYPED_OUTPUT$(string)
QEL_STRING_TYPED_OUTPUT$(string_res)
#undef QEL_STRING_TYPED_OUTPUT$

} // namespace qel
