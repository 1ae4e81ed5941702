// The process-wide generator against values computed independently from the published SplitMix64
// and xoshiro256++ algorithms, and the layer over libc's 48-bit generator.
#include <gtest/gtest.h>
#include <stdlib.h>
#include "bits/random.hh"
#include "qel.hh"

namespace {
struct Sequence {
    unsigned long seed;
    unsigned long splitmix[4];     // the four SplitMix64 outputs that make the state
    unsigned long prng[5];         // the first xoshiro256++ outputs from that state
};
const Sequence sequences[] = {
    // seed 0 still gives a non-zero state: SplitMix64 adds its increment before mixing
    {0, {0xe220a8397b1dcdaf, 0x6e789e6aa1b965f4, 0x06c45d188009454f, 0xf88bb8a8724c81ec},
     {0x53175d61490b23df, 0x61da6f3dc380d507, 0x5c0fdf91ec9a7bfc, 0x02eebf8c3bbe5e1a, 0x7eca04ebaf4a5eea}},
    {1, {0x910a2dec89025cc1, 0xbeeb8da1658eec67, 0xf893a2eefb32555e, 0x71c18690ee42c90b},
     {0xcfc5d07f6f03c29b, 0xbf424132963fe08d, 0x19a37d5757aaf520, 0xbf08119f05cd56d6, 0x2f47184b86186fa4}},
    {42, {0xbdd732262feb6e95, 0x28efe333b266f103, 0x47526757130f9f52, 0x581ce1ff0e4ae394},
     {0xd0764d4f4476689f, 0x519e4174576f3791, 0xfbe07cfb0c24ed8c, 0xb37d9f600cd835b8, 0xcb231c3874846a73}},
    {0xffffffffffffffff, {0xe4d971771b652c20, 0xe99ff867dbf682c9, 0x382ff84cb27281e9, 0x6d1db36ccba982d2},
     {0x56ccf8ce948e27b2, 0xe68588432e5a5b90, 0xe3e9b5a48119ca8b, 0x460f19495532ae73, 0xa7d62040ea9263e1}},
    {0x123456789abcdef0, {0x161922c645ce50e8, 0xad760cafa1697b60, 0x3501ff44902ca50d, 0x417cb9a826d831df},
     {0x4d4f7607a97a1bd6, 0x9ba027c76910d021, 0x87adb062153ae0bc, 0xb750f7b1ff944783, 0xfc217c80138b9ff8}},
};

TEST(Random, SeededSequencesMatchThePublishedAlgorithms) {
    for (const Sequence & s : sequences) {
        SCOPED_TRACE(s.seed);
        qel::xoshiro256pp_t state;
        qel::xoshiro256pp_set_seed(state, s.seed);
        EXPECT_EQ(state.s0, s.splitmix[0]);
        EXPECT_EQ(state.s1, s.splitmix[1]);
        EXPECT_EQ(state.s2, s.splitmix[2]);
        EXPECT_EQ(state.s3, s.splitmix[3]);
        for (int pass = 0; pass < 2; pass += 1) {      // the same seed always gives the same sequence
            set_seed(s.seed);
            EXPECT_EQ(get_seed(), s.seed);
            for (unsigned long v : s.prng) EXPECT_EQ(prng(), v);
        }
    }
}

// libc's random() is never negative, and other code in the process relies on it: the libc-named
// entry point is lrand48 on the generator that srandom seeds.  The language's random<long>() is the
// signed mrand48 value.
TEST(Random, LibcNamesServeTheWholeProcess) {
    srandom(42);
    long got[200];
    for (long & v : got) v = ::random();
    srand48(42);
    for (long v : got) {
        EXPECT_GE(v, 0);
        EXPECT_EQ(v, lrand48());
    }

    srand48(7);
    long signed_[200];
    bool negative = false;
    for (long & v : signed_) negative |= (v = qel::random<long>()) < 0;
    EXPECT_TRUE(negative);
    srand48(7);
    for (long v : signed_) EXPECT_EQ(v, mrand48());
}

template <typename T> void expect_floating_draws() {
    srand48(99);
    double first = drand48(), second = drand48();
    srand48(99);
    T v = qel::random<T>();
    if constexpr (!std::is_floating_point_v<T>) {
        using E = std::remove_reference_t<decltype(__real__ v)>;
        EXPECT_EQ(__real__ v, E(first));       // the real part is drawn first
        EXPECT_EQ(__imag__ v, E(second));
    } else {
        EXPECT_EQ(v, T(first));
        EXPECT_EQ(qel::random<T>(), T(second));
    }
}

TEST(Random, FloatingAndComplexFormsDrawFromDrand48) {
    expect_floating_draws<float>();
    expect_floating_draws<double>();
    expect_floating_draws<float _Complex>();
    expect_floating_draws<double _Complex>();
    expect_floating_draws<long double _Complex>();
}

// With multiplier 1 and increment 0, drand48() returns state / 2^48 every time.  A float cannot
// hold the values from 1 - 2^-25 up, which round to 1: the draw stays below 1 all the same, and
// every value a float rounds below 1 is kept as it is.
TEST(Random, FloatDrawsStayBelowOne) {
    struct Case {
        uint64_t state;
        float expect;
    };
    const float below = 0x1.fffffep-1f;               // 1 - 2^-24
    const Case cases[] = {
        {(1ull << 48) - 1, below},                     // 1 - 2^-48, the largest drand48 value
        {(1ull << 48) - (1ull << 23), below},         // 1 - 2^-25: halfway, rounds to even (1)
        {(1ull << 48) - (1ull << 23) - 1, below},     // just below halfway: rounds down anyway
        {(1ull << 48) - (1ull << 24) - (1ull << 23), 0x1.fffffcp-1f},   // 1 - 3·2^-25 rounds to even
        {1ull << 47, 0.5f},
        {0, 0.0f},
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.state);
        unsigned short param[7] = {(unsigned short)c.state, (unsigned short)(c.state >> 16),
                                   (unsigned short)(c.state >> 32), 1, 0, 0, 0};
        lcong48(param);
        EXPECT_EQ(qel::random<float>(), c.expect);
        float _Complex z = qel::random<float _Complex>();
        EXPECT_EQ(__real__ z, c.expect);
        EXPECT_EQ(__imag__ z, c.expect);
        EXPECT_EQ(qel::random<double>(), double(c.state) / 0x1p48);   // a double holds every value
    }
    srand48(1);                                        // back to libc's multiplier
}
} // namespace
