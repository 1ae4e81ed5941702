// The limits and constants objects against the platform's limits and <numbers>, per-target
// expectations for long double, and their values as early as a program's initialisers run.
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>
#include <string.h>
#include <limits>
#include <numbers>
#include "qel.hh"

namespace {

template <typename T>
bool same_bits(const T & a, const T & b) {
    // long double has padding on x86_64: compare the bytes that hold the value.
    if constexpr (std::is_same_v<T, long double>) return memcmp(&a, &b, LDBL_MANT_DIG == 64 ? 10 : 16) == 0;
    else return memcmp(&a, &b, sizeof(T)) == 0;
}

// Read while the program's initialisers run: the earliest ones and the default ones.
struct Seen {
    int min_int;
    unsigned long max_ulong;
    double pi;
    _Complex double min_cd;
    explicit Seen(int) : min_int(qel::MIN<int>), max_ulong(qel::MAX<unsigned long>), pi(qel::PI<double>),
                         min_cd(qel::MIN<_Complex double>) {}
};
__attribute__((init_priority(101))) Seen earliest(0);
Seen by_default(0);

TEST(Limits, ReadyForProgramInitialisers) {
    for (const Seen * s : {&earliest, &by_default}) {
        EXPECT_EQ(s->min_int, -2147483648);
        EXPECT_EQ(s->max_ulong, 18446744073709551615ul);
        EXPECT_EQ(s->pi, 3.141592653589793);
        EXPECT_EQ(__imag__ s->min_cd, DBL_MIN);
    }
}

template <typename T>
void expect_integer(T lo, T hi) {
    EXPECT_EQ(qel::MIN<T>, lo);
    EXPECT_EQ(qel::MAX<T>, hi);
    EXPECT_EQ(qel::MIN<T>, std::numeric_limits<T>::min());
    EXPECT_EQ(qel::MAX<T>, std::numeric_limits<T>::max());
}

TEST(Limits, Integers) {
    expect_integer<signed char>(-128, 127);
    expect_integer<unsigned char>(0, 255);
    expect_integer<short>(-32768, 32767);
    expect_integer<unsigned short>(0, 65535);
    expect_integer<int>(-2147483648, 2147483647);
    expect_integer<unsigned int>(0, 4294967295u);
    expect_integer<long>(-9223372036854775807l - 1, 9223372036854775807l);
    expect_integer<unsigned long>(0, 18446744073709551615ul);
    expect_integer<long long>(-9223372036854775807ll - 1, 9223372036854775807ll);
    expect_integer<unsigned long long>(0, 18446744073709551615ull);
}

// MIN is the smallest positive normal value 2^(1 - max exponent), MAX the largest finite one.
template <typename T, typename C>
void expect_floating(int mant_dig, int min_exp, T max) {
    EXPECT_EQ(std::numeric_limits<T>::digits, mant_dig);
    EXPECT_EQ(qel::MIN<T>, std::numeric_limits<T>::min());
    EXPECT_EQ(qel::MIN<T>, scalbln(T(1), min_exp - 1));
    EXPECT_GT(qel::MIN<T>, T(0));
    EXPECT_NE(qel::MIN<T>, std::numeric_limits<T>::denorm_min());
    EXPECT_EQ(qel::MAX<T>, std::numeric_limits<T>::max());
    EXPECT_EQ(qel::MAX<T>, max);
    // the complex type's bounds have the part's value in both parts
    EXPECT_TRUE(same_bits(T(__real__ qel::MIN<C>), qel::MIN<T>) && same_bits(T(__imag__ qel::MIN<C>), qel::MIN<T>));
    EXPECT_TRUE(same_bits(T(__real__ qel::MAX<C>), qel::MAX<T>) && same_bits(T(__imag__ qel::MAX<C>), qel::MAX<T>));
}

TEST(Limits, Floating) {
    expect_floating<float, _Complex float>(24, -125, scalbnf(2 - scalbnf(1, -23), 127));
    expect_floating<double, _Complex double>(53, -1021, scalbn(2 - scalbn(1, -52), 1023));
    // long double is each target's own: 80-bit extended on x86_64, IEEE quadruple on AArch64;
    // both have a 15-bit exponent, so MIN is 2^-16382 on both.
#if defined(__aarch64__)
    expect_floating<long double, _Complex long double>(113, -16381, scalbnl(2 - scalbnl(1, -112), 16383));
#else
    expect_floating<long double, _Complex long double>(64, -16381, scalbnl(2 - scalbnl(1, -63), 16383));
#endif
    EXPECT_NE(qel::MIN<double>, -qel::MAX<double>);
    EXPECT_EQ(qel::MIN<float>, 1.17549435e-38f);
    EXPECT_EQ(qel::MAX<double>, 1.7976931348623157e308);
    EXPECT_EQ(qel::MAX<long>, qel::MAX<long long>);
    EXPECT_EQ(qel::MAX<unsigned long>, qel::MAX<unsigned long long>);
}

// Every constant of T and of its complex type against <numbers> (the scaled ones by powers of
// two, which are exact).
template <typename T, typename C>
void expect_constants() {
    using namespace std::numbers;
    struct { const char * name; const T & value; const C & complex; T expect; } rows[] = {
        {"PI", qel::PI<T>, qel::PI<C>, pi_v<T>},
        {"PI_2", qel::PI_2<T>, qel::PI_2<C>, pi_v<T> / 2},
        {"PI_4", qel::PI_4<T>, qel::PI_4<C>, pi_v<T> / 4},
        {"_1_PI", qel::_1_PI<T>, qel::_1_PI<C>, inv_pi_v<T>},
        {"_2_PI", qel::_2_PI<T>, qel::_2_PI<C>, 2 * inv_pi_v<T>},
        {"_2_SQRT_PI", qel::_2_SQRT_PI<T>, qel::_2_SQRT_PI<C>, 2 * inv_sqrtpi_v<T>},
        {"E", qel::E<T>, qel::E<C>, e_v<T>},
        {"LOG2_E", qel::LOG2_E<T>, qel::LOG2_E<C>, log2e_v<T>},
        {"LOG10_E", qel::LOG10_E<T>, qel::LOG10_E<C>, log10e_v<T>},
        {"LN_2", qel::LN_2<T>, qel::LN_2<C>, ln2_v<T>},
        {"LN_10", qel::LN_10<T>, qel::LN_10<C>, ln10_v<T>},
        {"SQRT_2", qel::SQRT_2<T>, qel::SQRT_2<C>, sqrt2_v<T>},
        {"_1_SQRT_2", qel::_1_SQRT_2<T>, qel::_1_SQRT_2<C>, sqrt2_v<T> / 2},
    };
    for (auto & r : rows) {
        EXPECT_TRUE(same_bits(r.value, r.expect)) << r.name;
        T re = __real__ r.complex, im = __imag__ r.complex;
        EXPECT_TRUE(same_bits(re, r.value)) << r.name;
        EXPECT_TRUE(im == 0 && !signbit(im)) << r.name;
    }
}

TEST(Constants, AgainstNumbers) {
    expect_constants<float, _Complex float>();
    expect_constants<double, _Complex double>();
    expect_constants<long double, _Complex long double>();
}

TEST(Constants, NearestValueOfEachType) {
    EXPECT_EQ(qel::PI<double>, 3.141592653589793);
    EXPECT_EQ(qel::PI<float>, 3.14159274f);
    EXPECT_NE(qel::PI<long double>, (long double)qel::PI<double>);
    // pi in each target's long double format, from its significand bits
#if defined(__aarch64__)
    EXPECT_EQ(qel::PI<long double>, 0x1.921fb54442d18469898cc51701b8p1L);
#else
    EXPECT_EQ(qel::PI<long double>, 0xc.90fdaa22168c235p-2L);
#endif
}

} // namespace
