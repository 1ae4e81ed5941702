// Binary search and sorting: both families, both result forms, against one table.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "qel.hh"

namespace {
const int vals[] = {1, 3, 3, 3, 7};
const size_t dim = 5;

struct Expect {
    int key;
    size_t lower, upper;       // an exact search finds an index in [lower, upper), or none when empty
};
const Expect table[] = {{0, 0, 0}, {1, 0, 1}, {3, 1, 4}, {5, 4, 4}, {7, 4, 5}, {9, 5, 5}};

// Records searched by a computed key: the field is stored negated, so records sorted ascending by
// key hold descending fields.
struct Rec {
    int negated;
    int payload;
};
int getKey(const Rec & r) { return -r.negated; }

// Ordered by k alone: values that differ in tag are equivalent.
struct Tagged {
    int k, tag;
    bool operator<(const Tagged & o) const { return k < o.k; }
};

template <typename E, typename K> void check_searches(const E * v, K key, const Expect & e) {
    size_t index = qel::bsearch<size_t>(key, v, dim);
    const E * found = qel::bsearch<const E *>(key, v, dim);
    if (e.lower == e.upper) {
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(index, dim);
    } else {
        EXPECT_GE(index, e.lower);
        EXPECT_LT(index, e.upper);
        EXPECT_EQ(found, v + index);
    }
    EXPECT_EQ(qel::bsearchl<size_t>(key, v, dim), e.lower);
    EXPECT_EQ(qel::bsearchu<size_t>(key, v, dim), e.upper);
    EXPECT_EQ(qel::bsearchl<const E *>(key, v, dim), v + e.lower);    // one past the end, never null
    EXPECT_EQ(qel::bsearchu<const E *>(key, v, dim), v + e.upper);
}

TEST(Search, OneTypeFamily) {
    for (const Expect & e : table) {
        SCOPED_TRACE(e.key);
        check_searches(vals, e.key, e);
    }
}

TEST(Search, RecordsByKeyBehaveLikeTheirKeys) {
    Rec recs[dim];
    for (size_t i = 0; i < dim; i += 1) recs[i] = {-vals[i], int(i)};
    for (const Expect & e : table) {
        SCOPED_TRACE(e.key);
        check_searches(recs, e.key, e);
    }
    int * mutable_result = nullptr;      // the pointer form may also give a non-constant pointer
    int copy[dim];
    std::copy(vals, vals + dim, copy);
    mutable_result = qel::bsearch<int *>(7, copy, dim);
    EXPECT_EQ(mutable_result, copy + 4);
}

TEST(Search, EmptyArray) {
    const int * none = vals;
    EXPECT_EQ(qel::bsearch<const int *>(3, none, 0), nullptr);
    EXPECT_EQ(qel::bsearch<size_t>(3, none, 0), 0u);
    EXPECT_EQ(qel::bsearchl<size_t>(3, none, 0), 0u);
    EXPECT_EQ(qel::bsearchu<size_t>(3, none, 0), 0u);
    EXPECT_EQ(qel::bsearchl<const int *>(3, none, 0), none);
    EXPECT_EQ(qel::bsearchu<const int *>(3, none, 0), none);
}

TEST(Search, EquivalentIsFound) {
    const Tagged t[] = {{1, 0}, {4, 0}, {9, 0}};
    const Tagged * found = qel::bsearch<const Tagged *>(Tagged{4, 77}, t, 3);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->k, 4);
    EXPECT_EQ(qel::bsearchu<size_t>(Tagged{9, 5}, t, 3), 3u);
}

// The language's less-than wins over C++'s where a type has both.
struct Backwards {
    int v;
    bool operator<(const Backwards & o) const { return v < o.v; }
};
int _operator_less(Backwards a, Backwards b) { return a.v > b.v; }

TEST(Sort, UsesTheLanguagesLessThan) {
    Backwards b[] = {{2}, {9}, {1}, {5}};
    qel::qsort(b, 4);
    EXPECT_EQ(b[0].v, 9);
    EXPECT_EQ(b[3].v, 1);
    EXPECT_EQ(qel::bsearchl<size_t>(Backwards{5}, b, 4), 1u);
    EXPECT_EQ(qel::bsearch<size_t>(Backwards{2}, b, 4), 2u);
}

TEST(Sort, AscendingWithEquivalentsAdjacent) {
    std::vector<Tagged> v;
    unsigned x = 12345;
    for (int i = 0; i < 500; i += 1) {
        x = x * 1103515245 + 12345;
        v.push_back({int(x >> 16) % 20, i});
    }
    qel::qsort(v.data(), v.size());
    std::vector<bool> seen(v.size());
    for (size_t i = 0; i < v.size(); i += 1) {
        if (i > 0) {
            EXPECT_LE(v[i - 1].k, v[i].k);
        }
        seen[v[i].tag] = true;                          // nothing lost or duplicated
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
    qel::qsort(v.data(), 0);                            // nothing to do
}
} // namespace
