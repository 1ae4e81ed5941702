// Rational numbers over the basic integers (tables of normalisation, accessors, comparisons,
// arithmetic, powers and conversions) and over an instrumented element type that records which
// of its operations run, answers "true" with values other than 1, and raises at a chosen
// operation, so that every path shows its balance of constructions and destructions.
#include <gtest/gtest.h>
#include <math.h>
#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>
#include "qel.hh"

using qel::rational;

namespace {

// Compares the stored fields exactly, without reducing anything, so a value left at 2/4 would not
// pass as 1/2. T is deduced from all three arguments and must agree: a rational<long> needs long
// expectations such as -27l and 8l, and an unsigned one needs 3u.
template <typename T>
::testing::AssertionResult is(const rational<T> & r, T n, T d) {
    if (r.numerator == n && r.denominator == d) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.numerator << "/" << r.denominator << ", not " << n << "/" << d;
}
using Q = rational<int>;
using L = rational<long>;

TEST(RationalInt, Normalisation) {
    // Each row gives the constructor's two arguments and the pair it must store: lowest terms, the
    // sign on the numerator, zero as 0/1. For 6 and -4 the signs move to give -6/4, and the common
    // divisor 2 leaves -3/2.
    struct { int n, d, en, ed; } rows[] = {
        {6, -4, -3, 2}, {-6, -4, 3, 2}, {-6, 4, -3, 2}, {12, 8, 3, 2}, {4, 2, 2, 1}, {3, 7, 3, 7},
        {0, -5, 0, 1}, {0, 7, 0, 1}, {-1, -1, 1, 1}, {2147483647, -2147483647, -1, 1},
    };
    for (auto & r : rows) {
        // Named variables rather than the row's fields go to the constructor, so that a
        // constructor that normalised through references would show up in the two checks on n and
        // d below.
        int n = r.n, d = r.d;
        EXPECT_TRUE(is(Q(n, d), r.en, r.ed)) << r.n << "/" << r.d;
        EXPECT_EQ(n, r.n);  // the caller's values stay as they were
        EXPECT_EQ(d, r.d);
    }
    EXPECT_TRUE(is(Q(), 0, 1));
    EXPECT_TRUE(is(Q(qel::literal_zero_t{}), 0, 1));
    EXPECT_TRUE(is(Q(qel::literal_one_t{}), 1, 1));
    EXPECT_TRUE(is(Q(5), 5, 1));
    EXPECT_TRUE(is(Q(-5), -5, 1));
    // an unsigned element type never moves a sign
    EXPECT_TRUE(is(rational<unsigned>(6u, 4u), 3u, 2u));
    EXPECT_TRUE(is(rational<unsigned long long>(0ull, 9ull), 0ull, 1ull));
    // The largest even magnitude below the limit of long still reduces without loss: both parts
    // halve, giving -4611686018427387903 over 2.
    EXPECT_TRUE(is(L(-9223372036854775806l, 4l), -4611686018427387903l, 2l));
    // the language's constructors build in place, the same values
    alignas(Q) unsigned char raw[sizeof(Q)];
    // The raw bytes hold no object until _constructor runs, and no C++ destructor will run for
    // them, so the call to _destructor below has to pair with it. 10/-15 has the common divisor 5
    // and a sign to move, hence -2/3.
    Q & q = *reinterpret_cast<Q *>(raw);
    qel::_constructor(q, 10, -15);
    EXPECT_TRUE(is(q, -2, 3));
    qel::_destructor(q);
}

// The most negative value has no magnitude in its type: whatever comes out, nothing traps.
TEST(RationalInt, MostNegativeValueDoesNotTrap) {
    const int lo = std::numeric_limits<int>::min();
    // Negating lo would need 2147483648, one more than int holds, and c and d need exactly that
    // negation because their denominators are negative. On x86-64 a signed division of lo by -1
    // faults, so getting past this line is half of the test; the denominators are then only
    // required to be non-zero.
    Q a(lo, 2147483647), b(lo, 6), c(lo, -1), d(6, lo);
    EXPECT_NE(a.denominator, 0);
    EXPECT_NE(b.denominator, 0);
    EXPECT_NE(c.denominator, 0);
    EXPECT_NE(d.denominator, 0);
}

TEST(RationalInt, Accessors) {
    Q r(6, -8);
    int n = qel::numerator(r), d = qel::denominator(r);
    EXPECT_EQ(n, -3);
    EXPECT_EQ(d, 4);
    n = 99;
    EXPECT_TRUE(is(r, -3, 4));  // a returned value is a copy
    // The two-argument accessors store one part, renormalise the pair and return the part's
    // previous value. In the first row 1/4 receives the numerator 2, becomes 2/4 and is stored as
    // 1/2, while 1 comes back. In -3/4 with the denominator -6 both signs cancel and -3/-6 ends as
    // 1/2, with 4 returned.
    struct { int n, d, value; bool numerator; int en, ed, prev; } rows[] = {
        {1, 4, 2, true, 1, 2, 1}, {1, 6, -4, true, -2, 3, 1}, {3, 4, 0, true, 0, 1, 3}, {1, 2, 1, true, 1, 2, 1},
        {2, 3, 4, false, 1, 2, 3}, {3, 4, -6, false, -1, 2, 4}, {-3, 4, -6, false, 1, 2, 4}, {0, 1, 5, false, 0, 1, 1},
    };
    for (auto & row : rows) {
        Q x(row.n, row.d);
        int prev = row.numerator ? qel::numerator(x, row.value) : qel::denominator(x, row.value);
        EXPECT_EQ(prev, row.prev) << row.n << "/" << row.d << " with " << row.value;
        EXPECT_TRUE(is(x, row.en, row.ed)) << row.n << "/" << row.d << " with " << row.value;
    }
    // Assigning a rational to a tuple copies numerator and denominator into its two elements. The
    // starting 7s differ from both expected values, so an element left unwritten would be noticed.
    qel::tuple2<int> t{7, 7};
    qel::tuple2<int> got = qel::_operator_assign(t, Q(-3, 4));
    EXPECT_EQ(t, (qel::tuple2<int>{-3, 4}));
    EXPECT_EQ(got, t);
}

TEST(RationalInt, Comparisons) {
    // Comparisons cross-multiply, which is valid only because stored denominators are positive.
    // Q(1, -2) is held as -1/2, so against 1/3 the products are -3 and 2 and the answer is less;
    // with the sign still on the denominator they would be 3 and -2, and the order would flip.
    struct { Q l, r; int eq, ne, lt, le, gt, ge; } rows[] = {
        {Q(1, 2), Q(2, 4), 1, 0, 0, 1, 0, 1},
        {Q(1, -2), Q(1, 3), 0, 1, 1, 1, 0, 0},
        {Q(1, 3), Q(1, -2), 0, 1, 0, 0, 1, 1},
        {Q(1, 3), Q(1, 2), 0, 1, 1, 1, 0, 0},
        {Q(-3, 4), Q(-3, 4), 1, 0, 0, 1, 0, 1},
    };
    for (auto & r : rows) {
        EXPECT_EQ(qel::_operator_equal(r.l, r.r), r.eq);
        EXPECT_EQ(qel::_operator_notequal(r.l, r.r), r.ne);
        EXPECT_EQ(qel::_operator_less(r.l, r.r), r.lt);
        EXPECT_EQ(qel::_operator_lessequal(r.l, r.r), r.le);
        EXPECT_EQ(qel::_operator_greater(r.l, r.r), r.gt);
        EXPECT_EQ(qel::_operator_greaterequal(r.l, r.r), r.ge);
        EXPECT_EQ(r.l < r.r, r.lt == 1);
        EXPECT_EQ(r.l >= r.r, r.ge == 1);
    }
    EXPECT_EQ(qel::_operator_notequal(Q(0), qel::literal_zero_t{}), 0);
    EXPECT_EQ(qel::_operator_notequal(Q(0, 5), qel::literal_zero_t{}), 0);
    EXPECT_EQ(qel::_operator_notequal(Q(-3, 4), qel::literal_zero_t{}), 1);
    EXPECT_FALSE(!Q(-3, 4));  // the built-in ! through != 0
    EXPECT_TRUE(is(-Q(3, 4), -3, 4));
    EXPECT_TRUE(is(-Q(-3, 4), 3, 4));
    EXPECT_TRUE(is(-Q(0), 0, 1));
    EXPECT_TRUE(is(+Q(6, -8), -3, 4));
}

TEST(RationalInt, Arithmetic) {
    // The rows cover equal denominators, where only the numerators are combined (1/4 + 1/4 is 2/4,
    // then 1/2), and different ones, where products are formed: 1/6 + 1/10 is (10 + 6)/60, and
    // dividing by 4 gives 4/15. Results that cancel to zero must come out as 0/1, whatever the
    // denominators were.
    struct { Q l; char op; Q r; int en, ed; } rows[] = {
        {Q(1, 4), '+', Q(1, 4), 1, 2}, {Q(-3, 8), '+', Q(5, 8), 1, 4}, {Q(3, 8), '-', Q(5, 8), -1, 4},
        {Q(1, 2), '-', Q(1, 2), 0, 1}, {Q(-1, 2), '+', Q(1, 2), 0, 1}, {Q(2), '+', Q(3), 5, 1},
        {Q(1, 2), '+', Q(1, 3), 5, 6}, {Q(1, 6), '+', Q(1, 3), 1, 2}, {Q(1, 6), '+', Q(1, 10), 4, 15},
        {Q(1, 3), '-', Q(1, 2), -1, 6},
        {Q(1, 2), '*', Q(2, 3), 1, 3}, {Q(-1, 2), '*', Q(2, 3), -1, 3}, {Q(3, 4), '*', Q(4, 3), 1, 1},
        {Q(-5, 7), '*', Q(0), 0, 1},
        {Q(1, 2), '/', Q(3, 4), 2, 3}, {Q(1, 2), '/', Q(-3, 4), -2, 3}, {Q(-1, 2), '/', Q(-3, 4), 2, 3},
        {Q(0), '/', Q(-3, 4), 0, 1}, {Q(5), '/', Q(5), 1, 1}, {Q(1, 3), '/', Q(1, 3), 1, 1},
    };
    for (auto & r : rows) {
        // The compound form works on its own copy of the left operand, so the row stays intact and
        // both forms are held to the same expected pair.
        Q got, compound = r.l;
        switch (r.op) {
        case '+': got = r.l + r.r, compound += r.r; break;
        case '-': got = r.l - r.r, compound -= r.r; break;
        case '*': got = r.l * r.r, compound *= r.r; break;
        default: got = r.l / r.r, compound /= r.r; break;
        }
        EXPECT_TRUE(is(got, r.en, r.ed)) << r.op;
        EXPECT_TRUE(is(compound, r.en, r.ed)) << r.op << "=";
    }
    Q divisor(-3, 4);
    Q q = Q(1, 2) / divisor;
    EXPECT_TRUE(is(divisor, -3, 4));  // the divisor's sign moved in a copy only
    Q x(1, 2);
    Q ret = qel::_operator_addassign(x, Q(1, 3));
    EXPECT_TRUE(is(ret, 5, 6));
    ret.numerator = 1;
    EXPECT_TRUE(is(x, 5, 6));  // the result is a copy
    // Here the target is also the right operand. Writing the numerator back before the operand has
    // been read completely would spoil the result: x += x must give 2/3 from 1/3, x -= x must give
    // 0/1, and x *= x must give 4/9 from 2/3.
    x = Q(1, 3);
    x += x;
    EXPECT_TRUE(is(x, 2, 3));
    x -= x;
    EXPECT_TRUE(is(x, 0, 1));
    x = Q(2, 3);
    x *= x;
    EXPECT_TRUE(is(x, 4, 9));
    (void)q;
}

TEST(RationalInt, StepsByOne) {
    struct { Q x; bool up; int en, ed; } rows[] = {
        {Q(3), true, 4, 1}, {Q(1, 2), true, 3, 2}, {Q(-1, 2), true, 1, 2}, {Q(1, 2), false, -1, 2}, {Q(0), false, -1, 1},
    };
    for (auto & r : rows) {
        Q x = r.x;
        Q got = r.up ? qel::_operator_addassign(x, qel::literal_one_t{}) : qel::_operator_subassign(x, qel::literal_one_t{});
        EXPECT_TRUE(is(x, r.en, r.ed));
        EXPECT_TRUE(is(got, r.en, r.ed));
    }
    // The value starts at 1/2. x++ yields 1/2 and leaves 3/2, ++x yields 5/2, --x yields 3/2, and
    // x-- yields 3/2 while leaving 1/2, so the postfix forms return the old value and the prefix
    // forms the new one.
    Q x(1, 2);
    EXPECT_TRUE(is(x++, 1, 2));
    EXPECT_TRUE(is(++x, 5, 2));
    EXPECT_TRUE(is(--x, 3, 2));
    EXPECT_TRUE(is(x--, 3, 2));
    EXPECT_TRUE(is(x, 1, 2));
}

TEST(RationalLong, Powers) {
    const long lo = std::numeric_limits<long>::min();
    // A negative exponent exchanges the two parts and raises them to its magnitude, after which
    // the sign has to return to the numerator: (-2/3) to the -3 is 27/-8, stored as -27/8. Zero to
    // the power 0 is 1/1. The exponent lo has no positive counterpart in long, so it is tried with
    // base 1, where the result is 1 regardless.
    struct { L x; long y; long en, ed; } rows[] = {
        {L(2, 3), 2, 4, 9}, {L(2, 3), -2, 9, 4}, {L(-2, 3), 3, -8, 27}, {L(-2, 3), -3, -27, 8}, {L(-2, 3), -2, 9, 4},
        {L(-2, 3), 0, 1, 1}, {L(0), 0, 1, 1}, {L(-3, 4), 1, -3, 4}, {L(-3, 4), -1, -4, 3}, {L(5), -1, 1, 5},
        {L(0), 5, 0, 1}, {L(1), lo, 1, 1},
        // the width rule of long's power: 2 \ 63 is the most negative long, 2 \ 64 is 0
        {L(2), 63, lo, 1}, {L(2), 64, 0, 1}, {L(3), 64, 0, 1}, {L(-1), 64, 0, 1}, {L(1, 2), -64, 0, 1},
        {L(1), 1000, 1, 1},
    };
    for (auto & r : rows) {
        EXPECT_TRUE(is(qel::_operator_exponential(r.x, r.y), r.en, r.ed)) << r.x.numerator << "/" << r.x.denominator
                                                                           << " \\ " << r.y;
    }
    L x(-2, 3);
    L got = qel::_operator_expassign(x, -3);
    EXPECT_TRUE(is(x, -27l, 8l));
    EXPECT_TRUE(is(got, -27l, 8l));
}

// int's power has a 32-bit exponent: a larger one behaves as one at or beyond the width does.
TEST(RationalInt, PowersBeyondTheExponentsWidth) {
    // The exponents above 32 bits are chosen so that cutting them to their low 32 bits would give
    // a visibly different answer: 1l << 32 would become 0 and yield 1/1, and (1l << 32) + 1 would
    // become 1 and yield -1/1. The expected 0/1 shows that neither happens, while base 1 stays 1/1
    // at every exponent here.
    EXPECT_TRUE(is(qel::_operator_exponential(Q(2), 31), std::numeric_limits<int>::min(), 1));
    EXPECT_TRUE(is(qel::_operator_exponential(Q(2), 32), 0, 1));
    EXPECT_TRUE(is(qel::_operator_exponential(Q(2), 1l << 32), 0, 1));
    EXPECT_TRUE(is(qel::_operator_exponential(Q(1, 3), -(1l << 32)), 0, 1));
    EXPECT_TRUE(is(qel::_operator_exponential(Q(-1), (1l << 32) + 1), 0, 1));
    EXPECT_TRUE(is(qel::_operator_exponential(Q(1), 1l << 40), 1, 1));
    EXPECT_TRUE(is(qel::_operator_exponential(rational<unsigned>(3u, 2u), 2), 9u, 4u));
}

TEST(RationalLong, Widen) {
    // EXPECT_EQ compares doubles exactly, so widening must give the correctly rounded quotient,
    // not merely a close value. One third has no exact double, which makes the first line the
    // strictest of the four.
    EXPECT_EQ(qel::widen(L(1, 3)), 1.0 / 3.0);
    EXPECT_EQ(qel::widen(L(-3, 4)), -0.75);
    EXPECT_EQ(qel::widen(L(0)), 0.0);
    EXPECT_EQ(qel::widen(L(7)), 7.0);
}

TEST(RationalLong, Narrow) {
    const double pi = 3.141592653589793;
    // md bounds the denominator, and the result is the last continued-fraction convergent within
    // it. For pi these are 3/1, 22/7, 333/106 and 355/113, so 112 selects 333/106 and 113 selects
    // 355/113. It need not be the nearest fraction: 0.75 within 3 gives 1/1 although 2/3 is
    // closer. Bounds of 0 or below act like 1. For 3 + 2^-32 the next coefficient, about
    // 4294967296, ends the expansion at 3/1 even though that denominator is within the bound.
    struct { double f; long md, en, ed; } rows[] = {
        {2.5, 1, 2, 1}, {2.5, 0, 2, 1}, {-2.5, 1, -2, 1}, {2.5, -7, 2, 1}, {0.0, 5, 0, 1}, {7.0, 100, 7, 1},
        {0.5, 10, 1, 2}, {0.1, 10, 1, 10}, {pi, 100, 22, 7}, {pi, 112, 333, 106}, {pi, 113, 355, 113},
        {pi, 1000, 355, 113}, {0.75, 3, 1, 1}, {0.75, 4, 3, 4}, {1.0 / 3, 2, 0, 1}, {1.0 / 3, 3, 1, 3},
        {2.0 / 3, 2, 1, 1}, {3 + ldexp(1, -32), 1000000000000, 3, 1},
        // a negative value through its magnitude
        {-pi, 100, -22, 7}, {-0.5, 10, -1, 2}, {-1.03125, 10, -1, 1}, {-1.03125, 32, -33, 32}, {-0.75, 4, -3, 4},
        {-0.0, 10, 0, 1}, {-7.0, 100, -7, 1},
        {9007199254740991.0, 10, 9007199254740991, 1},
    };
    for (auto & r : rows) EXPECT_TRUE(is(qel::narrow(r.f, r.md), r.en, r.ed)) << r.f << " within " << r.md;
    EXPECT_TRUE(is(qel::narrow(pi, 100), 22, 7));  // int element type
    EXPECT_TRUE(is(qel::narrow(0.75, 4u), 3u, 4u));
    // The remainders of a double's expansion can cycle for ever: with the largest bound the loop
    // ends at the last convergent whose parts fit the type, never on a wrapped denominator.
    const double sqrt2 = 1.4142135623730951;
    // Both values are above 1, so the numerator of a convergent outgrows its denominator and
    // reaches the type's limit first. A check on the denominator alone would therefore not be
    // enough to stop the loop before a wrapped result.
    EXPECT_TRUE(is(qel::narrow(pi, std::numeric_limits<long>::max()), 8566508067901016491l, 2726804208086097199l));
    EXPECT_TRUE(is(qel::narrow(sqrt2, std::numeric_limits<long>::max()), 6747112569744921501l, 4770929051495626238l));
    EXPECT_TRUE(is(qel::narrow(pi, std::numeric_limits<int>::max()), 817696623, 260280919));
    EXPECT_TRUE(is(qel::narrow(sqrt2, std::numeric_limits<int>::max()), 759029082, 536714611));
    EXPECT_TRUE(is(qel::narrow(sqrt2, std::numeric_limits<unsigned>::max()), 3245180581u, 2294689195u));
    // a type narrower than the coefficients' bound: a coefficient it cannot hold ends the expansion
    EXPECT_TRUE(is(qel::narrow(1e-5, short(100)), short(0), short(1)));
    // The fraction 0.00001 has a reciprocal of about 100000, beyond short's 32767, so the
    // expansion stops at 3/1. In the next line the coefficients are 0, 1 and 1, giving 0/1, 1/1
    // and 1/2, and then about 2500000, which signed char cannot hold, so 1/2 is the answer.
    EXPECT_TRUE(is(qel::narrow(3.00001, short(30000)), short(3), short(1)));
    EXPECT_TRUE(is(qel::narrow(0.5 + 1e-7, (signed char)100), (signed char)1, (signed char)2));
    // an unsigned element type holds no sign, but a negative value that comes out as 0 needs none
    EXPECT_TRUE(is(qel::narrow(-0.5, 1u), 0u, 1u));
    // With the bound 0 treated as 1, the first convergent of 0.25 is 0/1 and the next, 1/4, is out
    // of reach. No sign is left to store, so the unsigned element type can represent the result.
    EXPECT_TRUE(is(qel::narrow(-0.25, 0ul), 0ul, 1ul));
    EXPECT_TRUE(is(qel::narrow(-1e-12, 10u), 0u, 1u));
}

// ---- stream output ---------------------------------------------------------------------------------

// What the statements write on a stream over a memory buffer (the stream closes it when it goes).
std::string written(void (*statements)(qel::ofstream &)) {
    char * buf = nullptr;
    size_t len = 0;
    FILE * file = open_memstream(&buf, &len);
    if (file == nullptr) return "(no memory stream)";
    {
        // The inner block ends the stream's life before the buffer is read. Memory from
        // open_memstream has a settled pointer and length only after a flush or close, so building
        // the string while the stream was still open could miss output or use a stale pointer. The
        // buffer then belongs to this function, which frees it once the text is copied.
        qel::ofstream os(file);
        statements(os);
    }
    std::string text(buf, len);
    free(buf);
    return text;
}

TEST(RationalOutput, Texts) {
    // The statement form ends the line, while the plain form leaves it open for the next item,
    // with the separator appearing between items only. A rational counts as one item: nothing
    // separates its parts from the slash. Lambdas without captures are needed because the table
    // stores plain function pointers.
    struct { const char * name; void (*statements)(qel::ofstream &); const char * expected; } rows[] = {
        {"negative", [](qel::ofstream & os) { qel::_operator_bitor_stmt(os, Q(-3, 4)); }, "-3/4\n"},
        {"whole", [](qel::ofstream & os) { qel::_operator_bitor_stmt(os, Q(5)); }, "5/1\n"},
        {"zero", [](qel::ofstream & os) { qel::_operator_bitor_stmt(os, Q(0)); }, "0/1\n"},
        {"between ints", [](qel::ofstream & os) { qel::_operator_bitor(qel::_operator_bitor(os, 7), Q(3, 4)); qel::_operator_bitor_stmt(os, 8); },
         "7 3/4 8\n"},
        {"twice", [](qel::ofstream & os) { qel::_operator_bitor(os, Q(1, 2)); qel::_operator_bitor_stmt(os, Q(1, 2)); },
         "1/2 1/2\n"},
        {"long", [](qel::ofstream & os) { qel::_operator_bitor_stmt(os, L(-9223372036854775807l, 2)); },
         "-9223372036854775807/2\n"},
        // C++ statements end like the statement form of their last item
        {"statement", [](qel::ofstream & os) { os | Q(-3, 4); }, "-3/4\n"},
        {"statement between ints", [](qel::ofstream & os) { os | 7 | Q(3, 4) | 8; }, "7 3/4 8\n"},
        {"statement twice", [](qel::ofstream & os) { os | Q(1, 2) | Q(1, 2); }, "1/2 1/2\n"},
        {"after a text", [](qel::ofstream & os) { os | "x =" | Q(6, 8) | qel::nonl; }, "x =3/4"},
        {"separators off", [](qel::ofstream & os) { os | Q(1, 2) | qel::sepOff | Q(1, 3); }, "1/21/3\n"},
    };
    for (auto & r : rows) EXPECT_EQ(written(r.statements), r.expected) << r.name;
}

// ---- stream input ----------------------------------------------------------------------------------

// Reads r from the text on a file stream over a memory buffer; returns the raised exception's
// name ("" for none), with handlers that resume or a clause that catches.
std::string read(const char * text, Q & r, bool resume, qel::ifstream ** returned = nullptr) {
    std::string raised;
    // The stream reads straight from this string's bytes, so the string is declared before the
    // stream and is therefore destroyed after it.
    std::string copy = text;
    // POSIX allows fmemopen to fail for a size of zero. The rows with an empty text depend on a C
    // library that accepts it; elsewhere they would report the fallback text below instead of an
    // exception name.
    FILE * f = fmemopen(copy.data(), copy.size(), "r");
    if (f == nullptr) return "(no memory stream)";
    qel::ifstream is(f);
    auto body = [&] {
        // The caller's pointer is set only when the read expression completes. If an exception is
        // caught by a terminating clause, control leaves here before that and the pointer keeps
        // the null it started with. Callers use it only to test for null.
        qel::ifstream & after = is | r;
        if (returned) *returned = &after == &is ? &is : nullptr;
    };
    // Resumption handlers can run more than once in a single read, so they append a name and a
    // blank each time; the last blank is removed afterwards. A terminating clause runs at most
    // once and simply assigns.
    if (resume)
        qel::try_(body, qel::catchResume<qel::missing_data>([&](qel::missing_data &) { raised += "missing_data "; }),
                  qel::catchResume<qel::end_of_file>([&](qel::end_of_file &) { raised += "end_of_file "; }));
    else
        qel::try_(body, qel::catch_<qel::missing_data>([&](qel::missing_data &) { raised = "missing_data"; }),
                  qel::catch_<qel::end_of_file>([&](qel::end_of_file &) { raised = "end_of_file"; }));
    if (!raised.empty() && raised.back() == ' ') raised.pop_back();
    return raised;
}

TEST(RationalInput, Normalises) {
    struct { const char * text; int n, d; } rows[] = {
        {"6 -4", -3, 2}, {"-6 4", -3, 2}, {"0 5", 0, 1}, {"4 2", 2, 1}, {" 3\n 7 ", 3, 7}, {"-9 -12", 3, 4},
    };
    for (auto & row : rows) {
        // The starting value 5/7 differs from every expected pair, so a part the reader failed to
        // store would be seen.
        Q r(5, 7);
        qel::ifstream * returned = nullptr;
        EXPECT_EQ(read(row.text, r, false, &returned), "") << row.text;
        EXPECT_TRUE(r.numerator == row.n && r.denominator == row.d) << row.text << ": " << r.numerator << "/" << r.denominator;
        EXPECT_NE(returned, nullptr) << row.text;  // the stream it was given
    }
}

TEST(RationalInput, ReadersExceptions) {
    // "3/4": 3 is read, then the reader stops at "/"
    struct { const char * text; bool resume; const char * raised; int n, d; } rows[] = {
        // resumed: the denominator keeps its value and the pair is normalised
        {"3/4", true, "missing_data", 3, 7},
        {"6", true, "end_of_file", 6, 7},
        {"", true, "end_of_file end_of_file", 5, 7},
        // caught: the read ends at once, the numerator read stays beside the old denominator
        {"14/4", false, "missing_data", 14, 7},
        {"", false, "end_of_file", 5, 7},
    };
    for (auto & row : rows) {
        Q r(5, 7);
        qel::ifstream * returned = nullptr;
        EXPECT_EQ(read(row.text, r, row.resume, &returned), row.raised) << row.text;
        EXPECT_TRUE(r.numerator == row.n && r.denominator == row.d) << row.text << ": " << r.numerator << "/" << r.denominator;
        if (row.resume) {
            EXPECT_NE(returned, nullptr) << row.text;
        }
    }
}

// The table forms, which the typed forms call for the library's element types: they take the
// stream type's full table.
TEST(RationalStreams, TableForms) {
    EXPECT_EQ(written([](qel::ofstream & os) {
        const qel::ostream_data * t = qel::stream_tables<qel::ofstream>::ostream_table;
        // In the table form the stream travels as an untyped pointer beside its function table,
        // and the call returns that pointer so that calls can be nested. ~0ull is odd, so over 2
        // it does not reduce, and its full width must be printed.
        void * after = qel::_operator_bitor(t, &os, rational<unsigned long long>(~0ull, 2));
        EXPECT_EQ(after, &os);
        qel::_operator_bitor_stmt(t, qel::_operator_bitor(t, after, L(-6, 4)), Q(1, 3));
    }), "18446744073709551615/2 -3/2 1/3\n");
    std::string text = "6 -4 9 12";
    FILE * f = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(f, nullptr);
    qel::ifstream in(f);
    const qel::istream_data * t = qel::stream_tables<qel::ifstream>::istream_table;
    rational<long long> a;
    rational<unsigned> b;
    // The inner call is an argument of the outer one, so it finishes first: a takes 6 and -4, then
    // b takes 9 and 12. The two targets have different element types but share the stream and its
    // table.
    EXPECT_EQ(qel::_operator_bitor(t, qel::_operator_bitor(t, &in, a), b), &in);
    EXPECT_TRUE(is(a, -3ll, 2ll));
    EXPECT_TRUE(is(b, 3u, 4u));
}

// ---- an element type with C++'s operators alone ------------------------------------------------------

namespace cxx {
// A long whose comparisons answer 7 for true, through C++'s operators only.
struct Num {
    long v = 0;
    Num() = default;
    Num(long n) : v(n) {}
    Num(qel::literal_zero_t) {}
    Num(qel::literal_one_t) : v(1) {}
};
// Each operator list is expanded with its own CXX_DEFINE, which is undefined afterwards so that
// the next group can reuse the name. The compound list has no *=, so generic code over this type
// has to multiply with the binary operator.
#define CXX_ARITHMETIC(X) X(*) X(/) X(%) X(+) X(-)
#define CXX_DEFINE(op) Num operator op(const Num & a, const Num & b) { return a.v op b.v; }
CXX_ARITHMETIC(CXX_DEFINE)
#undef CXX_DEFINE
#define CXX_COMPOUND(X) X(/=) X(+=) X(-=)
#define CXX_DEFINE(op) Num & operator op(Num & a, const Num & b) { return a.v op b.v, a; }
CXX_COMPOUND(CXX_DEFINE)
#undef CXX_DEFINE
#define CXX_COMPARE(X) X(==) X(!=) X(<) X(<=) X(>) X(>=)
#define CXX_DEFINE(op) \
    int operator op(const Num & a, const Num & b) { return a.v op b.v ? 7 : 0; }
CXX_COMPARE(CXX_DEFINE)
#undef CXX_DEFINE
Num operator+(const Num & a) { return a; }
Num operator-(const Num & a) { return -a.v; }
bool operator!(const Num & a) { return a.v == 0; }
Num abs(const Num & a) { return a.v < 0 ? -a.v : a.v; }
} // namespace cxx

// The direct comparisons pass T's answer through, as they do for the language's functions; the
// generic power multiplies with T's *.
TEST(RationalCxxElement, ComparisonsAndPower) {
    using C = rational<cxx::Num>;
    static_assert(qel::rational_power<cxx::Num>);
    // For a < b the cross products are 2 and 3, so T's < is true and its 7 comes straight back.
    // The >, >= and != forms are negations of another comparison, which is why they yield exactly
    // 1.
    C a(1, 3), b(1, 2);
    EXPECT_EQ(qel::_operator_less(a, b), 7);
    EXPECT_EQ(qel::_operator_lessequal(a, a), 7);
    EXPECT_EQ(qel::_operator_equal(a, C(2, 6)), 7);
    EXPECT_EQ(qel::_operator_less(b, a), 0);
    EXPECT_EQ(qel::_operator_greaterequal(a, a), 1);
    EXPECT_EQ(qel::_operator_greater(b, a), 1);
    EXPECT_EQ(qel::_operator_notequal(a, b), 1);
    EXPECT_EQ(qel::_operator_notequal(a, qel::literal_zero_t{}), 1);
    C p = qel::_operator_exponential(C(-2, 3), -3l);
    EXPECT_TRUE(p.numerator.v == -27 && p.denominator.v == 8) << p.numerator.v << "/" << p.denominator.v;
}

// A C++ comparison's answer as generic code takes it: an integral one unchanged while int holds
// it, a bool (or a wider answer that int cannot hold) 1 or 0.
template <class Answer, Answer yes> struct Answers {
    int v;
    friend Answer operator<(Answers a, Answers b) { return a.v < b.v ? yes : Answer(0); }
};
TEST(ElementOperators, ComparisonAnswers) {
    // The wide cases guard against plain conversion to int: 1l << 32 has only zeros in its low 32
    // bits, so a true answer would turn into 0, false. It must become 1 instead. 200 and -1 both
    // fit int and pass through unchanged.
    EXPECT_EQ(qel::ops$::less(Answers<int, 7>{1}, Answers<int, 7>{2}), 7);
    EXPECT_EQ(qel::ops$::less(Answers<int, -1>{1}, Answers<int, -1>{2}), -1);
    EXPECT_EQ(qel::ops$::less(Answers<unsigned char, 200>{1}, Answers<unsigned char, 200>{2}), 200);
    EXPECT_EQ(qel::ops$::less(Answers<long, 1l << 32>{1}, Answers<long, 1l << 32>{2}), 1);
    EXPECT_EQ(qel::ops$::less(Answers<unsigned long, ~0ul>{1}, Answers<unsigned long, ~0ul>{2}), 1);
    EXPECT_EQ(qel::ops$::less(Answers<long, 1l << 32>{2}, Answers<long, 1l << 32>{1}), 0);
    EXPECT_EQ(qel::ops$::less(Answers<bool, true>{1}, Answers<bool, true>{2}), 1);
    EXPECT_EQ(qel::ops$::less(7, 9), 1);
}

// ---- an instrumented element type -------------------------------------------------------------------

namespace inst {

struct Log {
    std::vector<std::string> calls;
    long live = 0, made = 0;
    long throw_at = 0;   // the operation (counted from 1) that raises; 0: none
    long ops = 0;
    int truth = 1;       // what a comparison answers for true
} log;

struct Raised : std::runtime_error {
    Raised() : std::runtime_error("raised") {}
};

// The name is recorded before the check, so a raising operation still appears in calls. ops is
// incremented first and is therefore at least 1 when compared, which is why a throw_at of 0 never
// fires.
void step(const char * name) {
    log.calls.push_back(name);
    if (++log.ops == log.throw_at) throw Raised();
}

// A long that counts its lives and whose every operation is logged.
struct Num {
    long v;
    Num() : v(0) { born(); }
    Num(long n) : v(n) { born(); }
    // step must come before born. If it raises, the constructor has not completed and the
    // destructor will not run, so a life already counted would never be taken off and live would
    // stay one too high. The same holds for the constructor below.
    Num(qel::literal_zero_t) : v(0) { step("0"), born(); }
    Num(qel::literal_one_t) : v(1) { step("1"), born(); }
    // Copies count as lives but are not logged as steps. The expected call lists therefore hold
    // arithmetic, comparisons, conversions and literal constructions only, and do not depend on
    // how many copies are passed around.
    Num(const Num & o) : v(o.v) { born(); }
    Num & operator=(const Num & o) = default;
    ~Num() { log.live--; }
    static void born() { log.live++, log.made++; }
};

// Templates in qel.hh are defined before these functions, so they find them by argument-dependent
// lookup at instantiation; the functions have to stay in Num's own namespace. Each one calls step
// before computing, so a raise happens before a result exists or, in the compound group, before
// the target changes.
#define INST_BINARY(X) \
    X(_operator_multiply, "*", a.v * b.v) X(_operator_divide, "/", a.v / b.v) X(_operator_modulus, "%", a.v % b.v) \
    X(_operator_add, "+", a.v + b.v) X(_operator_subtract, "-", a.v - b.v)
#define INST_DEFINE(name, text, expr) \
    Num name(Num a, Num b) { \
        step(text); \
        return Num(expr); \
    }
INST_BINARY(INST_DEFINE)
#undef INST_DEFINE

#define INST_COMPARE(X) \
    X(_operator_less, "<", <) X(_operator_lessequal, "<=", <=) X(_operator_greater, ">", >) \
    X(_operator_greaterequal, ">=", >=) X(_operator_equal, "==", ==) X(_operator_notequal, "!=", !=)
#define INST_DEFINE(name, text, op) \
    int name(Num a, Num b) { \
        step(text); \
        return a.v op b.v ? log.truth : 0; \
    }
INST_COMPARE(INST_DEFINE)
#undef INST_DEFINE

#define INST_COMPOUND(X) X(_operator_divassign, "/=", /=) X(_operator_addassign, "+=", +=) X(_operator_subassign, "-=", -=)
#define INST_DEFINE(name, text, op) \
    Num name(Num & a, Num b) { \
        step(text); \
        a.v op b.v; \
        return a; \
    }
INST_COMPOUND(INST_DEFINE)
#undef INST_DEFINE

Num _operator_unaryplus(Num a) { return step("u+"), a; }
Num _operator_unaryminus(Num a) { return step("u-"), Num(-a.v); }
Num abs(Num a) { return step("abs"), Num(a.v < 0 ? -a.v : a.v); }
int _operator_lognot(Num a) { return step("!"), a.v == 0; }
double convert(Num a) { return step("double"), double(a.v); }
qel::ifstream & _operator_bitor(qel::ifstream & is, Num & n) { return step("read"), is | n.v; }

} // namespace inst
using inst::Num;

} // namespace

// A specialisation of a qel template must be declared in qel or a namespace enclosing it, so the
// unnamed namespace is closed around it and reopened below. It also has to precede the first use
// of the conversion to Num. The cast drops any fraction towards zero.
template <> Num qel::convert<Num>(double f) {
    inst::step("from double");
    return Num(long(f));
}

namespace {

using R = rational<Num>;
static_assert(qel::rational_element<Num> && qel::rational_power<Num> && qel::rational_convertible<Num>);

R make(long n, long d) { return R(Num(n), Num(d)); }

struct Instrumented : testing::Test {
    // calls resets the whole log, including live, even if the test already holds values. The check
    // for 0 afterwards thus measures the balance of f alone: whatever f creates must be gone when
    // it returns. It also resets truth, ops and throw_at, so settings made earlier do not survive
    // it.
    void SetUp() override { inst::log = {}; }
    // The calls that f makes, from a fresh log.
    template <typename F> std::vector<std::string> calls(F f) {
        inst::log = {};
        f();
        EXPECT_EQ(inst::log.live, 0);
        return inst::log.calls;
    }
};
using Calls = std::vector<std::string>;

TEST_F(Instrumented, Normalisation) {
    // The list reads in order as the zero test of the denominator, the sign test, the negation of
    // both parts, then Euclid's loop: 6 % 4 is 2, not zero, and 4 % 2 is 0, so the divisor is 2.
    // The two final divisions give -3 and 2. Only "0" constructions from the literal are logged;
    // make builds its operands from long, silently.
    EXPECT_EQ(calls([] { make(6, -4); }), (Calls{"0", "==", "0", "<", "u-", "u-", "abs", "%", "0", "==", "%", "0", "==", "/", "/"}));
    // every constructor runs the whole normalisation
    EXPECT_EQ(calls([] { R r; }), (Calls{"0", "1", "0", "==", "0", "<", "abs", "%", "0", "==", "/", "/"}));
    EXPECT_EQ(calls([] { R r(qel::literal_one_t{}); }), (Calls{"1", "1", "0", "==", "0", "<", "abs", "%", "0", "==", "/", "/"}));
}

// Copies and assignments of the record are member-wise: no arithmetic, no comparison.
TEST_F(Instrumented, CopyAndAssignmentNeverRenormalise) {
    // The operands are built outside the measured function because their constructors do log
    // steps. Inside it, _destructor has to balance the value built in the raw storage, or the live
    // count checked by calls would be off.
    R a = make(2, 3), b = make(1, 5);
    EXPECT_EQ(calls([&] {
                  R c = a;
                  c = b;
                  alignas(R) unsigned char raw[sizeof(R)];
                  R & d = *reinterpret_cast<R *>(raw);
                  qel::_constructor(d, a);
                  R e = qel::_operator_assign(d, b);
                  EXPECT_TRUE(c.numerator.v == 1 && c.denominator.v == 5 && e.numerator.v == 1 && e.denominator.v == 5);
                  qel::_destructor(d);
              }),
              Calls{});
}

// Seven element operations are required but applied by no rational operation: > and >= come from
// T's <= and <, != from T's ==, and no step uses T's !, +=, -= or unary +.
TEST_F(Instrumented, NeverAppliesTheUnusedOperations) {
    std::string text = "6 -4";
    struct { const char * name; void (*run)(R &, R &); } ops[] = {
        {"==", [](R & a, R & b) { (void)(a == b); }}, {"!=", [](R & a, R & b) { (void)(a != b); }},
        {"<", [](R & a, R & b) { (void)(a < b); }}, {"<=", [](R & a, R & b) { (void)(a <= b); }},
        {">", [](R & a, R & b) { (void)(a > b); }}, {">=", [](R & a, R & b) { (void)(a >= b); }},
        {"!= 0", [](R & a, R &) { (void)(a != qel::literal_zero_t{}); }},
        {"unary", [](R & a, R &) { (void)+a, (void)-a; }},
        {"+ -", [](R & a, R & b) { (void)(a + b), (void)(a - b), (void)(a + a); }},
        {"* /", [](R & a, R & b) { (void)(a * b), (void)(a / b), (void)(b / a); }},
        {"compound", [](R & a, R & b) { a += b, a -= b, a *= b, a /= b; }},
        {"steps", [](R & a, R &) { a++, ++a, a--, --a; }},
        {"setters", [](R & a, R &) { qel::numerator(a, Num(-4)); qel::denominator(a, Num(-6)); }},
        {"powers", [](R & a, R &) { qel::_operator_exponential(a, 3); qel::_operator_expassign(a, -2); }},
        {"conversions", [](R & a, R &) {
             qel::widen(a);
             qel::narrow(3.141592653589793, Num(1000));
             qel::narrow(-0.75, Num(4));
             qel::narrow(2.5, Num(1));
         }},
    };
    // These strings must match the names passed to step exactly. The operations above include both
    // branches where a path forks, such as a + b over different denominators and a + a over equal
    // ones.
    const Calls unused = {">", ">=", "!=", "!", "+=", "-=", "u+"};
    for (auto & op : ops) {
        R a = make(-2, 3), b = make(5, -7);
        for (auto & call : calls([&] { op.run(a, b); }))
            EXPECT_EQ(std::count(unused.begin(), unused.end(), call), 0) << op.name << " applies T's " << call;
    }
    FILE * f = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(f, nullptr);
    qel::ifstream is(f);
    R r = make(1, 1);
    for (auto & call : calls([&] { is | r; }))
        EXPECT_EQ(std::count(unused.begin(), unused.end(), call), 0) << "input applies T's " << call;
}

TEST_F(Instrumented, WhichComparisonDecides) {
    R a = make(1, 3), b = make(1, 2);
    // Every comparison of two rationals costs two multiplications and one element comparison.
    // Greater is the negation of lessequal and greaterequal the negation of less, which is why
    // each pair expects the same list.
    auto cross = [](const char * cmp) { return Calls{"*", "*", cmp}; };
    EXPECT_EQ(calls([&] { qel::_operator_equal(a, b); }), cross("=="));
    EXPECT_EQ(calls([&] { qel::_operator_notequal(a, b); }), cross("=="));
    EXPECT_EQ(calls([&] { qel::_operator_less(a, b); }), cross("<"));
    EXPECT_EQ(calls([&] { qel::_operator_greaterequal(a, b); }), cross("<"));
    EXPECT_EQ(calls([&] { qel::_operator_lessequal(a, b); }), cross("<="));
    EXPECT_EQ(calls([&] { qel::_operator_greater(a, b); }), cross("<="));
    // T's answers pass through the direct comparisons; the derived ones give 1 or 0
    inst::log.truth = 7;
    EXPECT_EQ(qel::_operator_less(a, b), 7);
    EXPECT_EQ(qel::_operator_lessequal(a, a), 7);
    EXPECT_EQ(qel::_operator_equal(a, a), 7);
    EXPECT_EQ(qel::_operator_greaterequal(a, a), 1);
    EXPECT_EQ(qel::_operator_notequal(a, b), 1);
    EXPECT_EQ(qel::_operator_greater(b, a), 1);
    EXPECT_EQ(qel::_operator_notequal(a, qel::literal_zero_t{}), 1);
}

TEST_F(Instrumented, SumsFormProductsOnlyOverDifferentDenominators) {
    R a = make(1, 4), b = make(3, 4), c = make(1, 3);
    Calls same = calls([&] { qel::_operator_add(a, b); });
    EXPECT_EQ(same.at(0), "==");
    EXPECT_EQ(same.at(1), "+");
    EXPECT_EQ(std::count(same.begin(), same.end(), "*"), 0);
    Calls diff = calls([&] { qel::_operator_subtract(a, c); });
    // Only the first five calls are compared because the result's normalisation follows them. They
    // are the test for equal denominators, the products 1 * 3 and 1 * 4, their difference -1, and
    // the new denominator 4 * 3.
    EXPECT_EQ(Calls(diff.begin(), diff.begin() + 5), (Calls{"==", "*", "*", "-", "*"}));
    Calls quotient = calls([&] { qel::_operator_divide(a, make(-1, 3)); });
    EXPECT_EQ(std::count(quotient.begin(), quotient.end(), "u-"), 2);  // the divisor's two parts
}

// Input reads into the fields themselves and reduces them in place with T's /=.
TEST_F(Instrumented, InputDividesInPlace) {
    std::string text = "-6 -4";
    FILE * f = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(f, nullptr);
    {
        qel::ifstream is(f);
        R r = make(1, 1);
        // Only the names are cleared here. Resetting the whole log would set live to 0 while r
        // exists, and the count after the block would then end below zero.
        inst::log.calls.clear();
        is | r;
        EXPECT_EQ(r.numerator.v, 3);
        EXPECT_EQ(r.denominator.v, 2);
        EXPECT_EQ(inst::log.calls, (Calls{"read", "read", "0", "==", "0", "<", "u-", "u-", "abs", "%", "0", "==", "%", "0",
                                          "==", "/=", "/="}));
    }
    EXPECT_EQ(inst::log.live, 0);
}

TEST_F(Instrumented, PowersUseTheElementsPower) {
    R a = make(2, 3);
    Calls zero = calls([&] { qel::_operator_exponential(a, 0); });
    // Normalisation multiplies nothing, so the "*" entries counted here and below come from the
    // power alone.
    EXPECT_EQ(std::count(zero.begin(), zero.end(), "*"), 0);
    R r = qel::_operator_exponential(a, -3);
    EXPECT_EQ(r.numerator.v, 27);
    EXPECT_EQ(r.denominator.v, 8);
    Calls three = calls([&] { qel::_operator_exponential(a, 3); });
    EXPECT_EQ(std::count(three.begin(), three.end(), "*"), 6);  // 3 for each part
}

// Every operation, made to raise at each of its element operations in turn, leaves no value
// behind and keeps its operands.
TEST_F(Instrumented, RaisingAtEveryStepLeavesNothingBehind) {
    // Entries that modify a value do so on a local copy c, because the loop below requires a and b
    // to be unchanged after every run.
    struct { const char * name; void (*run)(R &, R &); } ops[] = {
        {"construct", [](R &, R &) { make(-12, 18); }},
        {"default", [](R &, R &) { R r; }},
        {"add", [](R & a, R & b) { qel::_operator_add(a, b); }},
        {"subtract", [](R & a, R & b) { qel::_operator_subtract(a, b); }},
        {"multiply", [](R & a, R & b) { qel::_operator_multiply(a, b); }},
        {"divide", [](R & a, R & b) { qel::_operator_divide(a, b); }},
        {"less", [](R & a, R & b) { qel::_operator_less(a, b); }},
        {"not zero", [](R & a, R &) { qel::_operator_notequal(a, qel::literal_zero_t{}); }},
        {"negate", [](R & a, R &) { qel::_operator_unaryminus(a); }},
        {"power", [](R & a, R &) { qel::_operator_exponential(a, -5); }},
        {"step", [](R & a, R &) { R c = a; qel::_operator_addassign(c, qel::literal_one_t{}); }},
        {"set numerator", [](R & a, R &) { R c = a; qel::numerator(c, Num(4)); }},
        {"set denominator", [](R & a, R &) { R c = a; qel::denominator(c, Num(-4)); }},
        {"destructure", [](R & a, R &) { qel::tuple2<Num> t{Num(0), Num(0)}; qel::_operator_assign(t, a); }},
        {"widen", [](R & a, R &) { qel::widen(a); }},
        {"narrow", [](R &, R &) { qel::narrow(-3.141592653589793, Num(1000)); }},
    };
    for (auto & op : ops) {
        // The failure point moves one operation further each round until a run completes without
        // raising, which shows that every step has been tried. The operands are built with raising
        // disabled, and ops is zeroed afterwards, so at counts from the first step of the tested
        // operation. The limit of 500 stops an operation that would never complete.
        for (long at = 1;; at++) {
            inst::log = {};
            bool raised = false;
            {
                R a = make(-2, 3), b = make(5, -7);
                inst::log.ops = 0;
                inst::log.throw_at = at;
                try {
                    op.run(a, b);
                } catch (inst::Raised &) {
                    raised = true;
                }
                inst::log.throw_at = 0;
                EXPECT_TRUE(a.numerator.v == -2 && a.denominator.v == 3 && b.numerator.v == -5 && b.denominator.v == 7)
                    << op.name << " raising at " << at;
            }
            // This check stands outside the block so that a and b have been destroyed too;
            // anything still counted was left behind by the interrupted operation.
            EXPECT_EQ(inst::log.live, 0) << op.name << " raising at " << at;
            if (!raised) break;
            ASSERT_LT(at, 500) << op.name;
        }
    }
}

TEST_F(Instrumented, CompoundFormsKeepTheTargetWhenRaising) {
    R x = make(1, 2);
    inst::log.ops = 0;
    inst::log.throw_at = 2;
    EXPECT_THROW(qel::_operator_divassign(x, make(3, 4)), inst::Raised);
    inst::log.throw_at = 0;
    EXPECT_EQ(x.numerator.v, 1);
    EXPECT_EQ(x.denominator.v, 2);
}

} // namespace
