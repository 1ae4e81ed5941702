// Text to numbers: the complex forms, the range of narrow integral types, checkif.
#include <gtest/gtest.h>
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <locale.h>
#include <string.h>
#include "qel.hh"

namespace {
template <typename T> struct ComplexCase {
    const char * text;
    double re, im;
    size_t end;               // characters consumed, as *eptr shows
};

template <typename T> void check_complex(const ComplexCase<T> & c) {
    SCOPED_TRACE(c.text);
    char * end = nullptr;
    T z = qel::strto<T>(c.text, &end);
    EXPECT_EQ(double(__real__ z), c.re);
    EXPECT_EQ(double(__imag__ z), c.im);
    EXPECT_EQ(size_t(end - c.text), c.end);
}

TEST(Conversions, ComplexText) {
    const ComplexCase<double _Complex> doubles[] = {
        {"3+4i", 3, 4, 4},
        {"3-4.5i", 3, -4.5, 6},
        {"  3.5-2e1i tail", 3.5, -20, 10},   // blanks only where libc skips them: before the number
        {"1.5", 0, 0, 3},                    // no imaginary part: the end is after the real one
        {"3i", 0, 0, 1},
        {"x", 0, 0, 0},
        {"3 4i", 0, 0, 1},                   // the sign must follow the real part at once
        {"3 +4i", 0, 0, 1},
        {"3+ 4i", 0, 0, 1},
        {"3+4", 0, 0, 3},                    // the last number read ended after the 4
        {"3+4j", 0, 0, 3},
    };
    for (const auto & c : doubles) check_complex(c);
    check_complex(ComplexCase<float _Complex>{"1.5e1-2i", 15, -2, 8});
    check_complex(ComplexCase<float _Complex>{"2", 0, 0, 1});
    check_complex(ComplexCase<long double _Complex>{"-0.25+8i!", -0.25, 8, 8});
    check_complex(ComplexCase<long double _Complex>{"", 0, 0, 0});

    double _Complex z = qel::strto<double _Complex>("1-1i", nullptr);      // no end wanted
    EXPECT_EQ(__imag__ z, -1);
}

struct RangeCase {
    const char * text;
    int base;
    long long value;
    bool range_error;
};

template <typename T> void check_ranges(std::initializer_list<RangeCase> cases) {
    for (const RangeCase & c : cases) {
        SCOPED_TRACE(c.text);
        char * end;
        errno = 0;
        T v = qel::strto<T>(c.text, &end, c.base);
        EXPECT_EQ((long long)v, c.value);
        EXPECT_EQ(errno, c.range_error ? ERANGE : 0);
        EXPECT_EQ(*end, '\0');
    }
}

// A type narrower than the libc routine reports a value outside its range as libc does at its own
// width (clamped, ERANGE), instead of keeping the low bits.
TEST(Conversions, NarrowIntegralRange) {
    check_ranges<int>({{"2147483647", 10, INT_MAX, false},
                       {"2147483648", 10, INT_MAX, true},
                       {"-2147483649", 10, INT_MIN, true},
                       {"4294967297", 10, INT_MAX, true}});
    check_ranges<signed char>({{"-128", 10, -128, false}, {"128", 10, 127, true}});
    check_ranges<unsigned char>({{"ff", 16, 255, false}, {"256", 10, 255, true}});
    check_ranges<unsigned short>({{"65535", 10, 65535, false}, {"-1", 10, 0, true}});
    check_ranges<unsigned int>({{"4294967295", 10, UINT_MAX, false}, {"4294967296", 10, UINT_MAX, true}});
    check_ranges<long>({{"99999999999999999999", 10, LONG_MAX, true}, {"-42", 10, -42, false}});
    check_ranges<short>({{"0x7fff", 0, 32767, false}, {"-0x8001", 0, -32768, true}});
}

enum Outcome { value, range, invalid };

template <typename T> Outcome convert(const char * text, T & out) {
    Outcome r = value;
    qel::try_([&] { out = qel::convert<T>(text); },
              qel::catch_<qel::out_of_range>([&](qel::out_of_range &) { r = range; }),
              qel::catch_<qel::invalid_argument>([&](qel::invalid_argument &) { r = invalid; }));
    return r;
}

template <typename T> struct ConvertCase {
    const char * text;
    Outcome outcome;
    T val = T();
};

template <typename T> void check_convert(std::initializer_list<ConvertCase<T>> cases) {
    for (const ConvertCase<T> & c : cases) {
        SCOPED_TRACE(c.text);
        T got{};
        EXPECT_EQ(convert<T>(c.text, got), c.outcome);
        if (c.outcome == value) {
            EXPECT_TRUE(got == c.val);
        }
    }
}

TEST(Conversions, ConvertWholeText) {
    check_convert<int>({
        {"123", value, 123},
        {"  123 \t", value, 123},         // blanks around: spaces and tabs only after
        {"123\n", invalid},
        {"", invalid},
        {"abc", invalid},
        {"12abc", invalid},
        {"0x10", invalid},                // base 10 stops at the x
        {"-2147483648", value, INT_MIN},
        {"2147483648", range},            // beyond int, though within long
        {"99999999999999999999 junk", range},   // the range test comes first
    });
    check_convert<long>({{"99999999999999999999", range}, {"-9223372036854775808", value, LONG_MIN}});
    check_convert<unsigned char>({{"255", value, 255}, {"256", range}, {"-1", range}});
    check_convert<unsigned long>({{"18446744073709551615", value, ULONG_MAX}});
    check_convert<double>({{"1e999", range}, {" 2.5", value, 2.5}, {"2.5x", invalid}});
    check_convert<float>({{"1e39", range}, {"0.5\t", value, 0.5f}});
    check_convert<long double>({{"-0.125", value, -0.125L}});
    check_convert<double _Complex>({
        {"3+4i", value, 3 + 4i},
        {"3-4.5i  ", value, 3 - 4.5i},
        {"1.5", invalid},                 // no imaginary part, though nothing is left over
        {"3+4", invalid},
        {"3 4i", invalid},
        {"3i", invalid},
    });
    check_convert<float _Complex>({{"1-1i", value, 1.0f - 1.0fi}});
}

// libc's unsigned routines negate a negative text; for every unsigned width it is out of range
// instead, and minus zero is zero.
template <typename... T> void check_unsigned_negatives() {
    (check_ranges<T>({{"-1", 10, 0, true},
                      {" \t-7", 10, 0, true},
                      {"-0", 10, 0, false},
                      {"-0x0", 0, 0, false},
                      {"-ff", 16, 0, true},
                      {"-99999999999999999999999", 10, 0, true}}),
     ...);
    (check_convert<T>({{"-1", range}, {"  -18446744073709551615", range}, {"-0", value, 0}, {"-1x", range}}), ...);
}
TEST(Conversions, UnsignedRefusesNegatives) {
    check_unsigned_negatives<unsigned char, unsigned short, unsigned int, unsigned long, unsigned long long>();
}

// The std::string_view forms read the view's characters only, up to a NUL; strto tells how many
// it read.
TEST(Conversions, StringViews) {
    EXPECT_EQ(qel::convert<int>(std::string_view("421", 2)), 42);
    EXPECT_EQ(qel::convert<double>(std::string("2.5 ")), 2.5);
    EXPECT_EQ(qel::convert<long>(std::string(300, ' ') + "-7"), -7);         // longer than the stack copy
    Outcome r = value;
    qel::try_([&] { qel::convert<int>(std::string_view("12x", 3)); },
              qel::catch_<qel::invalid_argument>([&](qel::invalid_argument &) { r = invalid; }));
    EXPECT_EQ(r, invalid);
    size_t used = 99;
    EXPECT_EQ(qel::strto<unsigned>(std::string_view("ff zz"), &used, 16), 255u);
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(qel::strto<double>(std::string_view("1.5e3x"), &used), 1500.0);
    EXPECT_EQ(used, 5u);
    double _Complex z = qel::strto<double _Complex>(std::string_view("3+4i"), nullptr);
    EXPECT_EQ(__imag__ z, 4);
}

// An invalid base reads nothing: the end pointer is left as it was (as libc leaves it), the count
// of the std::string_view form is 0, and errno is EINVAL.
template <typename... T> void check_invalid_bases() {
    static const char text[] = "0x7f";
    auto one = [](auto zero) {
        using U = decltype(zero);
        for (int base : {1, -1, 37, 100, INT_MIN}) {
            SCOPED_TRACE(base);
            char * end = const_cast<char *>(text + 2);
            errno = 0;
            EXPECT_EQ(qel::strto<U>(text, &end, base), U(0));
            EXPECT_EQ(errno, EINVAL);
            EXPECT_EQ(end, text + 2);
            EXPECT_EQ(qel::strto<U>(text, nullptr, base), U(0));
            size_t used = 99;
            EXPECT_EQ(qel::strto<U>(std::string_view(text), &used, base), U(0));
            EXPECT_EQ(used, 0u);
        }
    };
    (one(T()), ...);
}
TEST(Conversions, InvalidBaseReadsNothing) {
    check_invalid_bases<signed char, unsigned char, short, unsigned short, int, unsigned int, long, unsigned long,
                        long long, unsigned long long>();
}

// Both types derive from the root: a handler of the root takes them, and msg names the type.
TEST(Conversions, ExceptionsAreRootTyped) {
    static_assert(sizeof(qel::out_of_range) == 8 && sizeof(qel::invalid_argument) == 8);
    const char * names[2] = {};
    const char * texts[2] = {"1e999", "x"};
    for (int i = 0; i < 2; i += 1)
        qel::try_([&] { qel::convert<double>(texts[i]); },
                  qel::catch_<qel::exception_t>([&](qel::exception_t & e) { names[i] = e.virtual_table->msg(&e); }));
    EXPECT_STREQ(names[0], "out_of_range");
    EXPECT_STREQ(names[1], "invalid_argument");
}

TEST(Conversions, Checkif) {
    EXPECT_TRUE(qel::checkif("", isdigit));
    EXPECT_TRUE(qel::checkif("", isalpha));
    EXPECT_TRUE(qel::checkif("123", isdigit));
    EXPECT_FALSE(qel::checkif("12a", isdigit));
    EXPECT_TRUE(qel::checkif(" \t ", isblank));
    EXPECT_FALSE(qel::checkif(" \n", isblank));
    locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    ASSERT_NE(c, (locale_t)0);
    EXPECT_TRUE(qel::checkif("abc", isalpha_l, c));
    EXPECT_FALSE(qel::checkif("ab1", isalpha_l, c));
    EXPECT_TRUE(qel::checkif("", isalpha_l, c));
    freelocale(c);
}
} // namespace
