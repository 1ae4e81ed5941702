// The limits and constants objects: MIN and MAX of every basic numeric type and thirteen
// mathematical constants of the floating and complex types, one exported constant object per
// name and type, spelled qel::MIN<int>, qel::MAX<unsigned long>, qel::PI<double>.
//
// MIN of an integer type is its most negative value (0 for the unsigned types); MIN of a
// floating type is its smallest positive normal value, not -MAX; a complex MIN or MAX has the
// part type's value as both parts.  A constant holds the value of the type nearest to the exact
// one (in a complex type as its real part, with +0 as its imaginary part).  long double is each
// target's own format.  Every object holds its value from the moment the library is loaded.
#pragma once
#include <concepts>
#include "bits/defs.hh"
#include "bits/types.hh"

namespace qel {

// The types of the objects, each with its code in the platform's C++ name mangling (limits.cc
// defines the objects under their mangled names; see there why); arguments after X are handed
// on to every X.
#define QEL_LIMITS_INTEGERS(X, ...) \
    X(signed char, a __VA_OPT__(,) __VA_ARGS__) X(unsigned char, h __VA_OPT__(,) __VA_ARGS__) \
    X(short, s __VA_OPT__(,) __VA_ARGS__) X(unsigned short, t __VA_OPT__(,) __VA_ARGS__) \
    X(int, i __VA_OPT__(,) __VA_ARGS__) X(unsigned int, j __VA_OPT__(,) __VA_ARGS__) \
    X(long, l __VA_OPT__(,) __VA_ARGS__) X(unsigned long, m __VA_OPT__(,) __VA_ARGS__) \
    X(long long, x __VA_OPT__(,) __VA_ARGS__) X(unsigned long long, y __VA_OPT__(,) __VA_ARGS__)
#define QEL_LIMITS_FLOATS(X, ...) \
    X(float, f __VA_OPT__(,) __VA_ARGS__) X(double, d __VA_OPT__(,) __VA_ARGS__) \
    X(long double, e __VA_OPT__(,) __VA_ARGS__)
#define QEL_LIMITS_COMPLEX(X, ...) \
    X(_Complex float, Cf __VA_OPT__(,) __VA_ARGS__) X(_Complex double, Cd __VA_OPT__(,) __VA_ARGS__) \
    X(_Complex long double, Ce __VA_OPT__(,) __VA_ARGS__)

// The constants: name, length of the name, value to 40 significant digits (enough for every
// long double format; each type rounds the decimal text itself).
#define QEL_CONSTANTS(X) \
    X(PI, 2, 3.141592653589793238462643383279502884197) \
    X(PI_2, 4, 1.570796326794896619231321691639751442099) \
    X(PI_4, 4, 0.7853981633974483096156608458198757210493) \
    X(_1_PI, 5, 0.3183098861837906715377675267450287240689) \
    X(_2_PI, 5, 0.6366197723675813430755350534900574481378) \
    X(_2_SQRT_PI, 10, 1.128379167095512573896158903121545171688) \
    X(E, 1, 2.718281828459045235360287471352662497757) \
    X(LOG2_E, 6, 1.442695040888963407359924681001892137427) \
    X(LOG10_E, 7, 0.4342944819032518276511289189166050822944) \
    X(LN_2, 4, 0.6931471805599453094172321214581765680755) \
    X(LN_10, 5, 2.302585092994045684017991454684364207601) \
    X(SQRT_2, 6, 1.414213562373095048801688724209698078570) \
    X(_1_SQRT_2, 9, 0.7071067811865475244008443621048490392848)

// A type with MIN and MAX objects.
template <typename Y>
concept limited = listed<Y, integer_types> || listed<Y, floating_types> || listed<Y, complex_types>;
// A type with the constants objects.
template <typename Y>
concept with_constants = listed<Y, floating_types> || listed<Y, complex_types>;

// Read-only; a use with another type does not compile.
template <limited T> QEL_API extern const T MIN;
template <limited T> QEL_API extern const T MAX;
#define QEL_DECLARE(name, len, value) template <with_constants T> QEL_API extern const T name;
QEL_CONSTANTS(QEL_DECLARE)
#undef QEL_DECLARE

} // namespace qel
