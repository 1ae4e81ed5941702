// Division with remainder, the language's tuple of two values, and the arithmetic of element
// types as generic numeric code applies it.
#pragma once
#include <concepts>
#include <limits.h>
#include <type_traits>
#include "bits/defs.hh"
#include "builtins.hh"

namespace qel {

// The language's tuple [T0, T1]: the elements in order, laid out like a record of two fields.
// Unpack it with a structured binding: auto [q, r] = div(7, 2);
template <typename T0, typename T1 = T0>
struct tuple2 {
    T0 first;
    T1 second;
    bool operator==(const tuple2 &) const = default;
};

// ---- Operators of an element type --------------------------------------------------------------
// Generic numeric code applies an element type's operators through these.  A basic integer type
// computes in two's complement modulo its width, with x / -1 = -x and x % -1 = 0, so no operand
// pair but a zero divisor is undefined (or traps); any other type gets the language's function of
// the operator where it has one (_operator_multiply(a, b), found in the type's namespace), else
// C++'s operator.  Each function hands its operands to the type's operator as they are; an
// operator that takes them by value makes its own fresh copies.
namespace ops$ {
template <typename T> concept basic_integer = std::is_integral_v<T> && !std::same_as<T, bool>;
// Unsigned arithmetic of at least int's width, where nothing promotes to a signed type.
template <basic_integer T>
using wrap_t = std::conditional_t<(sizeof(T) < sizeof(unsigned)), unsigned, std::make_unsigned_t<T>>;
template <typename T> constexpr bool minus_one(const T & b) {
    if constexpr (std::is_signed_v<T>) return b == T(-1);
    else return false;
}

// name, the language's function, C++'s operator, the result for basic integers
#define QEL_ARITHMETIC_OPS(X) \
    X(multiply, _operator_multiply, *, T(wrap_t<T>(a) * wrap_t<T>(b))) \
    X(add, _operator_add, +, T(wrap_t<T>(a) + wrap_t<T>(b))) \
    X(subtract, _operator_subtract, -, T(wrap_t<T>(a) - wrap_t<T>(b))) \
    X(divide, _operator_divide, /, minus_one(b) ? T(wrap_t<T>(0) - wrap_t<T>(a)) : T(a / b)) \
    X(modulus, _operator_modulus, %, minus_one(b) ? T(0) : T(a % b))
#define QEL_DEFINE(name, function, op, basic) \
    template <typename T> \
        requires basic_integer<T> || requires(const T & a, const T & b) { function(a, b); } || \
                 requires(const T & a, const T & b) { a op b; } \
    T name(const T & a, const T & b) { \
        if constexpr (basic_integer<T>) return basic; \
        else if constexpr (requires { function(a, b); }) return function(a, b); \
        else return a op b; \
    }
QEL_ARITHMETIC_OPS(QEL_DEFINE)
#undef QEL_DEFINE

// In place: a = a op b, giving the new a.
#define QEL_COMPOUND_OPS(X) \
    X(divassign, _operator_divassign, /=, divide) \
    X(addassign, _operator_addassign, +=, add) \
    X(subassign, _operator_subassign, -=, subtract)
#define QEL_DEFINE(name, function, op, plain) \
    template <typename T> \
        requires basic_integer<T> || requires(T & a, const T & b) { function(a, b); } || \
                 requires(T & a, const T & b) { a op b; } \
    T name(T & a, const T & b) { \
        if constexpr (basic_integer<T>) return a = plain(a, b); \
        else if constexpr (requires { function(a, b); }) return function(a, b); \
        else return a op b; \
    }
QEL_COMPOUND_OPS(QEL_DEFINE)
#undef QEL_DEFINE

// A C++ comparison's answer as an int: an integral answer unchanged (one beyond int's range, which
// the conversion could turn into 0, as 1), any other one (a bool) 1 or 0.
template <typename R> int truth(const R & answer) {
    if constexpr (std::is_integral_v<R> && !std::same_as<R, bool>) {
        if constexpr (std::is_signed_v<R>) {
            const __int128 wide = answer;
            if (wide >= INT_MIN && wide <= INT_MAX) return static_cast<int>(answer);
        } else {
            const unsigned __int128 wide = answer;
            if (wide <= INT_MAX) return static_cast<int>(answer);
        }
    }
    return answer ? 1 : 0;
}

// The comparisons answer with the int that the type's operator gives, unchanged: the language's
// function, else C++'s operator (a bool answer 1 or 0).
#define QEL_COMPARISON_OPS(X) \
    X(equal, _operator_equal, ==) X(notequal, _operator_notequal, !=) X(less, _operator_less, <) \
    X(lessequal, _operator_lessequal, <=) X(greater, _operator_greater, >) \
    X(greaterequal, _operator_greaterequal, >=)
#define QEL_DEFINE(name, function, op) \
    template <typename T> \
        requires basic_integer<T> || requires(const T & a, const T & b) { function(a, b); } || \
                 requires(const T & a, const T & b) { a op b; } \
    int name(const T & a, const T & b) { \
        if constexpr (!basic_integer<T> && requires { function(a, b); }) return function(a, b); \
        else return truth(a op b); \
    }
QEL_COMPARISON_OPS(QEL_DEFINE)
#undef QEL_DEFINE

#define QEL_UNARY_OPS(X) \
    X(unaryplus, _operator_unaryplus, +a, a) \
    X(unaryminus, _operator_unaryminus, -a, T(wrap_t<T>(0) - wrap_t<T>(a)))
#define QEL_DEFINE(name, function, expr, basic) \
    template <typename T> \
        requires basic_integer<T> || requires(const T & a) { function(a); } || requires(const T & a) { expr; } \
    T name(const T & a) { \
        if constexpr (basic_integer<T>) return basic; \
        else if constexpr (requires { function(a); }) return function(a); \
        else return expr; \
    }
QEL_UNARY_OPS(QEL_DEFINE)
#undef QEL_DEFINE

// The magnitude: the type's abs, found in its namespace (a basic type's most negative value is
// its own magnitude).
template <typename T>
    requires basic_integer<T> || requires(const T & a) { abs(a); }
T magnitude(const T & a) {
    if constexpr (basic_integer<T>) return (std::is_signed_v<T> && a < 0) ? unaryminus(a) : a;
    else return abs(a);
}

// The ! test: an int, non-zero for true.
template <typename T>
    requires basic_integer<T> || requires(const T & a) { _operator_lognot(a); } || requires(const T & a) { !a; }
int lognot(const T & a) {
    if constexpr (!basic_integer<T> && requires { _operator_lognot(a); }) return _operator_lognot(a);
    else return !a ? 1 : 0;
}

// T from the literals 0 and 1.
template <typename T>
    requires basic_integer<T> || std::constructible_from<T, literal_zero_t>
T zero() {
    if constexpr (basic_integer<T>) return T(0);
    else return T(literal_zero_t{});
}
template <typename T>
    requires basic_integer<T> || std::constructible_from<T, literal_one_t>
T one() {
    if constexpr (basic_integer<T>) return T(1);
    else return T(literal_one_t{});
}
} // namespace ops$

// ---- Division with remainder -------------------------------------------------------------------

// [quotient, remainder] of num / denom, through libc's div, ldiv and lldiv: the quotient is
// truncated toward zero and the remainder is zero or has the sign of num.  The result lays out
// like libc's div_t, ldiv_t and lldiv_t.  The caller ensures denom != 0 and that the quotient
// fits (never the type's most negative value divided by -1): nothing checks either.
QEL_API tuple2<int> div(int num, int denom);
QEL_API tuple2<long> div(long num, long denom);
QEL_API tuple2<long long> div(long long num, long long denom);

template <typename T>
concept divisible = value_lifecycle<T> && requires(const T & a, const T & b) {
    { ops$::divide(a, b) } -> std::same_as<T>;
    { ops$::modulus(a, b) } -> std::same_as<T>;
};

// [num / denom, num % denom] with T's own operators, the quotient formed first.  Checks nothing:
// a zero divisor is the business of T's operators.
template <divisible T>
tuple2<T> div(T num, T denom) {
    T quot = ops$::divide(num, denom);
    T rem = ops$::modulus(num, denom);
    return {quot, rem};
}

} // namespace qel
