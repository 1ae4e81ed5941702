// Division with remainder: the libc forms against tables and the division identity, the generic
// form with the operators of int and of an instrumented type, and libc's own div left to libc.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include "qel.hh"

namespace {

template <typename T>
struct DivForms : testing::Test {};
using Forms = testing::Types<int, long, long long>;
TYPED_TEST_SUITE(DivForms, Forms);

TYPED_TEST(DivForms, Table) {
    using T = TypeParam;
    constexpr T lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    struct { T num, denom, quot, rem; } rows[] = {
        {7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1},
        {0, 5, 0, 0}, {5, 7, 0, 5}, {-5, 7, 0, -5}, {6, 3, 2, 0}, {-6, 3, -2, 0},
        {lo, 1, lo, 0}, {lo + 1, -1, hi, 0}, {hi, -1, -hi, 0}, {lo, hi, -1, -1}, {hi, lo, 0, hi}, {lo, 2, lo / 2, 0},
    };
    for (auto & r : rows) {
        auto [q, m] = qel::div(r.num, r.denom);
        static_assert(std::is_same_v<decltype(q), T>);
        EXPECT_EQ(q, r.quot) << r.num << " / " << r.denom;
        EXPECT_EQ(m, r.rem) << r.num << " % " << r.denom;
        // T's own / and % through the generic form give the same tuple
        EXPECT_EQ(qel::div<T>(r.num, r.denom), (qel::tuple2<T>{r.quot, r.rem})) << r.num << " / " << r.denom;
    }
}

// quot * denom + rem == num, |rem| < |denom|, rem zero or of num's sign, for random operands of
// every magnitude (never a zero divisor, never the most negative value over -1).
TYPED_TEST(DivForms, DivisionIdentity) {
    using T = TypeParam;
    using U = std::make_unsigned_t<T>;
    std::mt19937_64 gen(24);
    auto draw = [&] { return T(U(gen()) >> (gen() % (8 * sizeof(T)))); };
    for (int i = 0; i < 20000; i++) {
        T num = draw(), denom = draw();
        if (gen() & 1) num = T(U(0) - U(num));
        if (gen() & 1) denom = T(U(0) - U(denom));
        if (denom == 0 || (num == std::numeric_limits<T>::min() && denom == -1)) continue;
        auto [q, r] = qel::div(num, denom);
        ASSERT_EQ(T(U(q) * U(denom) + U(r)), num) << num << " / " << denom;
        ASSERT_TRUE(r == 0 || (r < 0) == (num < 0)) << num << " / " << denom;
        ASSERT_LT(r < 0 ? U(0) - U(r) : U(r), denom < 0 ? U(0) - U(denom) : U(denom)) << num << " / " << denom;
        ASSERT_EQ(qel::div<T>(num, denom), (qel::tuple2<T>{q, r}));
    }
}

// The generic form over a basic integer wraps where libc's forms have a precondition: the most
// negative value over -1 is itself with remainder 0, and nothing traps.
TYPED_TEST(DivForms, GenericFormWrapsTheMostNegativeOverMinusOne) {
    using T = TypeParam;
    constexpr T lo = std::numeric_limits<T>::min();
    EXPECT_EQ(qel::div<T>(lo, -1), (qel::tuple2<T>{lo, 0}));
}

TEST(Div, TupleLayoutIsLibcs) {
    static_assert(sizeof(qel::tuple2<int>) == sizeof(div_t) && sizeof(qel::tuple2<long long>) == sizeof(lldiv_t));
    auto t = qel::div(-7l, 2l);
    ldiv_t d;
    memcpy(&d, &t, sizeof d);
    EXPECT_EQ(d.quot, -3);
    EXPECT_EQ(d.rem, -1);
}

// libc's div family stays libc's for the whole process.
TEST(Div, LibcKeepsItsOwn) {
    for (void * f : {(void *)static_cast<div_t (*)(int, int)>(&::div), (void *)&::ldiv, (void *)&::lldiv}) {
        Dl_info info;
        ASSERT_NE(dladdr(f, &info), 0);
        EXPECT_NE(strstr(info.dli_fname, "libc.so"), nullptr) << info.dli_fname;
    }
    EXPECT_EQ(::div(-7, 2).quot, -3);
}

// ---- the generic form over a type with the language's operators ---------------------------------

namespace num {
struct Log {
    std::vector<std::string> calls;
    int live = 0;
    const char * throw_in = nullptr;
} log;

struct Num {
    long v = 0;
    Num() { log.live++; }
    Num(long n) : v(n) { log.live++; }
    Num(const Num & o) : v(o.v) { log.live++; }
    Num & operator=(const Num &) = default;
    ~Num() { log.live--; }
};
Num op(const char * name, long v) {
    log.calls.push_back(name);
    if (log.throw_in && strcmp(log.throw_in, name) == 0) throw std::runtime_error(name);
    return Num(v);
}
// Floor division, so that the results tell T's operators from C++'s on long.
Num _operator_divide(Num a, Num b) { return op("/", a.v / b.v - ((a.v % b.v != 0) && ((a.v < 0) != (b.v < 0)))); }
Num _operator_modulus(Num a, Num b) { return op("%", ((a.v % b.v) + b.v) % b.v); }
} // namespace num
using num::Num;

struct GenericDiv : testing::Test {
    void SetUp() override { num::log = {}; }
};

TEST_F(GenericDiv, TypesOwnOperatorsQuotientFirst) {
    {
        auto [q, r] = qel::div(Num(-7), Num(2));
        EXPECT_EQ(q.v, -4);
        EXPECT_EQ(r.v, 1);
        EXPECT_EQ(num::log.calls, (std::vector<std::string>{"/", "%"}));
    }
    EXPECT_EQ(num::log.live, 0);
}

TEST_F(GenericDiv, ThrowingOperatorLeavesNothingBehind) {
    for (const char * where : {"/", "%"}) {
        num::log = {};
        num::log.throw_in = where;
        EXPECT_THROW(qel::div(Num(7), Num(2)), std::runtime_error) << where;
        EXPECT_EQ(num::log.live, 0) << where;
    }
}

} // namespace
