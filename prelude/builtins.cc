// The concrete built-ins: the generator resume point, the 128-bit constructor, floating and
// complex powers through libm, and compound exponent assignment over the integer powers.
#include "builtins.hh"
#include <math.h>
#include "math.hh"

extern "C" {
// libm's complex powers; <complex.h> is C's header, which C++ replaces by <complex>.
float _Complex cpowf(float _Complex, float _Complex);
double _Complex cpow(double _Complex, double _Complex);
long double _Complex cpowl(long double _Complex, long double _Complex);
}

namespace qel {

void _constructor(generator$ & self) { self.resume_point = 0; }
void _destructor(generator$ &) {}

void _constructor(unsigned __int128 & self, unsigned long h, unsigned long l) {
    self = (unsigned __int128)h << 64 | l;
}

// libm's powers of each floating type and of its complex form.
template <typename T> struct libm_pow {
    T (*real)(T, T);
    complex_of_t<T> (*complex)(complex_of_t<T>, complex_of_t<T>);
};
template <typename T> constexpr libm_pow<T> libm = {};
template <> constexpr libm_pow<float> libm<float> = {::powf, ::cpowf};
template <> constexpr libm_pow<double> libm<double> = {::pow, ::cpow};
template <> constexpr libm_pow<long double> libm<long double> = {::powl, ::cpowl};

#define QEL_DEFINE(T) \
    T _operator_exponential(T x, T y) { return libm<T>.real(x, y); } \
    _Complex T _operator_exponential(_Complex T x, _Complex T y) { return libm<T>.complex(x, y); }
QEL_FLOATING_TYPES(QEL_DEFINE)
#undef QEL_DEFINE

#define QEL_DEFINE(T) \
    T _operator_expassign(T & x, std::make_unsigned_t<T> y) { return x = _operator_exponential(x, y); }
QEL_WORD_INTEGER_TYPES(QEL_DEFINE)
#undef QEL_DEFINE

} // namespace qel
