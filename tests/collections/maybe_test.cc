// maybe and result: which element operations each operation runs, in which order, in every state
// and change of state, and what is left when an element copy raises.  The failed checks of get and
// get_error end the process and are run as child processes (collections_cases.py).
#include <gtest/gtest.h>
#include <stddef.h>
#include <new>
#include <string>
#include "collections/maybe.hh"
#include "collections/result.hh"
#include "counted.hh"

using counting::Counted;
using counting::CountedTest;
using M = qel::maybe<Counted>;
using R = qel::result<Counted, Counted>;   // values have ids below 10, errors from 10 on
using qel::literal_one_t;
using qel::literal_zero_t;

namespace {
struct NoDefault {
    NoDefault(int) {}
};
struct NoCopy {
    NoCopy() = default;
    NoCopy(const NoCopy &) = delete;
};

M holding(int id) { return M(Counted(id)); }
R value(int id) { return R(literal_one_t{}, Counted(id)); }
R error(int id) { return R(literal_zero_t{}, Counted(id)); }
} // namespace

static_assert(!counting::instantiable<qel::maybe, NoDefault>);
static_assert(!counting::instantiable<qel::maybe, NoCopy>);
static_assert(!counting::instantiable<qel::result, int, NoDefault>);
static_assert(!counting::instantiable<qel::result, NoCopy, int>);
// The flag, then the member; the union has the size of the larger member and the stricter alignment.
static_assert(sizeof(qel::maybe<int>) == 2 * sizeof(int) && alignof(qel::maybe<double>) == alignof(double));
static_assert(sizeof(qel::result<char, double>) == 2 * sizeof(double));
using CharOrInt = qel::result<char, int>;
static_assert(offsetof(CharOrInt, inner_result) == sizeof(int));

TEST_F(CountedTest, EmptyMaybeMakesNoElement) {
    {
        M m;
        M copy(m);
        M none = qel::maybe_none<Counted>();
        EXPECT_FALSE(has_value(&m));
        EXPECT_FALSE(qel::_operator_notequal(copy, literal_zero_t{}));
        EXPECT_FALSE(none);
        set_none(&m);                            // nothing to empty
    }
    EXPECT_EQ(Counted::log, "");
}

TEST_F(CountedTest, MaybeWithAValue) {
    {
        Counted x(1);
        M m(x);
        EXPECT_EQ(Counted::log, "c1 c1 ~1");     // the by-value argument, the member, the argument gone
        EXPECT_TRUE(has_value(&m));
        EXPECT_TRUE(m);
        Counted::reset();
        EXPECT_EQ(get(&m).id, 1);
        EXPECT_EQ(Counted::log, "c1 ~1");
        M v = qel::maybe_value(x);
        EXPECT_TRUE(has_value(&v));
        EXPECT_EQ(v.value.id, 1);
        Counted::reset();
    }
    EXPECT_EQ(Counted::log, "~1 ~1 ~1");         // v, m, x
}

TEST_F(CountedTest, MaybeSetAndSetNone) {
    M m = holding(1);
    Counted::reset();
    set(&m, Counted(2));                         // the argument is made in place: no copy for it
    EXPECT_EQ(Counted::log, "a2 ~2");            // assigned, never remade
    Counted::reset();
    set_none(&m);
    EXPECT_EQ(Counted::log, "~2");
    EXPECT_FALSE(has_value(&m));
    Counted::reset();
    set(&m, Counted(3));
    EXPECT_EQ(Counted::log, "c3 ~3");            // copy-constructed from the argument
    EXPECT_EQ(m.value.id, 3);
}

// Each operation of assignment, through C++'s =, which discards the copy that assignment returns.
TEST_F(CountedTest, MaybeAssignment) {
    struct Case {
        int from, to;                            // 0: empty
        const char * log;
    };
    const Case cases[] = {
        {1, 2, "c2 a2 c2 ~2 ~2"},                // that's copy, assignment, the returned copy
        {1, 0, "~1"},
        {0, 2, "c2 c2 c2 ~2 ~2"},                // that's copy, the new member, the returned copy
        {0, 0, ""},
    };
    for (const Case & c : cases) {
        M m = c.from ? holding(c.from) : M(), n = c.to ? holding(c.to) : M();
        Counted::reset();
        m = n;
        EXPECT_EQ(Counted::log, c.log) << c.from << " = " << c.to;
        EXPECT_EQ(has_value(&m), c.to != 0);
        if (c.to) {
            EXPECT_EQ(m.value.id, c.to);
        }
    }
    M m = holding(1), n;
    M returned = qel::_operator_assign(m, n);
    EXPECT_FALSE(has_value(&returned));
}

// An empty maybe whose new element's copy raises stays empty.
TEST_F(CountedTest, MaybeFailedCopies) {
    M m, n = holding(2);
    Counted::reset();
    Counted::copies_to_failure = 2;              // after the copy of n taken by value
    EXPECT_THROW(m = n, counting::copy_failure);
    EXPECT_FALSE(has_value(&m));
    Counted::copies_to_failure = 2;              // after the by-value argument
    EXPECT_THROW(set(&m, n.value), counting::copy_failure);
    EXPECT_FALSE(has_value(&m));
    Counted::copies_to_failure = 0;
    set(&m, n.value);
    EXPECT_EQ(m.value.id, 2);
}

TEST_F(CountedTest, DefaultResultHoldsADefaultError) {
    {
        R r;
        EXPECT_EQ(Counted::log, "d0");
        EXPECT_FALSE(has_value(&r));
        EXPECT_EQ(get_error(&r).id, 0);
        EXPECT_FALSE(r);
        EXPECT_TRUE(qel::_operator_notequal(value(1), literal_zero_t{}));
        EXPECT_FALSE(qel::_operator_notequal(error(11), literal_zero_t{}));
        EXPECT_TRUE((qel::result_value<Counted, Counted>(Counted(1))));
        EXPECT_FALSE((qel::result_error<Counted, Counted>(Counted(11))));
        Counted::reset();
    }
    EXPECT_EQ(Counted::log, "~0");
}

TEST_F(CountedTest, ResultCopies) {
    R v = value(1), e = error(11);
    Counted::reset();
    R vc(v), ec(e);
    EXPECT_EQ(Counted::log, "c1 c11");
    EXPECT_EQ(get(&vc).id, 1);
    EXPECT_EQ(get_error(&ec).id, 11);
}

// Assignment and set in each pair of states: the old member goes before the new one is made, and a
// kept state is assigned.
TEST_F(CountedTest, ResultAssignmentAndSet) {
    struct Case {
        bool from_value, to_value;
        const char * assign, * set;              // = a result holding 2 or 12; set or set_error of that
    };
    const Case cases[] = {
        {true, true, "c2 a2 c2 ~2 ~2", "a2 ~2"},
        {true, false, "c12 ~1 c12 c12 ~12 ~12", "~1 c12 ~12"},
        {false, true, "c2 ~11 c2 c2 ~2 ~2", "~11 c2 ~2"},
        {false, false, "c12 a12 c12 ~12 ~12", "a12 ~12"},
    };
    for (const Case & c : cases) {
        std::string name = std::string(c.from_value ? "value" : "error") + " to " + (c.to_value ? "value" : "error");
        int to = c.to_value ? 2 : 12;
        {
            R r = c.from_value ? value(1) : error(11), s = c.to_value ? value(2) : error(12);
            Counted::reset();
            r = s;
            EXPECT_EQ(Counted::log, c.assign) << name;
            EXPECT_EQ(has_value(&r), c.to_value) << name;
            EXPECT_EQ(c.to_value ? r.inner_result.value.id : r.inner_result.error.id, to) << name;
        }
        {
            R r = c.from_value ? value(1) : error(11);
            Counted::reset();
            if (c.to_value) set(&r, Counted(to));
            else set_error(&r, Counted(to));
            EXPECT_EQ(Counted::log, c.set) << name;
            EXPECT_EQ(has_value(&r), c.to_value) << name;
        }
    }
    R v = value(1), e = error(11);
    R returned = qel::_operator_assign(v, e);
    EXPECT_FALSE(has_value(&returned));
    EXPECT_EQ(get_error(&returned).id, 11);
}

// A change of state whose new member's copy raises leaves a default member of the new state, so
// the result is whole and is destroyed once.
TEST_F(CountedTest, ResultFailedCopies) {
    R r = value(1), e = error(11);
    Counted::reset();
    Counted::copies_to_failure = 2;              // after the copy of e taken by value
    EXPECT_THROW(r = e, counting::copy_failure);
    EXPECT_EQ(Counted::log, "c11 ~1 c! d0 ~11");
    EXPECT_FALSE(has_value(&r));
    EXPECT_EQ(r.inner_result.error.id, 0);
    Counted::copies_to_failure = 2;              // after the by-value argument
    EXPECT_THROW(set(&r, r.inner_result.error), counting::copy_failure);
    EXPECT_TRUE(has_value(&r));
    EXPECT_EQ(r.inner_result.value.id, 0);
}

// Arguments of other types convert to the element types, as in any call: to set, set_error and
// the constructors that take an element.
TEST(MaybeAndResult, ArgumentsConvertToTheElementTypes) {
    qel::maybe<std::string> m;
    set(&m, "one");
    EXPECT_EQ(get(&m), "one");
    qel::result<long, std::string> r;
    set(&r, 2);
    EXPECT_EQ(get(&r), 2);
    set_error(&r, "bad");
    EXPECT_EQ(get_error(&r), "bad");

    alignas(qel::maybe<std::string>) unsigned char ms[sizeof(qel::maybe<std::string>)];
    auto & made = *new (ms) qel::maybe<std::string>;        // _constructor makes it again in place
    _destructor(made);
    _constructor(made, "two");
    EXPECT_EQ(get(&made), "two");
    _destructor(made);
    using LS = qel::result<long, std::string>;
    alignas(LS) unsigned char rs[sizeof(LS)];
    auto & res = *new (rs) LS;
    _destructor(res);
    _constructor(res, literal_one_t{}, 3);
    EXPECT_EQ(get(&res), 3);
    _destructor(res);
    _constructor(res, literal_zero_t{}, "worse");
    EXPECT_EQ(get_error(&res), "worse");
    _destructor(res);
}
