// The ready-made parse callbacks: which texts each accepts, the value stored, and the variable
// left untouched on rejection.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include "qel.hh"

namespace {
// Checks each parser in the same way: a variable is preloaded with a known value, the parser is
// called, and both its answer and the variable are compared with what is expected. Numeric cases
// go through expect_parse, where this constant is at once the preload and the mark of an expected
// rejection. No case may therefore expect 3735928559 as a parsed value. The last test reaches the
// parsers through option records instead, by their stored callback and variable pointers.
constexpr unsigned long long NONE = 0xdeadbeefULL;   // a variable's value before a rejected text

// A text and the value each numeric parser stores, or NONE where it rejects the text.
struct NumberCase {
    const char * text;
    long long as_int;
    // as_ulong serves both unsigned long and unsigned long long, so the rows hold only where both
    // are 64 bits wide.
    unsigned long long as_uint, as_ulong;
    double as_double;                 // NAN: rejected (the double parser's own column)
};

template <typename T> void expect_parse(const char * text, unsigned long long expected) {
    // For int the constant wraps to -559038737; the comparison below applies the same conversion,
    // so the two still agree.
    T v = T(NONE);
    bool ok = qel::parse(text, v);
    EXPECT_EQ(ok, expected != NONE);
    EXPECT_EQ(v, expected != NONE ? T(expected) : T(NONE));
}

TEST(Parsers, Numbers) {
    const long long I = (long long)NONE;
    const double R = NAN;
    // Leading blanks pass, trailing ones do not, and the unsigned parsers refuse even a plus sign.
    // Integers follow the prefix, so 010 is 8, while the double parser reads it as 10. The large
    // values step across each type's limit by one.
    const NumberCase cases[] = {
        {"", 0, NONE, NONE, 0.0},                        // the conversion stops at the terminator
        {"   ", I, NONE, NONE, R},
        {"42", 42, 42, 42, 42.0},
        {"  42", 42, 42, 42, 42.0},
        {"42 ", I, NONE, NONE, R},
        {"-1", -1, NONE, NONE, -1.0},
        {"+1", 1, NONE, NONE, 1.0},
        {"0x1F", 31, 31, 31, 31.0},
        {"010", 8, 8, 8, 10.0},
        {"12abc", I, NONE, NONE, R},
        {"2147483647", 2147483647, 2147483647, 2147483647, 2147483647.0},
        {"-2147483648", -2147483648LL, NONE, NONE, -2147483648.0},
        {"2147483648", I, 2147483648ULL, 2147483648ULL, 2147483648.0},
        {"-2147483649", I, NONE, NONE, -2147483649.0},
        {"4294967295", I, 4294967295ULL, 4294967295ULL, 4294967295.0},
        {"4294967296", I, NONE, 4294967296ULL, 4294967296.0},
        {"18446744073709551615", I, NONE, 18446744073709551615ULL, 18446744073709551615.0},
        {"18446744073709551616", I, NONE, NONE, 18446744073709551616.0},
    };
    for (const NumberCase & c : cases) {
        SCOPED_TRACE(c.text);
        // A negative value survives the trip through unsigned: -1 becomes 18446744073709551615 and
        // converts back to -1 in expect_parse.
        expect_parse<int>(c.text, c.as_int == I ? NONE : (unsigned long long)c.as_int);
        expect_parse<unsigned int>(c.text, c.as_uint);
        expect_parse<unsigned long>(c.text, c.as_ulong);
        expect_parse<unsigned long long>(c.text, c.as_ulong);
        // No row expects 7.5, so finding it afterwards proves that nothing was stored.
        double d = 7.5;
        EXPECT_EQ(qel::parse(c.text, d), !isnan(c.as_double));
        EXPECT_EQ(d, isnan(c.as_double) ? 7.5 : c.as_double);
    }
}

TEST(Parsers, DoubleSpecialValues) {
    double d = 0;
    // Overflow is accepted as infinity here, whereas the integer parsers reject a value out of
    // range.
    EXPECT_TRUE(qel::parse("1e999", d));
    EXPECT_TRUE(isinf(d) && d > 0);
    EXPECT_TRUE(qel::parse("-inf", d));
    EXPECT_TRUE(isinf(d) && d < 0);
    EXPECT_TRUE(qel::parse("nan", d));
    EXPECT_TRUE(isnan(d));
    // Hexadecimal 1.8 is 1.5, and the exponent p1 doubles it to 3.
    EXPECT_TRUE(qel::parse("0x1.8p1", d));
    EXPECT_EQ(d, 3.0);
}

// errno is left as the conversion left it.
TEST(Parsers, Errno) {
    int i = 0;
    unsigned int u = 0;
    EXPECT_FALSE(qel::parse("99999999999999999999", i));
    EXPECT_EQ(errno, ERANGE);
    EXPECT_FALSE(qel::parse("-5", u));
    EXPECT_EQ(errno, EINVAL);
    // Comes last on purpose: errno still holds EINVAL from the call before, so the 0 shows that a
    // successful parse clears it.
    EXPECT_TRUE(qel::parse("5", u));
    EXPECT_EQ(errno, 0);
}

TEST(Parsers, Booleans) {
    struct Case {
        const char * text;
        int yesno, truefalse;          // 1 true, 0 false, -1 rejected
    };
    // Single letters match in either case, but whole words only in lower case, and a trailing
    // blank is enough to reject.
    const Case cases[] = {
        {"yes", 1, -1}, {"Y", 1, -1}, {"y", 1, -1}, {"no", 0, -1}, {"N", 0, -1}, {"n", 0, -1},
        {"true", -1, 1}, {"false", -1, 0}, {"YES", -1, -1}, {"No", -1, -1}, {"True", -1, -1},
        {"yes ", -1, -1}, {"", -1, -1}, {"1", -1, -1},
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.text);
        // With one starting value, a wrong write on rejection could happen to equal it; trying
        // both exposes such a write.
        for (bool start : {false, true}) {
            bool a = start, b = start;
            EXPECT_EQ(qel::parse_yesno(c.text, a), c.yesno >= 0);
            EXPECT_EQ(a, c.yesno >= 0 ? c.yesno == 1 : start);
            EXPECT_EQ(qel::parse_truefalse(c.text, b), c.truefalse >= 0);
            EXPECT_EQ(b, c.truefalse >= 0 ? c.truefalse == 1 : start);
        }
    }
    bool f = false, t = true;
    // Flags carry no argument, so these callbacks must work with a null text.
    EXPECT_TRUE(qel::parse_settrue(nullptr, f));
    EXPECT_TRUE(qel::parse_setfalse(nullptr, t));
    EXPECT_TRUE(f);
    EXPECT_FALSE(t);
}

TEST(Parsers, TextKeepsThePointer) {
    const char * arg = "some text";
    const char * v = nullptr;
    EXPECT_TRUE(qel::parse(arg, v));
    // Compares addresses, not characters: the variable points at the argument itself and is valid
    // only as long as that text.
    EXPECT_EQ(v, arg);
}

// The table's callbacks are the parsers themselves, so the flags can be told by address.
TEST(Parsers, OptionRecords) {
    bool flag = false, yes = false;
    int n = 0;
    const char * s = nullptr;
    qel::qel_option opts[] = {{'f', "flag", "", flag}, {'\0', "yes", "", yes, qel::parse_yesno},
                              {'n', nullptr, "", n}, {'s', "s", "", s}};
    // The record holds the callback in untyped form, so the expected parser needs the same
    // conversion before comparing.
    EXPECT_EQ(opts[0].parse, qel::untyped_callback$<bool>(qel::parse_settrue));
    EXPECT_EQ(opts[1].val, 0);
    EXPECT_EQ(opts[2].val, 'n');
    EXPECT_EQ(opts[2].variable, &n);
    // The record's variable pointer must go to its own callback, since the untyped call no longer
    // checks that their types agree.
    EXPECT_TRUE(opts[1].parse("y", opts[1].variable));
    EXPECT_TRUE(yes);
    EXPECT_TRUE(opts[2].parse("0x10", opts[2].variable));
    EXPECT_EQ(n, 16);
    EXPECT_TRUE(opts[3].parse("abc", opts[3].variable));
    EXPECT_STREQ(s, "abc");
}
} // namespace
