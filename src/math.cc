// Integer powers.  Every form computes in the unsigned type of its width, where wrapping is the
// defined behaviour, and reads the result back in its own type.
#include "math.hh"
#include <limits>

namespace {

template <std::unsigned_integral U>
U power(U x, U y) {
    constexpr unsigned W = std::numeric_limits<U>::digits;
    if (y == 0) return 1;
    if (x == 1) return 1;
    if (x == 2) return y < W ? U(1) << y : 0;
    if (y >= W) return 0;
    U op = 1, w = x;
    for (; y > 1; y >>= 1) {
        if (y & 1) op *= w;
        w *= w;
    }
    return w * op;
}

} // namespace

namespace qel {

#define QEL_DEFINE(T) \
    T _operator_exponential(T x, std::make_unsigned_t<T> y) { return static_cast<T>(power(std::make_unsigned_t<T>(x), y)); }
QEL_WORD_INTEGER_TYPES(QEL_DEFINE)
#undef QEL_DEFINE

} // namespace qel
