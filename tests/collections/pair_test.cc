// The six comparisons of pairs: their answers, which field comparisons they call in which order,
// the copies they make for them, and what each asks of the field types.
#include <gtest/gtest.h>
#include <math.h>
#include <sstream>
#include <vector>
#include "collections/pair.hh"
#include "counted.hh"

using counting::Counted;
using counting::CountedTest;
using P = qel::pair<Counted, Counted>;

namespace {
// The operator's own work: the log without the copies of the two by-value pairs before it (fields
// copies each) and their destruction after it, whose order C++ leaves to the caller.
std::string inner(size_t fields) {
    std::vector<std::string> t;
    std::istringstream in(Counted::log);
    for (std::string s; in >> s;) t.push_back(s);
    if (t.size() < 4 * fields) return "short log: " + Counted::log;
    for (size_t i = 0; i < 2 * fields; i += 1)
        if (t[i][0] != 'c' || t[t.size() - 1 - i][0] != '~') return "no pair copies around: " + Counted::log;
    std::string out;
    for (size_t i = 2 * fields; i + 2 * fields < t.size(); i += 1) out += (out.empty() ? "" : " ") + t[i];
    return out;
}

template <typename R, typename S> using comparison = int (*)(qel::pair<R, S>, qel::pair<R, S>);
template <typename R, typename S> struct Operators {
    const char * name;
    comparison<R, S> op;
};
template <typename R, typename S> std::vector<Operators<R, S>> operators() {
    return {{"less", qel::_operator_less<R, S>},       {"lessequal", qel::_operator_lessequal<R, S>},
            {"greater", qel::_operator_greater<R, S>}, {"greaterequal", qel::_operator_greaterequal<R, S>},
            {"equal", qel::_operator_equal<R, S>},     {"notequal", qel::_operator_notequal<R, S>}};
}

// Types that lack one comparison or another.
struct OnlyEqual {
    int v;
};
int _operator_equal(const OnlyEqual & a, const OnlyEqual & b) { return a.v == b.v; }
struct OnlyLess {
    int v;
    bool operator<(const OnlyLess & o) const { return v < o.v; }
};
} // namespace

// Each operator asks R and S for exactly the comparisons it calls.
template <typename R, typename S>
constexpr bool has_less = requires(qel::pair<R, S> p) { qel::_operator_less(p, p); };
template <typename R, typename S>
constexpr bool has_lessequal = requires(qel::pair<R, S> p) { qel::_operator_lessequal(p, p); };
template <typename R, typename S>
constexpr bool has_equal = requires(qel::pair<R, S> p) { qel::_operator_equal(p, p); };
template <typename R, typename S>
constexpr bool has_notequal = requires(qel::pair<R, S> p) { qel::_operator_notequal(p, p); };
static_assert(has_equal<OnlyEqual, OnlyEqual> && !has_notequal<OnlyEqual, int> && !has_less<OnlyEqual, int>);
static_assert(!has_less<OnlyLess, int>);                     // the first fields need equality too
static_assert(has_less<int, OnlyLess> && !has_lessequal<int, OnlyLess> && !has_equal<int, OnlyLess>);
static_assert(has_less<qel::pair<int, int>, int>);          // pairs compare as fields of pairs

TEST_F(CountedTest, EqualPairs) {
    const int expected[] = {0, 1, 0, 1, 1, 0};   // in the order of operators()
    auto ops = operators<Counted, Counted>();
    for (size_t i = 0; i < ops.size(); i += 1) {
        P p{Counted(1), Counted(2)}, q{Counted(1), Counted(2)};
        EXPECT_EQ(ops[i].op(p, q), expected[i]) << ops[i].name;
    }
}

// The calls each operator makes, with the copies of the fields they compare.
TEST_F(CountedTest, FieldComparisonsAndTheirCopies) {
    struct Case {
        int p1, p2, q1, q2;
        int result[6];
        const char * log[6];
    };
    const Case cases[] = {
        // first fields differ: the second fields play no part
        {1, 5, 2, 3, {1, 1, 0, 0, 0, 1},
         {"c1 c2 <1,2 ~2 ~1", "c1 c2 <1,2 ~2 ~1", "c1 c2 >1,2 c1 c2 ==1,2 ~2 ~1 ~2 ~1",
          "c1 c2 >1,2 c1 c2 ==1,2 ~2 ~1 ~2 ~1", "c1 c2 ==1,2 ~2 ~1", "c1 c2 !=1,2 ~2 ~1"}},
        {2, 3, 1, 5, {0, 0, 1, 1, 0, 1},
         {"c2 c1 <2,1 c2 c1 ==2,1 ~1 ~2 ~1 ~2", "c2 c1 <2,1 c2 c1 ==2,1 ~1 ~2 ~1 ~2", "c2 c1 >2,1 ~1 ~2",
          "c2 c1 >2,1 ~1 ~2", "c2 c1 ==2,1 ~1 ~2", "c2 c1 !=2,1 ~1 ~2"}},
        // first fields equal: the strict comparison and the equality of R once each, then S's
        {1, 3, 1, 4, {1, 1, 0, 0, 0, 1},
         {"c1 c1 <1,1 c1 c1 ==1,1 c3 c4 <3,4 ~4 ~3 ~1 ~1 ~1 ~1",
          "c1 c1 <1,1 c1 c1 ==1,1 c3 c4 <=3,4 ~4 ~3 ~1 ~1 ~1 ~1",
          "c1 c1 >1,1 c1 c1 ==1,1 c3 c4 >3,4 ~4 ~3 ~1 ~1 ~1 ~1",
          "c1 c1 >1,1 c1 c1 ==1,1 c3 c4 >=3,4 ~4 ~3 ~1 ~1 ~1 ~1", "c1 c1 ==1,1 c3 c4 ==3,4 ~4 ~3 ~1 ~1",
          "c1 c1 !=1,1 c3 c4 !=3,4 ~4 ~3 ~1 ~1"}},
    };
    auto ops = operators<Counted, Counted>();
    for (const Case & c : cases) {
        for (size_t i = 0; i < ops.size(); i += 1) {
            P p{Counted(c.p1), Counted(c.p2)}, q{Counted(c.q1), Counted(c.q2)};
            Counted::reset();
            EXPECT_EQ(ops[i].op(p, q), c.result[i]) << ops[i].name << " (" << c.p1 << "," << c.p2 << ")";
            EXPECT_EQ(inner(2), c.log[i]) << ops[i].name << " (" << c.p1 << "," << c.p2 << ")";
        }
    }
}

// A NaN first field is neither less, greater nor equal: every ordering and == give 0 and != gives
// 1, and none of them looks at the second fields.
TEST_F(CountedTest, NaNFirstFields) {
    const int expected[] = {0, 0, 0, 0, 0, 1};
    auto ops = operators<double, Counted>();
    for (double other : {double(NAN), 1.0}) {
        for (size_t i = 0; i < ops.size(); i += 1) {
            qel::pair<double, Counted> p{NAN, Counted(1)}, q{other, Counted(1)};
            Counted::reset();
            EXPECT_EQ(ops[i].op(p, q), expected[i]) << ops[i].name;
            EXPECT_EQ(inner(1), "") << ops[i].name;
        }
    }
}

TEST(Pair, CppOperatorsAndNesting) {
    using IP = qel::pair<int, int>;
    IP a{1, 2}, b{1, 3};
    EXPECT_TRUE(a < b && a <= b && !(a > b) && !(a >= b) && !(a == b) && a != b);
    EXPECT_TRUE(a == a && a <= a && a >= a && !(a < a));
    qel::pair<IP, int> n{{1, 2}, 9}, m{{1, 3}, 0};
    EXPECT_EQ(qel::_operator_less(n, m), 1);
    EXPECT_EQ(qel::_operator_greater(n, m), 0);
    EXPECT_EQ(qel::_operator_equal(n, n), 1);
}
