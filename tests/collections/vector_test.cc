// vector and heap_allocator: growth, the order in which elements are made and destroyed, copies
// and assignment, failures of an element's copy, and a randomised run against a plain model.
#include <gtest/gtest.h>
#include <stdint.h>
#include <random>
#include <string>
#include <vector>
#include "collections/vector.hh"
#include "counted.hh"

using counting::Counted;
using counting::CountedTest;
using vec = qel::vector<Counted>;

namespace {
Counted * elements(vec & v) { return data(&v.store); }

std::vector<int> ids(vec & v) {
    std::vector<int> out;
    for (size_t i = 0; i < v.size; i += 1) out.push_back(elements(v)[i].id);
    return out;
}

void fill(vec & v, std::initializer_list<int> list) {
    for (int id : list) push_back(&v, Counted(id));
}

// The type and provider requirements, each missing operation on its own.
struct NoDefault {
    NoDefault(int) {}
};
struct NoAssign {
    NoAssign & operator=(const NoAssign &) = delete;
};
struct NoData {};         // a provider without data and realloc_storage
} // namespace

static_assert(counting::instantiable<qel::vector, int>);
static_assert(!counting::instantiable<qel::vector, NoDefault>);
static_assert(!counting::instantiable<qel::vector, NoAssign>);
static_assert(!counting::instantiable<qel::heap_allocator, NoDefault>);
static_assert(!counting::instantiable<qel::vector, int, NoData>);
static_assert(!counting::instantiable<qel::vector, long, qel::heap_allocator<int>>);   // data gives int *
// Fields in declaration order.
static_assert(sizeof(qel::heap_allocator<char>) == 2 * sizeof(size_t));
static_assert(sizeof(qel::vector<char>) == 3 * sizeof(size_t));

TEST(Vector, GrowsToTwiceTheSizeItMustReach) {
    qel::vector<int> v;
    EXPECT_EQ(v.size, 0u);
    EXPECT_EQ(v.store.storage, nullptr);
    EXPECT_EQ(v.store.capacity, 0u);
    // the capacity after each of 16 push_backs
    const size_t expected[] = {2, 2, 6, 6, 6, 6, 14, 14, 14, 14, 14, 14, 14, 14, 30, 30};
    for (int i = 0; i < 16; i += 1) {
        push_back(&v, i);
        EXPECT_EQ(v.store.capacity, expected[i]) << "after push_back " << i + 1;
        EXPECT_EQ(v.size, size_t(i + 1));
    }
    for (int i = 0; i < 16; i += 1) EXPECT_EQ(data(&v.store)[i], i);
    EXPECT_EQ(qel::GROWTH_RATE, 2u);
}

// An argument of another type converts to the element type, as in any call.
TEST(Vector, PushBackConvertsItsArgument) {
    qel::vector<double> v;
    push_back(&v, 1);
    qel::vector<std::string> s;
    push_back(&s, "text");
    EXPECT_EQ(data(&v.store)[0], 1.0);
    EXPECT_EQ(data(&s.store)[0], "text");
}

TEST_F(CountedTest, PushBackCopiesTheArgumentIntoPlace) {
    vec v;
    Counted x(5);
    push_back(&v, x);
    EXPECT_EQ(Counted::log, "c5 c5 ~5");      // the by-value argument, the element, the argument gone
    EXPECT_EQ(ids(v), std::vector<int>{5});
}

TEST_F(CountedTest, ClearAndPopBackDestroyAndKeepTheStorage) {
    vec v;
    fill(v, {0, 1, 2});
    Counted * storage = elements(v);
    Counted::reset();
    clear(&v);
    EXPECT_EQ(Counted::log, "~0 ~1 ~2");
    EXPECT_EQ(v.size, 0u);
    EXPECT_EQ(v.store.capacity, 6u);
    EXPECT_EQ(elements(v), storage);

    fill(v, {3, 4});
    Counted::reset();
    pop_back(&v);
    EXPECT_EQ(Counted::log, "~4");
    EXPECT_EQ(ids(v), std::vector<int>{3});
    EXPECT_EQ(v.store.capacity, 6u);
}

TEST_F(CountedTest, CopyHasItsOwnArrayOfTheSameCapacity) {
    {
        vec v;
        fill(v, {0, 1, 2});
        Counted::reset();
        vec w(v);
        EXPECT_EQ(Counted::log, "c0 c1 c2");
        EXPECT_EQ(w.size, 3u);
        EXPECT_EQ(w.store.capacity, v.store.capacity);
        EXPECT_NE(elements(w), elements(v));
        EXPECT_EQ(ids(w), ids(v));
        Counted::reset();
    }
    EXPECT_EQ(Counted::log, "~0 ~1 ~2 ~0 ~1 ~2");      // w, then v, each in ascending order

    vec empty, copy(empty);
    EXPECT_EQ(copy.size, 0u);
}

TEST_F(CountedTest, AssignmentReplacesTheElements) {
    vec v, w;
    fill(v, {0, 1, 2});
    fill(w, {7, 8});
    Counted::reset();
    v = w;
    EXPECT_EQ(Counted::log, "~0 ~1 ~2 c7 c8");
    EXPECT_EQ(ids(v), (std::vector<int>{7, 8}));
    EXPECT_NE(elements(v), elements(w));

    Counted::reset();
    v = v;
    EXPECT_EQ(Counted::log, "");
    EXPECT_EQ(ids(v), (std::vector<int>{7, 8}));

    // into a vector that has never grown
    vec fresh;
    fresh = w;
    EXPECT_EQ(ids(fresh), (std::vector<int>{7, 8}));
    EXPECT_GE(fresh.store.capacity, 2u);

    Counted::reset();
    vec none;
    w = none;
    EXPECT_EQ(Counted::log, "~7 ~8");
    EXPECT_EQ(w.size, 0u);
}

// An element copy that raises: the copy made so far and the half-made vector are destroyed, and
// the vector that pushes keeps its size.
TEST_F(CountedTest, FailedElementCopies) {
    vec v;
    fill(v, {0, 1, 2});
    Counted::reset();
    Counted::copies_to_failure = 3;
    EXPECT_THROW(vec w(v), counting::copy_failure);
    EXPECT_EQ(Counted::log, "c0 c1 c! ~0 ~1");
    EXPECT_EQ(ids(v), (std::vector<int>{0, 1, 2}));

    vec target;
    fill(target, {5});
    Counted::reset();
    Counted::copies_to_failure = 2;
    EXPECT_THROW(target = v, counting::copy_failure);
    EXPECT_EQ(ids(target), std::vector<int>{0});        // what was copied before the failure

    Counted::reset();
    Counted::copies_to_failure = 1;                      // the element: the argument is made in place
    EXPECT_THROW(push_back(&v, Counted(9)), counting::copy_failure);
    EXPECT_EQ(v.size, 3u);
}

TEST(HeapAllocator, CopyAndAssignmentTakeTheCapacityInTheirOwnArray) {
    qel::heap_allocator<int> a, b;
    realloc_storage(&a, 3);
    realloc_storage(&b, 1);
    ASSERT_EQ(a.capacity, 6u);
    ASSERT_EQ(b.capacity, 2u);
    data(&b)[0] = 41;
    data(&b)[1] = 42;
    b = a;
    EXPECT_EQ(b.capacity, 6u);
    EXPECT_NE(data(&b), data(&a));
    EXPECT_EQ(data(&b)[0], 41);              // kept up to the smaller size
    EXPECT_EQ(data(&b)[1], 42);
    EXPECT_GE(malloc_size(data(&b)), 6 * sizeof(int));

    qel::heap_allocator<int> c(a);
    EXPECT_EQ(c.capacity, 6u);
    EXPECT_NE(data(&c), data(&a));
    EXPECT_GE(malloc_size(data(&c)), 6 * sizeof(int));

    realloc_storage(&a, 2);                  // room enough: nothing changes
    EXPECT_EQ(a.capacity, 6u);
}

TEST(HeapAllocator, StorageHasTheElementsAlignment) {
    struct alignas(64) Wide {
        char c = 0;
    };
    qel::vector<Wide> v;
    for (int i = 0; i < 20; i += 1) {
        push_back(&v, Wide{char(i)});
        ASSERT_EQ(reinterpret_cast<uintptr_t>(data(&v.store)) % 64, 0u) << "after push_back " << i + 1;
    }
    for (int i = 0; i < 20; i += 1) EXPECT_EQ(data(&v.store)[i].c, char(i));
    qel::vector<Wide> w(v);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data(&w.store)) % 64, 0u);
}

// Random operations on a vector and on a plain model of it; after each the elements agree and
// every value made is destroyed once.  GTEST_RANDOM_SEED chooses the run.
TEST_F(CountedTest, RandomOperationsAgainstAModel) {
    unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    vec v, other;
    std::vector<int> model, other_model;
    int next = 1;
    for (int step = 0; step < 3000; step += 1) {
        switch (rng() % 8) {
        case 0: case 1: case 2:
            push_back(&v, Counted(next));
            model.push_back(next++);
            break;
        case 3:
            if (!model.empty()) {
                pop_back(&v);
                model.pop_back();
            }
            break;
        case 4:
            if (rng() % 8 == 0) {
                clear(&v);
                model.clear();
            }
            break;
        case 5:
            other = v;
            other_model = model;
            break;
        case 6:
            v = other;
            model = other_model;
            break;
        case 7: {
            vec copy(v);
            ASSERT_EQ(ids(copy), model);
            break;
        }
        }
        ASSERT_EQ(ids(v), model) << "step " << step;
        ASSERT_LE(v.size, v.store.capacity);
        Counted::log.clear();                // keep the log short
    }
}
