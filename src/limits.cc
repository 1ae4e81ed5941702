// The limits and constants objects.
//
// g++ 12 gives a const variable template's specialisations internal linkage, so qel::MIN<int>
// cannot be defined as a specialisation and exported.  Each object is instead a plain constant
// whose assembler name is the mangled name of the specialisation that programs (and the
// library's other units) refer to through the templates of limits.hh.  The objects are
// constant-initialised: they are read-only data that holds its value from the moment the library
// is loaded, so even code that runs before the library's start-up reads the right values, and the
// limits' place in the start-up order has nothing to do.
#include "limits.hh"
#include <limits>
#include <type_traits>

namespace qel::limits$ {

// A complex value with both parts v.
template <typename C> constexpr C both(complex_part_t<C> v) {
    C z = {v, v};
    return z;
}

// The mangled name of qel::NAME<T> for the type's mangling code.
#define QEL_MANGLED$(name, len, code) "_ZN3qel" #len #name "I" #code "EE"
#define QEL_OBJECT$(T, code, name, len, value) \
    QEL_API extern const T name##_##code asm(QEL_MANGLED$(name, len, code)); \
    constinit const T name##_##code = value;

#define QEL_DEFINE(T, code) \
    QEL_OBJECT$(T, code, MIN, 3, std::numeric_limits<T>::min()) \
    QEL_OBJECT$(T, code, MAX, 3, std::numeric_limits<T>::max())
QEL_LIMITS_INTEGERS(QEL_DEFINE)
QEL_LIMITS_FLOATS(QEL_DEFINE)  // min() of a floating type is its smallest positive normal value
#undef QEL_DEFINE

#define QEL_DEFINE(T, code) \
    QEL_OBJECT$(T, code, MIN, 3, both<T>(std::numeric_limits<complex_part_t<T>>::min())) \
    QEL_OBJECT$(T, code, MAX, 3, both<T>(std::numeric_limits<complex_part_t<T>>::max()))
QEL_LIMITS_COMPLEX(QEL_DEFINE)
#undef QEL_DEFINE

// The decimal text as a literal of each type, so that the compiler rounds it once, to the nearest
// value of that type (a long double value narrowed to float or double could round twice).
#define QEL_LITERAL_f(v) v##F
#define QEL_LITERAL_d(v) v
#define QEL_LITERAL_e(v) v##L
#define QEL_LITERAL_Cf(v) {v##F, +0.0F}
#define QEL_LITERAL_Cd(v) {v, +0.0}
#define QEL_LITERAL_Ce(v) {v##L, +0.0L}

#define QEL_CONSTANT$(T, code, name, len, value) QEL_OBJECT$(T, code, name, len, QEL_LITERAL_##code(value))
#define QEL_DEFINE(name, len, value) \
    QEL_LIMITS_FLOATS(QEL_CONSTANT$, name, len, value) QEL_LIMITS_COMPLEX(QEL_CONSTANT$, name, len, value)
QEL_CONSTANTS(QEL_DEFINE)
#undef QEL_DEFINE

} // namespace qel::limits$
