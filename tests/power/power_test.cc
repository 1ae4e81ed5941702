// Integer powers against the rule table and a plain repeated product; the generic power's order
// of products, its operation count and its clean-up when a product throws.
#include <gtest/gtest.h>
#include <algorithm>
#include <stdint.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>
#include "qel.hh"

namespace {

template <typename T>
struct IntegerPower : testing::Test {};
using IntegerTypes = testing::Types<int, long, long long, unsigned int, unsigned long, unsigned long long>;
TYPED_TEST_SUITE(IntegerPower, IntegerTypes);

// x^y by y wrapping multiplications, read back in T.
template <typename T>
T repeated_product(T x, std::make_unsigned_t<T> y) {
    using U = std::make_unsigned_t<T>;
    U r = 1;
    for (U i = 0; i < y; i++) r *= U(x);
    return T(r);
}

TYPED_TEST(IntegerPower, EdgeExponents) {
    using T = TypeParam;
    using U = std::make_unsigned_t<T>;
    constexpr U W = std::numeric_limits<U>::digits;
    const T top = T(U(1) << (W - 1));  // 2^(W-1): the most negative value of a signed form
    struct { T x; U y; T expect; } rows[] = {
        {0, 0, 1}, {0, 1, 0}, {0, W - 1, 0}, {0, W, 0}, {0, W + 1, 0},
        {1, 0, 1}, {1, 1, 1}, {1, W - 1, 1}, {1, W, 1}, {1, W + 1, 1}, {1, U(-1), 1},
        {2, 0, 1}, {2, 1, 2}, {2, W - 1, top}, {2, W, 0}, {2, W + 1, 0}, {2, U(-1), 0},
        {T(-1), 0, 1}, {T(-1), 1, T(-1)}, {T(-1), 2, 1}, {T(-1), W - 1, T(-1)}, {T(-1), W, 0}, {T(-1), W + 1, 0},
        {T(-2), 0, 1}, {T(-2), 1, T(-2)}, {T(-2), 3, T(-8)}, {T(-2), W - 1, top}, {T(-2), W, 0}, {T(-2), W + 1, 0},
        // bases past the width shortcut: odd ones too, though their wrapped power is not 0
        {3, W, 0}, {3, W + 1, 0}, {T(-3), U(-1), 0},
        {5, 1, 5}, {T(-3), 3, T(-27)}, {65536, 4, 0},  // the power wraps to 0 below the width
        {std::numeric_limits<T>::max(), 0, 1}, {std::numeric_limits<T>::max(), 1, std::numeric_limits<T>::max()},
    };
    for (auto & r : rows)
        EXPECT_EQ(qel::_operator_exponential(r.x, r.y), r.expect) << "x=" << +r.x << " y=" << +r.y;
}

// Below the width every base gives its wrapped power.
TYPED_TEST(IntegerPower, AgreesWithRepeatedProduct) {
    using T = TypeParam;
    using U = std::make_unsigned_t<T>;
    constexpr U W = std::numeric_limits<U>::digits;
    const T bases[] = {0, 1, 2, 3, 5, 7, 10, 255, 256, 65535, T(-1), T(-2), T(-3), T(-7),
                       T(0x9e3779b97f4a7c15ull), std::numeric_limits<T>::max(), std::numeric_limits<T>::min()};
    for (T x : bases)
        for (U y = 0; y < W; y++)
            ASSERT_EQ(qel::_operator_exponential(x, y), repeated_product(x, y)) << "x=" << +x << " y=" << +y;
}

TYPED_TEST(IntegerPower, CompoundAssignment) {
    TypeParam x = 2;
    EXPECT_EQ(qel::_operator_expassign(x, 3), 8);
    EXPECT_EQ(x, 8);
    x = 7;
    EXPECT_EQ(qel::_operator_expassign(x, 64), 0);  // the width rule, as for x \ y
    EXPECT_EQ(x, 0);
}

TEST(IntegerPower, Values) {
    EXPECT_EQ(qel::_operator_exponential(256, 4u), 0);
    EXPECT_EQ(qel::_operator_exponential(256u, 4u), 0u);
    EXPECT_EQ(qel::_operator_exponential(2, 31u), -2147483648);
    EXPECT_EQ(qel::_operator_exponential(-2, 31u), -2147483648);
    EXPECT_EQ(qel::_operator_exponential(2147483647, 31u), 2147483647);
    EXPECT_EQ(qel::_operator_exponential(2L, 63UL), std::numeric_limits<long>::min());
    EXPECT_EQ(qel::_operator_exponential(3L, 40UL), -6289078614652622815L);
    EXPECT_EQ(qel::_operator_exponential(3UL, 40UL), 12157665459056928801UL);
    EXPECT_EQ(qel::_operator_exponential(3LL, 39ULL), 4052555153018976267LL);
}

// Arguments with the same bits give results with the same bits in both forms of a width.
template <typename S>
void same_bits() {
    using U = std::make_unsigned_t<S>;
    for (S x : {S(-1), S(-2), S(-3), S(3), S(7), std::numeric_limits<S>::min()})
        for (U y : {U(0), U(1), U(2), U(3), U(17), U(std::numeric_limits<U>::digits - 1), U(std::numeric_limits<U>::digits)})
            EXPECT_EQ(U(qel::_operator_exponential(x, y)), qel::_operator_exponential(U(x), y)) << +x << " " << +y;
}
TEST(IntegerPower, SignedAndUnsignedShareBits) {
    same_bits<int>();
    same_bits<long>();
    same_bits<long long>();
}

// ---- the generic form -------------------------------------------------------------------------

namespace power {

// A product written out, to show which operands meet in which order.
struct Log {
    int copies = 0, multiplies = 0, live = 0, throw_at = 0;
    std::vector<std::string> destroyed;
} log;

struct Expr {
    std::string text = "?";
    Expr() { log.live++; }
    explicit Expr(std::string t) : text(std::move(t)) { log.live++; }
    Expr(qel::literal_one_t) : text("1") { log.live++; }
    Expr(const Expr & o) : text(o.text) { log.live++, log.copies++; }
    Expr & operator=(const Expr &) = default;
    ~Expr() { log.live--, log.destroyed.push_back(text); }
};
Expr _operator_multiply(Expr a, Expr b) {
    if (++log.multiplies == log.throw_at) throw std::runtime_error("product refused");
    return Expr("(" + a.text + "*" + b.text + ")");
}

// Wrapping 64-bit numbers with no shortcut of their own.
struct Wrap {
    uint64_t v = 0;
    Wrap() = default;
    explicit Wrap(uint64_t n) : v(n) {}
    Wrap(qel::literal_one_t) : v(1) {}
};
int wrap_products;
Wrap _operator_multiply(Wrap a, Wrap b) { return wrap_products++, Wrap(a.v * b.v); }

// A type with C++'s * alone, as the basic types' kin have.
struct Times {
    uint64_t v = 0;
    Times() = default;
    explicit Times(uint64_t n) : v(n) {}
    Times(qel::literal_one_t) : v(1) {}
};
int times_products;
Times operator*(const Times & a, const Times & b) { return times_products++, Times(a.v * b.v); }

} // namespace power
using power::Expr;
using power::Times;
using power::Wrap;

static_assert(qel::exponentiable<Expr> && qel::exponentiable<Wrap> && qel::exponentiable<Times>);
static_assert(!qel::exponentiable<int>);  // the integer forms alone serve int

// A product that is no OT is no multiplication of OT, whichever operator gives it; the language's
// function, where there is one, is the multiplication even when C++'s * would give an OT.
namespace power {
struct Odd {
    int v = 0;
    Odd() = default;
    Odd(qel::literal_one_t) : v(1) {}
};
struct OddProduct {};
template <int which> struct Other : Odd {
    using Odd::Odd;
};
[[maybe_unused]] OddProduct _operator_multiply(Other<0>, Other<0>) { return {}; }
[[maybe_unused]] OddProduct operator*(Other<1>, Other<1>) { return {}; }
[[maybe_unused]] OddProduct _operator_multiply(Other<2>, Other<2>) { return {}; }
[[maybe_unused]] Other<2> operator*(Other<2>, Other<2>) { return {}; }
[[maybe_unused]] Other<3> operator*(Other<3>, Other<3>) { return {}; }
} // namespace power
static_assert(!qel::exponentiable<power::Other<0>> && !qel::exponentiable<power::Other<1>> && !qel::exponentiable<power::Other<2>>
              && qel::exponentiable<power::Other<3>>);

struct GenericPower : testing::Test {
    void SetUp() override { power::log = {}; }
};

TEST_F(GenericPower, ProductOrder) {
    struct { unsigned y; const char * text; int multiplies; } rows[] = {
        {1, "(x*1)", 1},
        {2, "((x*x)*1)", 2},
        {3, "((x*x)*(1*x))", 3},
        {5, "(((x*x)*(x*x))*(1*x))", 4},
        {6, "(((x*x)*(x*x))*(1*(x*x)))", 4},
        {7, "(((x*x)*(x*x))*((1*x)*(x*x)))", 5},
    };
    for (auto & r : rows) {
        power::log = {};
        EXPECT_EQ(qel::_operator_exponential(Expr("x"), r.y).text, r.text) << r.y;
        EXPECT_EQ(power::log.multiplies, r.multiplies) << r.y;
        EXPECT_EQ(power::log.live, 0) << r.y;
    }
}

TEST_F(GenericPower, ZeroExponentGivesOneAlone) {
    EXPECT_EQ(qel::_operator_exponential(Expr("x"), 0ull).text, "1");
    EXPECT_EQ(power::log.multiplies, 0);
    EXPECT_EQ(power::log.copies, 0);
}

// w goes before op: the last destruction of w's final value comes right before op's.
bool square_then_factors(const std::string & w, const std::string & op) {
    auto & d = power::log.destroyed;
    auto last_w = std::find(d.rbegin(), d.rend(), w), last_op = std::find(d.rbegin(), d.rend(), op);
    return last_w != d.rend() && last_op != d.rend() && last_op + 1 == last_w;
}

TEST_F(GenericPower, LocalsDestroyedSquareFirst) {
    Expr r = qel::_operator_exponential(Expr("x"), 3ul);
    EXPECT_TRUE(square_then_factors("(x*x)", "(1*x)"));
}

TEST_F(GenericPower, ThrowingProductLeavesNothingBehind) {
    power::log.throw_at = 3;  // the second squaring of y = 5
    EXPECT_THROW(qel::_operator_exponential(Expr("x"), 5u), std::runtime_error);
    EXPECT_EQ(power::log.live, 0);
    EXPECT_TRUE(square_then_factors("(x*x)", "(1*x)"));
}

// No bound on the exponent: the width rule of the integer forms does not apply.
TEST(GenericPowerBound, EveryExponentType) {
    struct { uint64_t y; uint64_t expect; int multiplies; } rows[] = {
        {32, 1853020188851841ull, 6},
        {64, 8733086111712066817ull, 7},
        {1ull << 40, 10585979204971528193ull, 41},
        {~0ull, 12297829382473034411ull, 127},  // 63 squarings, 63 gathered factors, the final product
    };
    for (auto & r : rows) {
        power::wrap_products = 0;
        if (r.y <= ~0u) {
            EXPECT_EQ(qel::_operator_exponential(Wrap(3), unsigned(r.y)).v, r.expect);
        }
        EXPECT_EQ(qel::_operator_exponential(Wrap(3), (unsigned long)r.y).v, r.expect);
        EXPECT_EQ(qel::_operator_exponential(Wrap(3), (unsigned long long)r.y).v, r.expect);
        EXPECT_EQ(power::wrap_products, r.multiplies * (r.y <= ~0u ? 3 : 2)) << r.y;
    }
}

// A type without the language's function multiplies with C++'s *, in the same order and count.
TEST(GenericPowerBound, CxxMultiplication) {
    struct { unsigned y; uint64_t expect; int multiplies; } rows[] = {{0, 1, 0}, {1, 3, 1}, {5, 243, 4}, {40, 12157665459056928801ull, 7}};
    for (auto & r : rows) {
        power::times_products = 0;
        EXPECT_EQ(qel::_operator_exponential(Times(3), r.y).v, r.expect) << r.y;
        EXPECT_EQ(qel::_operator_exponential(Times(3), (unsigned long long)r.y).v, r.expect) << r.y;
        EXPECT_EQ(power::times_products, 2 * r.multiplies) << r.y;
    }
}

} // namespace
