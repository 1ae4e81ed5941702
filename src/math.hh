// The exponent operator x \ y with an unsigned exponent: the integer forms, within the width of
// the type, and the generic form over any type with a one and a multiplication.
#pragma once
#include <concepts>
#include <type_traits>
#include "bits/defs.hh"
#include "builtins.hh"
#include "common.hh"

namespace qel {

// Wrapping arithmetic modulo 2^W (W the type's width) with fixed shortcuts, in this order:
// y = 0 gives 1 (0 \ 0 too); x = 1 gives 1; x = 2 gives 2^y, 0 once y reaches W; any other x
// with y >= W gives 0, also where the wrapped power would not (-1 \ 32 is 0 for int); otherwise
// square and multiply.  Never fails.
#define QEL_DECLARE(T) QEL_API T _operator_exponential(T x, std::make_unsigned_t<T> y);
QEL_WORD_INTEGER_TYPES(QEL_DECLARE)
#undef QEL_DECLARE

// A value with a one and a multiplication: OT(literal_one_t{}) is its one and its product is
// _operator_multiply(OT, OT) where it has one, else C++'s a * b (as ops$ applies it); either
// gives an OT.
template <typename OT>
concept exponentiable = value_lifecycle<OT> && std::constructible_from<OT, literal_one_t> &&
    (requires(const OT & a, const OT & b) {
         { _operator_multiply(a, b) } -> std::same_as<OT>;
     } || (!requires(const OT & a, const OT & b) { _operator_multiply(a, b); } && requires(const OT & a, const OT & b) {
         { a * b } -> std::same_as<OT>;
     }));

// Square and multiply over OT's own multiplication, with no shortcut but y = 0, which gives one
// without touching x.  For y >= 1: floor(log2 y) squarings, one product per set bit of y below
// its highest (the gathered factors on the left) and a final w * op, so 5 \ 1 is 5 * one.
// Locals are destroyed w first, also when a multiplication throws.
template <exponentiable OT, one_of<unsigned int, unsigned long, unsigned long long> U>
OT _operator_exponential(OT x, U y) {
    if (y == 0) return OT(literal_one_t{});
    OT op(literal_one_t{});
    OT w(x);
    for (; y > 1; y >>= 1) {
        if (y & 1) op = ops$::multiply(op, w);
        w = ops$::multiply(w, w);
    }
    return ops$::multiply(w, op);
}

} // namespace qel
