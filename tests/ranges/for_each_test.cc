// for_each and for_each_reverse: order, empty ranges, and that every temporary is destroyed when
// the function raises an exception.
#include <gtest/gtest.h>
#include <vector>
#include "iterator/for_each.hh"

namespace {
// Shared by the tests below, so each clears it before a run.
std::vector<int> seen;
void record(int v) { seen.push_back(v); }

int live = 0;   // elements and iterators in existence
// Every constructor adds one to live and the destructor takes one off; assignment leaves it alone,
// as no object comes or goes.
struct counted {
    int v = 0;
    counted() { live += 1; }
    counted(int v) : v(v) { live += 1; }
    counted(const counted & o) : v(o.v) { live += 1; }
    counted & operator=(const counted &) = default;
    ~counted() { live -= 1; }
};
struct counted_iter {
    const counted * p = nullptr;
    counted_iter() { live += 1; }
    counted_iter(const counted * p) : p(p) { live += 1; }
    counted_iter(const counted_iter & o) : p(o.p) { live += 1; }
    counted_iter & operator=(const counted_iter &) = default;
    ~counted_iter() { live -= 1; }
    // Returns by value even as a prefix operator, so each step makes one more temporary that has
    // to be destroyed.
    counted_iter operator++() { ++p; return *this; }
    counted_iter operator--() { --p; return *this; }
    int operator==(counted_iter o) const { return p == o.p; }
    int operator!=(counted_iter o) const { return p != o.p; }
    const counted & operator*() const { return *p; }
};
// The by-value parameter is itself a counted copy, alive when the exception leaves. In {1, 2, 3}
// the 2 is in the middle, so both directions finish one call before the throw.
void throw_at_two(counted c) {
    if (c.v == 2) throw 42;
}
void ignore(counted) {}
} // namespace

TEST(ForEach, Order) {
    int a[] = {1, 2, 3};
    seen.clear();
    qel::for_each(a, a + 3, record);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    seen.clear();
    qel::for_each_reverse(a, a + 3, record);
    EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
}

TEST(ForEach, EmptyRangeCallsNothing) {
    int a[] = {1};
    seen.clear();
    qel::for_each(a, a, record);
    qel::for_each_reverse(a, a, record);
    EXPECT_TRUE(seen.empty());
}

TEST(ForEach, TemporariesDestroyed) {
    {
        counted a[] = {1, 2, 3};
        // The three array elements are already counted here, so the baseline is 3, not 0.
        int before = live;
        qel::for_each(counted_iter(a), counted_iter(a + 3), ignore);
        qel::for_each_reverse(counted_iter(a), counted_iter(a + 3), ignore);
        EXPECT_EQ(live, before);
        EXPECT_THROW(qel::for_each(counted_iter(a), counted_iter(a + 3), throw_at_two), int);
        EXPECT_THROW(qel::for_each_reverse(counted_iter(a), counted_iter(a + 3), throw_at_two), int);
        EXPECT_EQ(live, before);
    }
    // The inner block has ended, so the array's elements are gone too.
    EXPECT_EQ(live, 0);
}
