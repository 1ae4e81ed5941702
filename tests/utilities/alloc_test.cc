// Typed allocation: every combination of the named arguments, with the alignment, size and zero
// fill the allocator records for the result.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include "qel.hh"

namespace {
using qel::T_fill;
using qel::T_realloc;
using qel::T_resize;

struct alignas(64) Wide {
    char c[64];
};

bool all_bytes(const void * p, size_t from, size_t to, unsigned char v) {
    for (size_t i = from; i < to; i += 1)
        if (static_cast<const unsigned char *>(p)[i] != v) return false;
    return true;
}
// Element i holds 100 + i.
int * counted(size_t dim) {
    int * p = qel::alloc<int>(dim);
    for (size_t i = 0; i < dim; i += 1) p[i] = int(100 + i);
    return p;
}
bool holds_counted(const int * p, size_t dim) {
    for (size_t i = 0; i < dim; i += 1)
        if (p[i] != int(100 + i)) return false;
    return true;
}
uintptr_t addr(const void * p) { return reinterpret_cast<uintptr_t>(p); }

TEST(TypedAlloc, SizesAndAlignments) {
    int * one = qel::alloc<int>();
    int * ten = qel::alloc<int>(10);
    Wide * w = qel::alloc<Wide>(3);
    int * m = qel::malloc<int>();
    Wide * mw = qel::malloc<Wide>();
    int * a = qel::aalloc<int>(7);
    Wide * aw = qel::aalloc<Wide>(2);
    struct {
        void * p;
        size_t size, align;
    } expect[] = {{one, 4, 16}, {ten, 40, 16}, {w, 192, 64}, {m, 4, 16}, {mw, 64, 64}, {a, 28, 16}, {aw, 128, 64}};
    for (auto & e : expect) {
        EXPECT_EQ(addr(e.p) % e.align, 0u);
        EXPECT_EQ(malloc_size(e.p), e.size);
        EXPECT_EQ(malloc_alignment(e.p), e.align);
        EXPECT_FALSE(malloc_zero_fill(e.p));
    }
    int * wide_align = qel::alloc_internal$<int>(2, T_resize{nullptr}, T_realloc{nullptr}, 256, T_fill<int>('N'));
    EXPECT_EQ(addr(wide_align) % 256, 0u);
    EXPECT_EQ(malloc_alignment(wide_align), 256u);
    qel::free(one, ten, w, m, mw, a, aw, wide_align);
}

TEST(TypedAlloc, Fill) {
    int * p = qel::alloc<int>(10, qel::__postfix_func_fill<int>('x'));
    EXPECT_TRUE(all_bytes(p, 0, 40, 'x'));
    // two of a kind: the last one wins
    int * q = qel::alloc<int>(4, qel::__postfix_func_fill<int>('x'), qel::__postfix_func_fill<int>('y'));
    EXPECT_TRUE(all_bytes(q, 0, 16, 'y'));
    Wide * w = qel::alloc<Wide>(2, qel::__postfix_func_fill<Wide>('\xee'));
    EXPECT_TRUE(all_bytes(w, 0, 128, 0xee));
    EXPECT_EQ(malloc_alignment(w), 64u);

    // the fills a caller builds itself: a value of T repeated, a prefix of an array, an array
    T_fill<int> value('T');
    int v = 0x01020304;
    memcpy(value.t, &v, sizeof v);
    int * r = qel::alloc<int>(5, value);
    for (int i = 0; i < 5; i += 1) EXPECT_EQ(r[i], v);
    const int src[] = {7, 8, 9, 10};
    T_fill<int> prefix('a', 8, 0);
    prefix.at = const_cast<int *>(src);
    // after a zero-filled block's 8 bytes: 8 bytes copied, the rest is realloc's zero fill
    int * s = static_cast<int *>(calloc(2, sizeof(int)));
    s[0] = s[1] = 1;
    s = qel::alloc<int>(6, prefix, qel::__postfix_func_realloc(s));
    const int expect_s[] = {1, 1, 7, 8, 0, 0};
    EXPECT_EQ(memcmp(s, expect_s, sizeof expect_s), 0);
    T_fill<int> whole('A', 0, 0);
    whole.at = const_cast<int *>(src);
    int * t = qel::alloc<int>(4, whole);
    EXPECT_EQ(memcmp(t, src, sizeof src), 0);
    T_fill<int> unknown('?', 0, 0);      // an unknown tag fills nothing
    qel::free(qel::alloc<int>(4, unknown));
    // nothing to copy needs no array: an empty one may come as null
    T_fill<int> empty_prefix('a', 0, 0), empty_whole('A', 0, 0);
    qel::free(qel::alloc<int>(4, empty_prefix), qel::alloc<int>(0, empty_whole));
    qel::free(p, q, w, r, s, t);
}

TEST(TypedAlloc, ReallocKeepsContentsAndFillsOnlyTheNewPart) {
    // no fill: the new bytes are what realloc leaves, zero for a zero-filled block
    int * p = counted(4);
    p = qel::alloc<int>(8, qel::__postfix_func_realloc(p));
    EXPECT_TRUE(holds_counted(p, 4));
    EXPECT_EQ(malloc_size(p), 32u);
    int * z = static_cast<int *>(calloc(4, sizeof(int)));
    z[0] = 5;
    z = qel::alloc<int>(64, qel::__postfix_func_realloc(z));
    EXPECT_EQ(z[0], 5);
    EXPECT_TRUE(all_bytes(z, 4, 256, 0));
    EXPECT_TRUE(malloc_zero_fill(z));    // the zero fill is sticky

    // with a fill: bytes 16 to 31 filled, the first 16 kept; the order of the arguments is free
    int * q = counted(4);
    q = qel::alloc<int>(8, qel::__postfix_func_realloc(q), qel::__postfix_func_fill<int>('f'));
    EXPECT_TRUE(holds_counted(q, 4));
    EXPECT_TRUE(all_bytes(q, 16, 32, 'f'));
    int * r = counted(4);
    r = qel::alloc<int>(8, qel::__postfix_func_fill<int>('f'), qel::__postfix_func_realloc(r));
    EXPECT_TRUE(holds_counted(r, 4));
    EXPECT_TRUE(all_bytes(r, 16, 32, 'f'));
    // shrinking: everything left was kept, nothing is filled
    r = qel::alloc<int>(2, qel::__postfix_func_realloc(r), qel::__postfix_func_fill<int>('g'));
    EXPECT_TRUE(holds_counted(r, 2));
    EXPECT_EQ(malloc_size(r), 8u);

    // a wider type moves the block to its alignment, which then stays
    Wide * w = qel::alloc<Wide>(1, qel::__postfix_func_fill<Wide>('a'));
    w = qel::alloc<Wide>(40, qel::__postfix_func_realloc(w), qel::__postfix_func_fill<Wide>('b'));
    EXPECT_EQ(malloc_alignment(w), 64u);
    EXPECT_TRUE(all_bytes(w, 0, 64, 'a'));
    EXPECT_TRUE(all_bytes(w, 64, 40 * 64, 'b'));
    int * plain = counted(3);
    int * moved = qel::alloc_internal$<int>(3, T_resize{nullptr}, T_realloc{plain}, 128, T_fill<int>('N'));
    EXPECT_EQ(addr(moved) % 128, 0u);
    EXPECT_EQ(malloc_alignment(moved), 128u);
    EXPECT_TRUE(holds_counted(moved, 3));
    qel::free(p, z, q, r, w, moved);
}

// A 'T' copy past the end of a reallocated block whose old size is no multiple of the element is
// cut at the end.
TEST(TypedAlloc, ValueFillAfterAnOddOldSize) {
    unsigned char * old = static_cast<unsigned char *>(malloc(6));
    memset(old, 0x11, 6);
    T_fill<int> value('T');
    int v = 0x44332211 + 0x11111111;     // bytes 22 33 44 55 (little-endian) or reversed
    memcpy(value.t, &v, sizeof v);
    unsigned char * p = reinterpret_cast<unsigned char *>(qel::alloc<int>(3, T_realloc{old}, value));
    EXPECT_TRUE(all_bytes(p, 0, 6, 0x11));
    EXPECT_EQ(memcmp(p + 6, &v, 4), 0);
    EXPECT_EQ(memcmp(p + 10, &v, 2), 0);
    EXPECT_EQ(malloc_size(p), 12u);
    qel::free(p);
}

TEST(TypedAlloc, ResizeDropsContents) {
    int * z = static_cast<int *>(calloc(8, sizeof(int)));
    int * r = qel::alloc_internal$<int>(16, T_resize{z}, T_realloc{nullptr}, 16, T_fill<int>('c', 0, 'r'));
    EXPECT_TRUE(all_bytes(r, 0, 64, 'r'));      // the whole new storage
    EXPECT_FALSE(malloc_zero_fill(r));
    EXPECT_EQ(malloc_size(r), 64u);
    int * a = qel::alloc_internal$<int>(4, T_resize{r}, T_realloc{nullptr}, 64, T_fill<int>('N'));
    EXPECT_EQ(malloc_alignment(a), 64u);
    EXPECT_EQ(malloc_size(a), 16u);
    // a reallocation argument after a resize argument cancels it: the resize block stays as it was
    int * keep = counted(4);
    int * other = counted(2);
    int * b = qel::alloc_internal$<int>(4, T_resize{keep}, T_realloc{nullptr}, 16, T_fill<int>('N'),
                                        qel::__postfix_func_realloc(other));
    EXPECT_TRUE(holds_counted(b, 2));
    EXPECT_TRUE(holds_counted(keep, 4));
    EXPECT_EQ(malloc_size(keep), 16u);
    // of two reallocation arguments the last wins
    int * first = counted(2);
    int * second = counted(3);
    int * c = qel::alloc<int>(3, T_realloc{first}, T_realloc{second});
    EXPECT_TRUE(holds_counted(c, 3));
    EXPECT_TRUE(holds_counted(first, 2));
    qel::free(a, keep, b, c, first);
}

TEST(TypedAlloc, OverflowGivesNullAndTouchesNothing) {
    EXPECT_EQ(qel::alloc<int>(SIZE_MAX / 2, qel::__postfix_func_fill<int>('x')), nullptr);
    int * p = counted(4);
    EXPECT_EQ(qel::alloc<int>(SIZE_MAX / 4 + 1, T_realloc{p}, qel::__postfix_func_fill<int>('x')), nullptr);
    EXPECT_TRUE(holds_counted(p, 4));
    EXPECT_EQ(malloc_size(p), 16u);
    EXPECT_EQ(qel::aalloc<int>(SIZE_MAX / 2), nullptr);
    qel::free(p);
}

std::string events;
struct Tracked {
    int id;
    Tracked(int base, int * next) : id(base + (*next)++) { events += "c" + std::to_string(id); }
    explicit Tracked(int i) : id(i) { events += "c" + std::to_string(id); }
    ~Tracked() { events += "d" + std::to_string(id); }
};
struct Empty {
    char none[0];
    Empty() { events += "c"; }
    ~Empty() { events += "d"; }
};

TEST(TypedNew, ObjectsAndArrays) {
    events.clear();
    Tracked * t = qel::new_<Tracked>(7);
    EXPECT_EQ(t->id, 7);
    qel::delete_(t);
    qel::delete_(static_cast<Tracked *>(nullptr));
    EXPECT_EQ(events, "c7d7");

    events.clear();
    int next = 0;
    Tracked * arr = qel::anew<Tracked>(3, 10, &next);
    EXPECT_EQ(malloc_size(arr), 3 * sizeof(Tracked));
    Wide * w = qel::anew<Wide>(2);
    EXPECT_EQ(malloc_alignment(w), 64u);
    qel::adelete(arr, w);
    EXPECT_EQ(events, "c10c11c12d12d11d10");
    qel::adelete(static_cast<Tracked *>(nullptr));

    // a type of size 0: the block holds the count
    static_assert(sizeof(Empty) == 0);
    events.clear();
    Empty * e = qel::anew<Empty>(5);
    EXPECT_EQ(malloc_size(e), sizeof(size_t));
    EXPECT_EQ(*reinterpret_cast<size_t *>(e), 5u);
    qel::adelete(e);
    EXPECT_EQ(events, "cccccddddd");

    events.clear();
    volatile size_t huge = SIZE_MAX / 2;                    // (unknown to the compiler's loop analysis)
    EXPECT_EQ(qel::anew<Tracked>(huge, 1), nullptr);         // nothing constructed
    EXPECT_EQ(events, "");
}

// The allocator's statistics report, read back through a pipe; nothing here allocates.
struct Report {
    char text[4096] = {};
    bool operator==(const Report & o) const { return strcmp(text, o.text) == 0; }
};
void stats_report(Report & r) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int old = malloc_stats_fd(fds[1]);
    malloc_stats();
    malloc_stats_fd(old);
    close(fds[1]);
    ASSERT_GT(read(fds[0], r.text, sizeof r.text - 1), 0);
    close(fds[0]);
}
unsigned long null_frees(const Report & r) {
    const char * at = strstr(r.text, "null/0 calls ");
    return at == nullptr ? ~0ul : strtoul(at + 13, nullptr, 10);
}

// delete_ hands even a null pointer to free, which counts it; adelete of null does nothing at all.
TEST(TypedNew, NullDeletes) {
    static Report before, after_adelete, after_delete;
    Tracked * volatile none = nullptr;      // as at run time: a null the compiler cannot see
    stats_report(before);
    qel::adelete(static_cast<Tracked *>(none));
    stats_report(after_adelete);
    qel::delete_(static_cast<Tracked *>(none));
    stats_report(after_delete);
    EXPECT_TRUE(after_adelete == before) << before.text << after_adelete.text;
    ASSERT_NE(null_frees(before), ~0ul);
    EXPECT_EQ(null_frees(after_delete), null_frees(before) + 1);
}
} // namespace
