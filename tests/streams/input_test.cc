// Input of the basic types on file streams: tables of texts with the value read, the exceptions
// raised and the text left in the stream.  Every row runs on an fmemopen stream and on a real
// file, once under resuming handlers (every raise is seen and the operator carries on) and once
// under catch clauses (the first raise ends the read as a termination).
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <optional>
#include <string>
#include "qel.hh"
#include "input_fixture.hh"

using qel::ifstream;

namespace {

// Equal values; NaN equals NaN, part by part for complex values.
template <class T> bool same(T a, T b) {
    if constexpr (qel::listed<T, qel::complex_types>) {
        return same(__real__ a, __real__ b) && same(__imag__ a, __imag__ b);
    } else if constexpr (qel::listed<T, qel::floating_types>) {
        return (isnan(a) && isnan(b)) || a == b;
    } else {
        return a == b;
    }
}

template <class T> std::string show(T v) {
    if constexpr (qel::listed<T, qel::complex_types>) {
        return show(__real__ v) + (__imag__ v < 0 ? "" : "+") + show(__imag__ v) + "i";
    } else if constexpr (qel::listed<T, qel::floating_types>) {
        char buf[64];
        snprintf(buf, sizeof buf, "%Lg", (long double)v);
        return buf;
    } else if constexpr (qel::listed<T, qel::int128_types>) {
        return std::to_string((long long)v) + " (low half)";
    } else {
        return std::to_string(v);
    }
}

template <class F> qel::complex_of_t<F> complex(F re, F im) {
    qel::complex_of_t<F> z;
    __real__ z = re;
    __imag__ z = im;
    return z;
}

template <class T> struct row {
    std::string text;
    T initial, expected;
    const char * raised;        // under resuming handlers, in order; under catch clauses the first
    const char * rest;
    std::optional<T> caught = std::nullopt;    // the value under a catch clause, where it differs
};

template <class T> void check_rows(const char * type, const std::vector<row<T>> & rows) {
    for (const row<T> & r : rows) {
        for (backing b : {backing::memory, backing::file}) {
            for (bool resume : {true, false}) {
                SCOPED_TRACE(std::string(type) + " from \"" + r.text + "\"" + (b == backing::file ? " (file)" : "") +
                             (resume ? " resumed" : " caught"));
                input in(r.text, b);
                T v = r.initial;
                expect_raised(resume, r.raised, [&] { *in.is | v; });
                T want = !resume && r.caught ? *r.caught : r.expected;
                EXPECT_TRUE(same(v, want)) << "read " << show(v) << ", expected " << show(want);
                EXPECT_EQ(in.rest(), r.rest);
            }
        }
    }
}

TEST(Input, Integers) {
    check_rows<unsigned int>("unsigned int", {
        {"  0x1F", 7, 31, "", ""},
        {"017 ", 7, 15, "", " "},
        {"0b101x", 7, 5, "", "x"},
        {"-1", 7, UINT_MAX, "", ""},
        {"4294967296", 7, 0, "", ""},              // the bits of the number
    });
    check_rows<int>("int", {
        {"42", 7, 42, "", ""},
        {"-0x10,", 7, -16, "", ","},
        {"abc", 7, 7, "missing_data", "abc"},
        {"-x", 7, 7, "missing_data", "x"},         // the sign is consumed
        {"", 7, 7, "end_of_file", ""},
        {"  \n", 7, 7, "end_of_file", ""},
        {"-", 7, 7, "end_of_file", ""},
        {"99999999999999999999", 7, -1, "data_range", ""},
    });
    check_rows<unsigned char>("unsigned char", {{"-1", 7, 255, "", ""}, {"0x1ff", 7, 255, "", ""}});
    check_rows<signed char>("signed char", {{"200", 7, -56, "", ""}, {"x", 7, 7, "missing_data", "x"}});
    check_rows<short>("short", {{"70000", 7, 4464, "", ""}, {"-0b1", 7, -1, "", ""}});
    check_rows<unsigned short>("unsigned short", {{"-1", 7, USHRT_MAX, "", ""}});
    check_rows<long>("long", {{"-9223372036854775808", 7, LONG_MIN, "", ""},
                              {"9223372036854775808", 7, LONG_MAX, "data_range", ""}});
    check_rows<unsigned long>("unsigned long", {
        {"18446744073709551615", 7, ULONG_MAX, "", ""},
        {"0xffffffffffffffff", 7, ULONG_MAX, "", ""},
        {"9223372036854775808", 7, 9223372036854775808UL, "", ""},
        {"18446744073709551616", 7, ULONG_MAX, "data_range", ""},
        {"-1", 7, ULONG_MAX, "", ""},
    });
    check_rows<long long>("long long", {{"0b" + std::string(63, '1'), 7, LLONG_MAX, "", ""}});
    check_rows<unsigned long long>("unsigned long long", {
        {"0b" + std::string(64, '1'), 7, ULLONG_MAX, "", ""},
        {"01777777777777777777777", 7, ULLONG_MAX, "", ""},
        {"x", 7, 7, "missing_data", "x"},
    });
}

TEST(Input, Floating) {
    check_rows<double>("double", {
        {"2.5", 7, 2.5, "", ""},
        {" -1e3x", 7, -1000, "", "x"},
        {"1e999", 7, HUGE_VAL, "data_range", ""},
        {"x", 7, 7, "missing_data", "x"},
        {"", 7, 7, "end_of_file", ""},
    });
    check_rows<float>("float", {{"0.5", 7, 0.5f, "", ""}, {"inf", 7, HUGE_VALF, "", ""}});
    check_rows<long double>("long double", {{"0x1p-2", 7, 0.25L, "", ""}, {"nan", 7, NAN, "", ""}});
    using cd = _Complex double;
    auto c = [](double re, double im) { return complex(re, im); };
    check_rows<cd>("double complex", {
        {"3.5 2", c(7, 7), c(3.5, 2), "", ""},
        {"1+2i;", c(7, 7), c(1, 2), "", ";"},
        {"1 inf", c(7, 7), c(NAN, INFINITY), "", ""},       // formed in complex arithmetic
        {"1 x", c(7, 7), c(7, 7), "missing_data", "x"},
        {"1", c(7, 7), c(7, 7), "end_of_file", ""},
        {"1e999 1", c(7, 7), c(HUGE_VAL, 1), "data_range", "", c(7, 7)},
    });
    check_rows<_Complex float>("float complex", {{"0.5-0.25i", 0, complex(0.5f, -0.25f), "", ""}});
    check_rows<_Complex long double>("long double complex", {{"-1 -2i", 0, complex(-1.0L, -2.0L), "", ""}});
}

TEST(Input, BoolAndChar) {
    check_rows<bool>("bool", {
        {"true", false, true, "", ""},
        {"  false", true, false, "", ""},
        {"trueX", false, true, "", "X"},            // the text after the word stays
        {"True", false, false, "missing_data", "True"},
        {"fax", false, false, "missing_data", "x"}, // fa is consumed, and true cannot match
        {"", true, true, "end_of_file missing_data", ""},   // resumed, true is tried too
        {"fals", true, true, "end_of_file missing_data", ""},
    });
    check_rows<char>("char", {
        {" x", 'a', ' ', "", "x"},
        {"\n\nb", 'a', 'b', "", ""},
        {"", 'a', 'a', "end_of_file", ""},
        {"\n", 'a', 'a', "end_of_file", ""},
    });
}

TEST(Input, Int128) {
    const std::string max_u = "340282366920938463463374607431768211455";
    const unsigned __int128 u_max = ~(unsigned __int128)0;
    check_rows<unsigned __int128>("unsigned __int128", {
        {max_u, 7, u_max, "", ""},
        {max_u + "123456", 7, u_max, "", ""},        // digits past the 39th are dropped
        {"--5", 7, -(unsigned __int128)5, "", ""},
        {std::string(60, '-') + "7 ", 7, -(unsigned __int128)7, "", " "},
        {"+5", 7, 7, "", "+5"},
        {"- 5", 7, 7, "", " 5"},
        {"x", 7, 7, "", "x"},
        {"", 7, 7, "", ""},
    });
    const __int128 i_min = (__int128)((unsigned __int128)1 << 127);
    check_rows<__int128>("__int128", {
        {"-170141183460469231731687303715884105728", 7, i_min, "", ""},
        {"170141183460469231731687303715884105728", 7, i_min, "", ""},   // wraps
        {" -12", 7, -12, "", ""},
    });
}

// Literal text: matched as written, white space matching any run, nothing stored.
TEST(Input, Text) {
    struct {
        const char * pattern, * text;
        const char * raised, * rest;
    } const rows[] = {
        {"x =", "x = 3", "", " 3"},
        {"x =", "x=3", "", "3"},
        {"x =", "  x = 3", "missing_data", "  x = 3"},
        {" x", "  x", "", ""},
        {"50%", "50%x", "", "x"},                   // a lone % is a character
        {"%d", "%d5", "", "5"},                     // and injects no conversion
        {"100%%", "100%", "", ""},                  // %% is one percent sign
        {"%", "%%", "", "%"},                       // exactly one
        {"a%", "a %", "missing_data", " %"},        // at the current position: no blank skipped
        {"100%%", "100 %", "missing_data", " %"},
        {"%d", " 42", "missing_data", " 42"},
        {"a %", "a \t %", "", ""},                  // white space of the text still matches a run
        {"50%", "50", "end_of_file", ""},
        {"abc", "abd", "missing_data", "d"},
        {"abc", "ab", "end_of_file", ""},
        {"", "", "", ""},
    };
    std::string long_pattern;
    for (int i = 0; i < 100; i += 1) long_pattern += "ab% ";
    std::string long_text;
    for (int i = 0; i < 100; i += 1) long_text += "ab%\t";
    for (auto & r : rows) {
        for (bool resume : {true, false}) {
            SCOPED_TRACE(std::string(r.pattern) + " on \"" + r.text + "\"" + (resume ? " resumed" : " caught"));
            input in(r.text, backing::memory);
            expect_raised(resume, r.raised, [&] { *in.is | r.pattern; });
            EXPECT_EQ(in.rest(), r.rest);
        }
    }
    input in(long_text + "7", backing::file);           // matched in pieces
    int v = 0;
    *in.is | long_pattern.c_str() | v;
    EXPECT_EQ(v, 7);
}

TEST(Input, Chains) {
    input in(" 12 0x1F true x = 2.5\nab\nrest", backing::file);
    int i = 0;
    unsigned u = 0;
    bool b = false;
    double d = 0;
    char c1 = 0, c2 = 0, c3 = 0;
    *in.is | i | u | b | " x =" | d | c1 | c2;
    EXPECT_EQ(i, 12);
    EXPECT_EQ(u, 31u);
    EXPECT_TRUE(b);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(c1, 'a');          // the newline after 2.5 is skipped
    EXPECT_EQ(c2, 'b');
    *in.is | qel::nlOn | c3;     // now it is data
    EXPECT_EQ(c3, '\n');
    EXPECT_EQ(in.rest(), "rest");
}

TEST(Input, NlSkipsTheRestOfTheLine) {
    input in("12 tail\n\nnext\nlast", backing::memory);
    int v = 0;
    char c = 0;
    *in.is | v | qel::nl | qel::nlOn | c;
    EXPECT_EQ(v, 12);
    EXPECT_EQ(c, '\n');          // at a newline nl consumes only that newline
    *in.is | qel::nl | qel::nl;  // "next", then "last" up to the end
    EXPECT_EQ(in.rest(), "");
    qel::_operator_bitor_stmt(*in.is, qel::nl);     // at the end: nothing
    EXPECT_TRUE(qel::eof(*in.is));
}

// Manipulator application in its table form, as code compiled once for every stream type calls
// it: the value form gives the manipulator's result, the statement form only applies it.
TEST(Input, TableFormManipulatorApplication) {
    input in("12 tail\n\nx", backing::memory);
    const qel::basic_istream_data * t = qel::stream_tables<ifstream>::basic_istream_table;
    int v = 0;
    char c = 0;
    void * is = qel::_operator_bitor(t, qel::_operator_bitor(t, &*in.is, v), qel::nl);
    EXPECT_EQ(is, &*in.is);
    qel::_operator_bitor_stmt(t, is, qel::nlOn);
    qel::_operator_bitor(t, is, c);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(c, '\n');
    qel::_operator_bitor_stmt(t, is, qel::nlOff);
    qel::_operator_bitor(t, is, c);
    EXPECT_EQ(c, 'x');
}

// A character buffer is no text to match (it has no size): reading into one does not compile.
template <class S, class B> concept reads_into = requires(S & is, B b) { is | b; };
static_assert(!reads_into<ifstream, char *> && reads_into<ifstream, const char *> && reads_into<ifstream, __int128 &>);

// A value at the very end is read; the next read meets the end.
TEST(Input, ValueAtTheEnd) {
    input in("42", backing::file);
    int v = 0, w = 7;
    std::string raised;
    EXPECT_TRUE(resuming(raised, [&] { *in.is | v | w; }));
    EXPECT_EQ(v, 42);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(raised, "end_of_file");
}

}  // namespace
