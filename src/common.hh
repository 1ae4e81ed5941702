// Division with remainder, the language's tuple of two values, and the arithmetic of element
// types as generic numeric code applies it.
#pragma once
#include <concepts>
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
// Generic numeric code applies an element type's operators through these: the language's
// function of the operator where the type has one (_operator_divide(a, b)), else C++'s operator,
// which serves the basic types.  Operands are taken by value, as the language passes them.
namespace ops$ {
#define QEL_BINARY_OPS(X) \
    X(divide, _operator_divide, /) \
    X(modulus, _operator_modulus, %)
#define QEL_DEFINE(name, function, op) \
    template <typename T> \
    T name(T a, T b) { \
        if constexpr (requires { function(a, b); }) return function(a, b); \
        else return a op b; \
    } \
    template <typename T> \
    concept has_##name = requires(T a, T b) { \
        { name(a, b) } -> std::same_as<T>; \
    };
QEL_BINARY_OPS(QEL_DEFINE)
#undef QEL_DEFINE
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
concept divisible = value_lifecycle<T> && ops$::has_divide<T> && ops$::has_modulus<T>;

// [num / denom, num % denom] with T's own operators, the quotient formed first.  Checks nothing:
// a zero divisor is the business of T's operators.
template <divisible T>
tuple2<T> div(T num, T denom) {
    T quot = ops$::divide(num, denom);
    T rem = ops$::modulus(num, denom);
    return {quot, rem};
}

} // namespace qel
