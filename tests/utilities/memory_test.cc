// counter_ptr and unique_ptr: who constructs and destroys what, and when.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string>
#include <type_traits>
#include <utility>
#include "qel.hh"

namespace {
std::string events;     // "c<id>" for each construction, "d<id>" for each destruction

struct Tracked {
    int id;
    explicit Tracked(int i) : id(i) { events += "c" + std::to_string(id); }
    Tracked(const Tracked &) = delete;
    ~Tracked() { events += "d" + std::to_string(id); }
};

struct alignas(64) Wide {
    char c;
    explicit Wide(char v) : c(v) {}
};

TEST(CounterPtr, LastOfSeveralCopiesDestroysOnce) {
    events.clear();
    {
        auto * a = new qel::counter_ptr<Tracked>(1);
        auto * b = new qel::counter_ptr<Tracked>(*a);
        auto * c = new qel::counter_ptr<Tracked>(*b);
        EXPECT_EQ(a->data->counter, 3u);
        EXPECT_EQ((*c)->id, 1);
        delete a;
        delete b;
        EXPECT_EQ(events, "c1");
        delete c;
        EXPECT_EQ(events, "c1d1");
    }
}

TEST(CounterPtr, Assignment) {
    events.clear();
    qel::counter_ptr<Tracked> a(1), b(2);
    qel::counter_ptr<Tracked> a2(a);
    a = a;                                  // itself, or a sharer: the count stays
    a = a2;
    EXPECT_EQ(a.data->counter, 2u);
    b = a;                                  // b held the last unit of 2
    EXPECT_EQ(events, "c1c2d2");
    EXPECT_EQ(a.data->counter, 3u);
    EXPECT_TRUE(a == b);
    a = qel::literal_zero_t{};
    a2 = qel::literal_zero_t{};
    EXPECT_EQ(events, "c1c2d2");
    EXPECT_TRUE(a == qel::literal_zero_t{});
    EXPECT_TRUE(b != qel::literal_zero_t{});
    EXPECT_TRUE(a != b);
    b = qel::literal_zero_t{};                            // the last one: the object goes
    EXPECT_EQ(events, "c1c2d2d1");
    EXPECT_TRUE(b == qel::literal_zero_t{});
    qel::counter_ptr<Tracked> empty, zero = qel::literal_zero_t{};
    EXPECT_TRUE(empty == zero);
}

// A list whose nodes are held only by the node before them.
struct Node {
    Tracked t;
    qel::counter_ptr<Node> next;
    explicit Node(int id) : t(id) {}
};
struct UniqueNode {
    Tracked t;
    qel::unique_ptr<UniqueNode> next;
    explicit UniqueNode(int id) : t(id) {}
};

// Stepping to the next node lets go of the node that holds the pointer stepped to: the next node
// must be taken before the old one goes.
TEST(OwningPtr, StepAlongAList) {
    events.clear();
    {
        qel::counter_ptr<Node> head(1);
        head->next = qel::counter_ptr<Node>(2);
        head->next->next = qel::counter_ptr<Node>(3);
        head = head->next;
        EXPECT_EQ(events, "c1c2c3d1");
        EXPECT_EQ(head->t.id, 2);
        EXPECT_EQ(head.data->counter, 1u);
    }
    EXPECT_EQ(events, "c1c2c3d1d3d2");     // a node's next goes before its own value
    events.clear();
    {
        qel::unique_ptr<UniqueNode> head(1);
        qel::unique_ptr<UniqueNode> second(2);
        qel::move(head->next, second);
        qel::move(head, head->next);
        EXPECT_EQ(events, "c1c2d1");
        EXPECT_EQ(head->t.id, 2);
        EXPECT_TRUE(head->next == qel::literal_zero_t{});
    }
    EXPECT_EQ(events, "c1c2d1d2");
}

// A type made from anything at all: a pointer of its own type, alone, still copies (and a
// unique_ptr, which has no copy, cannot be made from one), never making a new object from it.
struct FromAnything {
    template <typename U> explicit FromAnything(U &&) { events += "m"; }
};
static_assert(!std::is_constructible_v<qel::unique_ptr<FromAnything>, qel::unique_ptr<FromAnything> &>);
static_assert(std::is_constructible_v<qel::unique_ptr<FromAnything>, int>);

TEST(CounterPtr, ItsOwnTypeAloneIsACopy) {
    events.clear();
    qel::counter_ptr<FromAnything> a(1);
    qel::counter_ptr<FromAnything> b(a);               // not const: the closest match of the args form
    qel::counter_ptr<FromAnything> c(std::move(b));
    EXPECT_EQ(events, "m");
    EXPECT_EQ(a.data->counter, 3u);
    EXPECT_TRUE(a == c);
}

TEST(CounterPtr, ObjectHasItsTypesAlignment) {
    qel::counter_ptr<Wide> p('x');
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&*p) % 64, 0u);
    EXPECT_EQ(p->c, 'x');
}

TEST(UniquePtr, MoveReleaseAndReset) {
    events.clear();
    {
        qel::unique_ptr<Tracked> a(1), b(2);
        qel::move(a, b);                    // a's old object goes, a takes b's, b is empty
        EXPECT_EQ(events, "c1c2d1");
        EXPECT_EQ(a->id, 2);
        EXPECT_TRUE(b == qel::literal_zero_t{});
        qel::move(a, a);                    // destroys the object and leaves a empty
        EXPECT_EQ(events, "c1c2d1d2");
        EXPECT_TRUE(a == qel::literal_zero_t{});

        qel::unique_ptr<Tracked> c(3);
        Tracked * t = qel::release(c);
        EXPECT_EQ(t->id, 3);
        EXPECT_TRUE(c == qel::literal_zero_t{});
        qel::unique_ptr<Tracked> d(4);
        d = qel::literal_zero_t{};
        EXPECT_EQ(events, "c1c2d1d2c3c4d4");
        EXPECT_TRUE(c == d);
        qel::delete_(t);                    // the caller owns what release gave it
    }
    EXPECT_EQ(events, "c1c2d1d2c3c4d4d3");
    qel::unique_ptr<Wide> w('y');
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&*w) % 64, 0u);
}
} // namespace
