// The built-ins that do not end the process: deferred destruction, generators, the generic
// ++, -- and !, the 128-bit constructor, floating and complex powers, enumeration steps and
// comparisons.
#include <gtest/gtest.h>
#include <string.h>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>
#include "enumerations.hh"

namespace {

// ---- deferred destruction ---------------------------------------------------------------------

std::vector<int *> destroyed;
// Logs the pointer instead of freeing it, so tests can pass the address of a local. The log is
// shared by the tests, so each case clears it first.
void destroy(int * p) { destroyed.push_back(p); }

// Each record lives in a block of its own, so its destructor has already run when the log is
// counted. Only the last row, with both object and function set, expects a call.
TEST(Destructor, CallsOnlyWhenBothFieldsAreSet) {
    int object = 0;
    struct { int * object; void (*dtor)(int *); size_t calls; } rows[] = {
        {nullptr, nullptr, 0}, {nullptr, destroy, 0}, {&object, nullptr, 0}, {&object, destroy, 1}};
    for (auto & r : rows) {
        destroyed.clear();
        { qel::__Destructor<int> rec{r.object, r.dtor}; }
        EXPECT_EQ(destroyed.size(), r.calls);
        if (r.calls) {
            EXPECT_EQ(destroyed[0], &object);
        }
    }
}

TEST(Destructor, RunsWhenTheScopeIsLeftByAnException) {
    destroyed.clear();
    int object = 0;
    try {
        // With a null object the record does nothing yet. If the scope were left before the next
        // line, destroy would not be called.
        qel::__Destructor<int> rec{nullptr, destroy};
        rec.object = &object;  // built after the record was armed
        throw std::runtime_error("leave");
    } catch (std::runtime_error &) {
    }
    // ASSERT rather than EXPECT, because the next line indexes the log and must not run when it is
    // empty.
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0], &object);
}

TEST(Identity, IsTheSameObject) {
    std::string s = "x";
    // Compares addresses, since a copy of s would compare equal by value.
    EXPECT_EQ(&qel::identity(s), &s);
}

// ---- generators ---------------------------------------------------------------------------------

namespace gen {
// Yields 1, -1, 2, -2, ...: two suspension points in one loop, so each resume must continue at
// the right one with the loop state intact.
struct Signs {
    qel::generator$ state;
    // The loop counter is a member because main returns at every yield, which would lose a local.
    int n = 0, value = 0;
};
qel::generator$ * get_generator(Signs & g) { return &g.state; }
// Runs to the next yield. From resume point 0 the switch matches nothing and the loop starts:
// value 1, point 1. The next call jumps to after_positive: value -1, point 2. The third lands on
// after_negative at the end of the body, so n++ runs and value becomes 2.
void main(Signs & g) {
    switch (g.state.resume_point) {
    case 1: goto after_positive;
    case 2: goto after_negative;
    }
    // The jumps into the body bypass g.n = 1, which is what keeps n across calls. An initialised
    // local declared ahead of the labels would not compile, as a goto may not skip its
    // initialisation.
    for (g.n = 1;; g.n++) {
        g.value = g.n;
        // Must be stored before returning, and must match the case that leads to the label just
        // below.
        g.state.resume_point = 1;
        return;
    after_positive:
        g.value = -g.n;
        g.state.resume_point = 2;
        return;
    after_negative:;
    }
}
} // namespace gen

static_assert(qel::generator<gen::Signs>);
static_assert(!qel::generator<int>);

TEST(Generator, ResumesWhereItStopped) {
    gen::Signs a, b;
    std::vector<int> seen;
    for (int i = 0; i < 3; i++) seen.push_back(qel::resume(a).value);
    qel::resume(b);  // a second generator has a state of its own
    for (int i = 0; i < 3; i++) seen.push_back(qel::resume(a).value);
    EXPECT_EQ(seen, (std::vector<int>{1, -1, 2, -2, 3, -3}));
    EXPECT_EQ(b.value, 1);
    // This call also advances b, which is why the next line expects -1.
    EXPECT_EQ(&qel::resume(b), &b);
    EXPECT_EQ(b.value, -1);
}

TEST(Generator, ConstructionStartsFromTheBeginning) {
    alignas(qel::generator$) unsigned char storage[sizeof(qel::generator$)];
    // Non-zero filler, so a resume point of 0 has to come from construction and not from memory
    // that happened to be clear.
    memset(storage, 0x5a, sizeof storage);
    auto * g = new (storage) qel::generator$;
    EXPECT_EQ(g->resume_point, 0);
    g->resume_point = 7;
    // Starts from 7 so that the reset to 0 is visible.
    qel::_constructor(*g);
    EXPECT_EQ(g->resume_point, 0);
    // Placement new took no heap storage, so the object is ended by hand and nothing is deleted.
    g->~generator$();
}

// ---- generic ++, -- and ! ---------------------------------------------------------------------

namespace step {
// A value that the language can step and test only through its operations with the literals.
struct Count {
    int v = 0;
};
// The comma expression changes c first and then returns a copy of it. These functions sit in
// Count's namespace so that argument-dependent lookup finds them from templates in qel.
Count _operator_addassign(Count & c, qel::literal_one_t) { return c.v += 1, c; }
Count _operator_subassign(Count & c, qel::literal_one_t) { return c.v -= 1, c; }
int _operator_notequal(Count c, qel::literal_zero_t) { return c.v != 0; }
} // namespace step
using step::Count;

static_assert(qel::incrementable<Count> && qel::decrementable<Count> && qel::zero_testable<Count>);
static_assert(!qel::incrementable<std::string> && !qel::zero_testable<std::string>);

// c goes 5, 6, 7, 6, 5. Reading c after each call tells a wrong return value from a wrong update.
TEST(Step, PrefixGivesTheNewValuePostfixTheOld) {
    Count c{5};
    EXPECT_EQ(qel::_operator_postincr(c).v, 5);
    EXPECT_EQ(c.v, 6);
    EXPECT_EQ(qel::_operator_preincr(c).v, 7);
    EXPECT_EQ(c.v, 7);
    EXPECT_EQ(qel::_operator_postdecr(c).v, 7);
    EXPECT_EQ(c.v, 6);
    EXPECT_EQ(qel::_operator_predecr(c).v, 5);
    EXPECT_EQ(c.v, 5);
}

TEST(Step, CppOperatorsAreTheLanguages) {
    using namespace qel;
    Count c{1};
    EXPECT_EQ((c++).v, 1);
    EXPECT_EQ((++c).v, 3);
    EXPECT_EQ((c--).v, 3);
    EXPECT_EQ((--c).v, 1);
    EXPECT_EQ(!c, 0);
    shade::Colour k = shade::Colour::red;
    // A scoped enumeration has no built-in ++, so this is the operator from qel: position 0
    // becomes 1.
    ++k;  // an enumeration steps by position
    EXPECT_EQ(k, shade::Colour::orange);
}

TEST(Step, NotIsOneExactlyForZero) {
    struct { int v, expect; } rows[] = {{0, 1}, {1, 0}, {-1, 0}, {2147483647, 0}};
    for (auto & r : rows) EXPECT_EQ(qel::_operator_lognot(Count{r.v}), r.expect) << r.v;
}

// ---- 128-bit values -----------------------------------------------------------------------------

TEST(Int128, FromHalves) {
    // The halves differ in most rows, so swapped arguments show. The row {0, ~0ul} also shows a
    // low half that is sign-extended into the high one.
    struct { unsigned long h, l; } rows[] = {{1, 0}, {0, ~0ul}, {~0ul, ~0ul}, {0x0123456789abcdef, 0xfedcba9876543210}};
    for (auto & r : rows) {
        unsigned __int128 v;
        qel::_constructor(v, r.h, r.l);
        EXPECT_EQ((unsigned long)(v >> 64), r.h);
        EXPECT_EQ((unsigned long)v, r.l);
    }
    unsigned __int128 v;
    qel::_constructor(v, 1, 0);
    EXPECT_TRUE(v == (unsigned __int128)1 << 64);
}

// ---- floating and complex powers ----------------------------------------------------------------

TEST(FloatingPower, EachTypeAtItsOwnPrecision) {
    EXPECT_EQ(qel::_operator_exponential(2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(qel::_operator_exponential(2.0, -1.0), 0.5);
    // The square root of 2 has no exact float, so this check allows a few units in the last place
    // where its neighbours ask for equality.
    EXPECT_FLOAT_EQ(qel::_operator_exponential(2.0f, 0.5f), 1.41421356f);
    // 3^40 needs 64 significant bits: exact in long double on both targets, not in double
    EXPECT_TRUE(qel::_operator_exponential(3.0L, 40.0L) == 12157665459056928801.0L);
    // The double result is widened before comparing, so the rounding to 53 bits stays visible.
    EXPECT_NE((long double)qel::_operator_exponential(3.0, 40.0), 12157665459056928801.0L);
}

template <typename C>
void complex_square() {
    C i, two;
    __real__ i = 0, __imag__ i = 1;
    __real__ two = 2, __imag__ two = 0;
    // i squared is -1. The tolerance covers the rounding of the float instance, the least precise
    // of the three.
    C r = qel::_operator_exponential(i, two);
    EXPECT_NEAR(double(__real__ r), -1.0, 1e-6);
    EXPECT_NEAR(double(__imag__ r), 0.0, 1e-6);
    C one_i = i;
    __real__ one_i = 1;
    r = qel::_operator_exponential(one_i, two);  // (1 + i)^2 = 2i
    EXPECT_NEAR(double(__real__ r), 0.0, 1e-6);
    EXPECT_NEAR(double(__imag__ r), 2.0, 1e-6);
}
TEST(FloatingPower, Complex) {
    complex_square<_Complex float>();
    complex_square<_Complex double>();
    complex_square<_Complex long double>();
}

// ---- enumerations ---------------------------------------------------------------------------------

using shade::Colour;

static_assert(qel::enumeration_steps<Colour> && qel::enumeration_order<Colour>);
// Month has the step functions but no posn, so it can be stepped but not ordered.
static_assert(qel::enumeration_steps<shade::Month> && !qel::enumeration_order<shade::Month>);

TEST(Enumeration, CheckedStepsInsideTheRange) {
    EXPECT_EQ(qel::succ(Colour::green), Colour::blue);
    EXPECT_EQ(qel::pred(Colour::orange), Colour::red);
    EXPECT_EQ(qel::fromInt<Colour>(4), Colour::blue);
    EXPECT_EQ(qel::fromInt<Colour>(0), Colour::red);
    // The count comes from the bounds of the type, not from the value passed: yellow is at
    // position 2 but gives 4 - 0 + 1 = 5, and may gives 12 - 1 + 1 = 12.
    EXPECT_EQ(qel::Countof(Colour::yellow), 5);
    EXPECT_EQ(qel::Countof(shade::may), 12);
}

// Positions run 0, 3, 1, 2, 1, 2. After that c is set afresh before each step past an end, and the
// position is read from unsafe_position, which Colour's fromInt_unsafe records.
TEST(Enumeration, UncheckedSteps) {
    Colour c = Colour::red;
    EXPECT_EQ(qel::_operator_addassign(c, 3), Colour::green);
    EXPECT_EQ(c, Colour::green);
    EXPECT_EQ(qel::_operator_subassign(c, 2), Colour::orange);
    EXPECT_EQ(qel::_operator_addassign(c, qel::literal_one_t{}), Colour::yellow);
    EXPECT_EQ(qel::_operator_subassign(c, qel::literal_one_t{}), Colour::orange);
    EXPECT_EQ(qel::_operator_postincr(c), Colour::orange);
    EXPECT_EQ(c, Colour::yellow);
    // past the ends, the conversion decides: it is handed the position as computed
    c = Colour::blue;
    qel::_operator_addassign(c, 1);
    EXPECT_EQ(shade::unsafe_position, 5);
    c = Colour::red;
    qel::_operator_subassign(c, qel::literal_one_t{});
    EXPECT_EQ(shade::unsafe_position, -1);
    c = Colour::blue;
    // 4 + 2147483647 = 2147483651, which is -2147483645 after subtracting 2^32.
    qel::_operator_addassign(c, 2147483647);  // wraps instead of overflowing
    EXPECT_EQ(shade::unsafe_position, -2147483645);
}

namespace order {
// An enumeration-like value whose label is its own: equal positions, different labels.
struct Tag {
    int position = 0;
    const char * name = "";
};
int posn(Tag t) { return t.position; }
const char * label(Tag t) { return t.name; }
} // namespace order

// The first row has equal positions under different labels, the last the same label at different
// positions, so a comparison that used labels would fail. The -3 also fails a comparison made as
// unsigned, where it would exceed 3.
TEST(Enumeration, ComparisonsByPositionAlone) {
    using order::Tag;
    struct { Tag l, r; int eq, ne, lt, le, gt, ge; } rows[] = {
        {{2, "two"}, {2, "deux"}, 1, 0, 0, 1, 0, 1},
        {{1, "one"}, {2, "two"}, 0, 1, 1, 1, 0, 0},
        {{3, "a"}, {-3, "a"}, 0, 1, 0, 0, 1, 1},
    };
    for (auto & r : rows) {
        EXPECT_EQ(qel::_operator_equal(r.l, r.r), r.eq);
        EXPECT_EQ(qel::_operator_notequal(r.l, r.r), r.ne);
        EXPECT_EQ(qel::_operator_less(r.l, r.r), r.lt);
        EXPECT_EQ(qel::_operator_lessequal(r.l, r.r), r.le);
        EXPECT_EQ(qel::_operator_greater(r.l, r.r), r.gt);
        EXPECT_EQ(qel::_operator_greaterequal(r.l, r.r), r.ge);
    }
    EXPECT_EQ(qel::_operator_less(Colour::red, Colour::blue), 1);
}

} // namespace
