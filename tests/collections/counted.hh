// An element type that writes every default construction, copy, assignment and destruction to one
// log, counts the values alive, notices use of a value outside its life, and can be told to raise
// at a chosen copy.  Its comparisons (found by the collections in its namespace) are logged too
// and answer 7 for true, so that a caller that passes the number on unchanged shows.
#pragma once
#include <gtest/gtest.h>
#include <string>

namespace counting {
struct copy_failure {};

struct Counted {
    static constexpr unsigned ALIVE = 0xa11ce, DEAD = 0xdead;
    static inline std::string log;      // "d0 c1 a1 ~1 <1,2" ...: default, copy, assignment, destruction
    static inline long live = 0;        // values alive
    static inline int misuse = 0;       // operations on a value that is not alive
    static inline int copies_to_failure = 0;   // > 0: the copy that brings it to 0 raises copy_failure

    int id;
    unsigned magic;

    static void reset() {
        log.clear();
        misuse = 0;
        copies_to_failure = 0;
    }
    static void note(const std::string & event) { log += (log.empty() ? "" : " ") + event; }
    void check() const {
        if (magic != ALIVE) misuse += 1;
    }

    // The fixture's own values: counted, not logged.
    explicit Counted(int i) : id(i), magic(ALIVE) { live += 1; }
    Counted() : id(0), magic(ALIVE) {
        live += 1;
        note("d0");
    }
    Counted(const Counted & o) : id(o.id), magic(0) {
        o.check();
        if (copies_to_failure > 0 && --copies_to_failure == 0) {
            note("c!");
            throw copy_failure{};
        }
        magic = ALIVE;
        live += 1;
        note("c" + std::to_string(id));
    }
    Counted & operator=(const Counted & o) {
        check();
        o.check();
        id = o.id;
        note("a" + std::to_string(id));
        return *this;
    }
    ~Counted() {
        check();
        magic = DEAD;
        live -= 1;
        note("~" + std::to_string(id));
    }
};

#define COUNTED_COMPARISON(name, op) \
    inline int name(const Counted & a, const Counted & b) { \
        Counted::note(#op + std::to_string(a.id) + "," + std::to_string(b.id)); \
        return a.id op b.id ? 7 : 0; \
    }
QEL_COMPARISONS(COUNTED_COMPARISON)
#undef COUNTED_COMPARISON

// Whether C<A...> names a type: false where a requirement of the template is not met.
template <template <typename...> class C, typename... A>
concept instantiable = requires { typename C<A...>; };

// Starts each test with an empty log and checks, at its end, that every value made was destroyed
// exactly once and none was used outside its life.
class CountedTest : public ::testing::Test {
protected:
    long live_before = 0;
    void SetUp() override {
        Counted::reset();
        live_before = Counted::live;
    }
    void TearDown() override {
        EXPECT_EQ(Counted::live, live_before) << "log: " << Counted::log;
        EXPECT_EQ(Counted::misuse, 0) << "log: " << Counted::log;
    }
};
} // namespace counting
