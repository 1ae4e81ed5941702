// Formatting requests: a value with a field width, a precision, a conversion letter and a byte of
// flags, built by the request builders below and printed by the stream operator |:
//
//     sout | hex(255) | wd(8, 3, 7) | left(wd(6, bin(5))) | upcase(hex(48879));
//     writes "0xff      007 0b101  0XBEEF" and a newline
//
// Every builder takes a plain value or a request and returns the request with one field or flag
// changed, so builders compose in any order; upcase turns the base letter that is already set to
// its capital, so it goes outside the base builder.  The operators that print requests have a
// table form, exported, and a typed form, like every output operator (iostream.hh):
//     _operator_bitor(table, &os, f) returns os;  _operator_bitor_stmt(table, &os, f) then ends
#pragma once
#include <stddef.h>
#include <type_traits>
#include "bits/types.hh"
#include "iostream.hh"

namespace qel {

// ---------------------------------------------------------------------------------------------
// The record.  Its layout is fixed (fields in order, natural alignment, the flags one byte with
// eng in bit 0) because code of other modules builds and reads it.

struct _Ostream_Flags {
    unsigned char eng : 1;      // floating: engineering notation
    unsigned char neg : 1;      // 128-bit integers: val holds the magnitude of a negative value
    unsigned char pc : 1;       // the precision pc was given
    unsigned char left : 1;     // left-align in the field
    unsigned char nobsdp : 1;   // no base prefix; floating: no forced decimal point (with eng: SI suffix)
    unsigned char sign : 1;     // a sign for non-negative values too
    unsigned char pad0 : 1;     // zero fill in place of blanks
    unsigned char quote : 1;    // characters and texts: wrapped in qleft and qright
};

union _Ostream_Manip_Mode {
    unsigned char all;
    _Ostream_Flags flags;
};

// An aggregate: default construction leaves every field but val unset, a copy copies them as they
// are.  The flag byte is an unnamed union with the members of _Ostream_Manip_Mode, so that both
// are fields of the request: f.all, f.flags.left.
template <class T> struct _Ostream_Manip {
    T val;
    int wd;                     // minimum field width
    int pc;                     // precision, read only while flags.pc is set
    char base;                  // conversion letter: 'b'/'B' for base 2, else a printf letter
    union {
        unsigned char all;
        _Ostream_Flags flags;
    };
    char qleft;                 // opening quote
    char qright;                // closing quote; 0 means qleft
};

namespace detail {
template <class T> struct is_request : std::false_type {};
template <class T> struct is_request<_Ostream_Manip<T>> : std::true_type {};

// The offsets natural alignment gives, checked for every type that has a request.
template <class T> consteval bool natural_layout() {
    using R = _Ostream_Manip<T>;
    constexpr size_t a = alignof(T) > alignof(int) ? alignof(T) : alignof(int);
    constexpr size_t wd = (sizeof(T) + alignof(int) - 1) / alignof(int) * alignof(int);
    return offsetof(R, val) == 0 && offsetof(R, wd) == wd && offsetof(R, pc) == wd + 4 && offsetof(R, base) == wd + 8
        && offsetof(R, all) == wd + 9 && offsetof(R, flags) == wd + 9 && offsetof(R, qleft) == wd + 10
        && offsetof(R, qright) == wd + 11 && alignof(R) == a && sizeof(R) == (wd + 12 + a - 1) / a * a;
}
} // namespace detail

// Checked here for every compiler; the order of the flags within the byte (eng in bit 0) needs a
// constant bit_cast of a bit-field, which not every compiler evaluates, and is checked where the
// library is built (ostream_manip.cc).
static_assert(sizeof(_Ostream_Flags) == 1 && sizeof(_Ostream_Manip_Mode) == 1 && alignof(_Ostream_Manip_Mode) == 1);

// ---------------------------------------------------------------------------------------------
// The types with requests: each value type maps to the type its request holds.

// The integers of every width, from the shared type lists (bits/types.hh); the floating types
// without float, which makes a double request; characters and texts.
#define QEL_OSTREAM_MANIP_INTEGERS(X) QEL_INTEGER_TYPES(X) QEL_INT128_TYPES(X)
#define QEL_OSTREAM_MANIP_FLOATING(X) X(double) X(long double)
#define QEL_OSTREAM_MANIP_CHARACTERS(X) X(char) X(const char *)
#define QEL_OSTREAM_MANIP_TYPES(X) \
    QEL_OSTREAM_MANIP_INTEGERS(X) QEL_OSTREAM_MANIP_FLOATING(X) QEL_OSTREAM_MANIP_CHARACTERS(X)

#define QEL_OSTREAM_MANIP_LAYOUT(T) static_assert(detail::natural_layout<T>());
QEL_OSTREAM_MANIP_TYPES(QEL_OSTREAM_MANIP_LAYOUT)
#undef QEL_OSTREAM_MANIP_LAYOUT

namespace detail {
using manip_integers = QEL_TYPE_LIST$(QEL_OSTREAM_MANIP_INTEGERS);
using manip_floatings = QEL_TYPE_LIST$(QEL_OSTREAM_MANIP_FLOATING);
using manip_types = QEL_TYPE_LIST$(QEL_OSTREAM_MANIP_TYPES);
template <class V> concept manip_integer = listed<V, manip_integers>;
template <class V> concept manip_floating = listed<V, manip_floatings>;
template <class V> concept manip_type = listed<V, manip_types>;

// A float makes a double request, any pointer to characters a C-string request.
template <class V> struct request_value {};
template <manip_type V> struct request_value<V> { using type = V; };
template <> struct request_value<float> { using type = double; };
template <> struct request_value<char *> { using type = const char *; };
template <class V> using request_value_t = typename request_value<std::decay_t<V>>::type;

// The conversion letter of a request made from a plain value.
template <class T> constexpr char default_base = manip_floating<T> ? 'g' : 'd';
template <> constexpr char default_base<char> = 'c';
template <> constexpr char default_base<const char *> = 's';

// The value type of the request that a builder makes from A; none (no member type, so the
// concepts below answer false rather than fail) for a type without requests.
template <class A> struct request_of : request_value<std::decay_t<A>> {};
template <class T> struct request_of<_Ostream_Manip<T>> { using type = T; };
template <class A> using request_of_t = typename request_of<std::remove_cvref_t<A>>::type;
} // namespace detail

// A value that builders take: one of the types with requests, or a request ...
template <class A> concept request_source = requires { typename detail::request_of_t<A>; };
// ... of an integer; of a floating value; of a character or a text.
template <class A> concept integer_source = request_source<A> && detail::manip_integer<detail::request_of_t<A>>;
template <class A> concept floating_source = request_source<A> && detail::manip_floating<detail::request_of_t<A>>;
template <class A> concept text_source = request_source<A> && one_of<detail::request_of_t<A>, char, const char *>;

// The request made from a plain value: no width, no precision, no flags, the type's own letter
// (d for integers, g for floating values, c for a character, s for a text).
template <class V> requires requires { typename detail::request_value_t<V>; }
constexpr _Ostream_Manip<detail::request_value_t<V>> request(const V & v) {
    using T = detail::request_value_t<V>;
    return {static_cast<T>(v), 0, 0, detail::default_base<T>, {0}, 0, 0};
}
template <class T> constexpr _Ostream_Manip<T> request(const _Ostream_Manip<T> & f) { return f; }

// ---------------------------------------------------------------------------------------------
// The builders.  Each takes a value or a request and returns the request with one field or flag
// set.

namespace detail {
template <class A, class Change> constexpr auto with(const A & a, Change change) {
    auto f = request(a);
    change(f);
    return f;
}
} // namespace detail

// Base letters: binary "0b101", octal "05", hexadecimal "0x5" (of a floating value "0x1.4p+2"),
// decimal "5"; a character or a text in a base other than its own prints its bytes' codes
// (dec('A') prints "65").  udec prints an integer's bits as an unsigned number: udec(-1) is
// "4294967295".
template <request_source A> requires(!floating_source<A>) constexpr auto bin(const A & a) {
    return detail::with(a, [](auto & f) { f.base = 'b'; });
}
template <request_source A> requires(!floating_source<A>) constexpr auto dec(const A & a) {
    return detail::with(a, [](auto & f) { f.base = 'd'; });
}
template <integer_source A> constexpr auto udec(const A & a) {
    return detail::with(a, [](auto & f) { f.base = 'u'; });
}
template <request_source A> requires(!floating_source<A>) constexpr auto oct(const A & a) {
    return detail::with(a, [](auto & f) { f.base = 'o'; });
}
template <request_source A> constexpr auto hex(const A & a) {
    return detail::with(a, [](auto & f) { f.base = floating_source<A> ? 'a' : 'x'; });
}
// Floating notations: exponent "1.500000e+03", fixed "1500.000000", and engineering "1.5e3",
// whose exponent is a multiple of 3; unit(v) is engineering notation with an SI suffix: "1.5K".
template <floating_source A> constexpr auto sci(const A & a) {
    return detail::with(a, [](auto & f) { f.base = 'e'; });
}
template <floating_source A> constexpr auto fix(const A & a) {
    return detail::with(a, [](auto & f) { f.base = 'f'; });
}
template <floating_source A> constexpr auto eng(const A & a) {
    return detail::with(a, [](auto & f) { f.flags.eng = 1; });
}
template <floating_source A> constexpr auto unit(const A & a) {
    return detail::with(a, [](auto & f) { f.flags.eng = f.flags.nobsdp = 1; });
}
// The capital form of the base letter already chosen: "0B101", "0XFF", "1.500000E+03".
template <request_source A> constexpr auto upcase(const A & a) {
    return detail::with(a, [](auto & f) {
        switch (f.base) {
        case 'b': case 'x': case 'a': case 'e': case 'f': case 'g': f.base = (char)(f.base - 'a' + 'A'); break;
        }
    });
}

// Minimum field width; with a precision as well: the minimum digits of an integer, the digits of
// a floating value after the point (the significant digits with g), the length a text is cut to.
template <request_source A> constexpr auto wd(unsigned int w, const A & a) {
    return detail::with(a, [w](auto & f) { f.wd = (int)w; });
}
template <request_source A> requires(!std::is_convertible_v<A, const char *>)
constexpr auto wd(unsigned int w, unsigned int p, const A & a) {
    return detail::with(a, [w, p](auto & f) {
        f.wd = (int)w;
        f.pc = (int)p;
        f.flags.pc = 1;
    });
}
// Width and precision of a text: the precision cuts it.
constexpr _Ostream_Manip<const char *> wd(unsigned int w, unsigned int p, const char * s) {
    return {s, (int)w, (int)p, 's', {1 << 2}, 0, 0};
}

// Left-aligned in the field, blanks after it.
template <request_source A> constexpr auto left(const A & a) {
    return detail::with(a, [](auto & f) { f.flags.left = 1; });
}
// A sign also before non-negative values of a signed conversion.
template <request_source A> constexpr auto sign(const A & a) {
    return detail::with(a, [](auto & f) { f.flags.sign = 1; });
}
// Zeros fill the field after the prefix or sign.
template <request_source A> constexpr auto pad0(const A & a) {
    return detail::with(a, [](auto & f) { f.flags.pad0 = 1; });
}
// No base prefix: "ff" for hex(255), "101" for bin(5).
template <request_source A> constexpr auto nobase(const A & a) {
    return detail::with(a, [](auto & f) { f.flags.nobsdp = 1; });
}
// No decimal point forced on a whole floating value: "3" in place of "3.".
template <floating_source A> constexpr auto nodp(const A & a) {
    return detail::with(a, [](auto & f) { f.flags.nobsdp = 1; });
}
// A character or a text between quote characters; a closing quote of 0 repeats the opening one.
template <text_source A> constexpr auto quote(const A & a, char qleft = '"', char qright = '\0') {
    return detail::with(a, [qleft, qright](auto & f) {
        f.flags.quote = 1;
        f.qleft = qleft;
        f.qright = qright;
    });
}

// ---------------------------------------------------------------------------------------------
// The operators, in table form; requests are printable items of every output stream.

// The table forms of a request type, for the units that define them: put(t, os, f) prints f.
#define QEL_OSTREAM_MANIP_DEFINE$(T) \
    void * _operator_bitor(const basic_ostream_data * t, void * os, _Ostream_Manip<T> f) { \
        put(t, os, f); \
        return os; \
    } \
    void _operator_bitor_stmt(const basic_ostream_data * t, void * os, _Ostream_Manip<T> f) { \
        put(t, os, f); \
        t->ends(os); \
    }

#define QEL_OSTREAM_MANIP_DECLARE(T) \
    QEL_API void * _operator_bitor(const basic_ostream_data * table, void * os, _Ostream_Manip<T> f); \
    QEL_API void _operator_bitor_stmt(const basic_ostream_data * table, void * os, _Ostream_Manip<T> f);
QEL_OSTREAM_MANIP_TYPES(QEL_OSTREAM_MANIP_DECLARE)
#undef QEL_OSTREAM_MANIP_DECLARE

namespace detail {
template <manip_type T> struct item_type<_Ostream_Manip<T>> {
    using type = _Ostream_Manip<T>;
};
} // namespace detail

} // namespace qel
