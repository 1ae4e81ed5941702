// The allocator seen through its interface: size classes, fills, in-place rules of realloc and
// resize, sticky alignment and zero fill, null boundaries, mallopt, thread heaps.
#include <gtest/gtest.h>
#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>
#include <map>
#include <new>
#include <memory_resource>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
#include "qel.hh"

namespace {

const size_t page = sysconf(_SC_PAGESIZE);
constexpr size_t huge = SIZE_MAX;

// Opaque to the optimiser, so that calls with impossible sizes are really made.
void * (*volatile opaque_malloc)(size_t) = malloc;
void * (*volatile opaque_calloc)(size_t, size_t) = calloc;
void * (*volatile opaque_realloc)(void *, size_t) = realloc;
void * (*volatile opaque_reallocarray)(void *, size_t, size_t) = reallocarray;
void (*volatile opaque_free)(void *) = free;

bool aligned(void * p, size_t a) { return ((uintptr_t)p & (a - 1)) == 0; }

size_t count(const void * p, size_t from, size_t to, unsigned char v) {
    size_t n = 0;
    for (size_t i = from; i < to; i += 1) n += ((const unsigned char *)p)[i] == v;
    return n;
}

TEST(Heap, SizeClasses) {
    struct { size_t request, usable; } cases[] = {
        {0, 16}, {1, 16}, {16, 16}, {17, 32}, {100, 112}, {4096, 4112 - 16},
        {65535, 65552 - 16}, {65536, 65552 - 16}, {65537, 73728 - 16},     // the binary search
        {524272, 524304 - 16},                                               // the largest used bucket
    };
    for (auto c : cases) {
        void * p = malloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(aligned(p, 16)) << c.request;
        EXPECT_EQ(malloc_usable_size(p), c.usable) << c.request;
        EXPECT_EQ(malloc_size(p), c.request);
        free(p);
    }
    // One byte more is mapped, its length rounded up to the page.
    void * p = malloc(524273);
    EXPECT_EQ(malloc_usable_size(p), ((524273 + 16 + page - 1) & -page) - 16);
    free(p);
}

TEST(Heap, ZeroSizeBlocksAreDistinct) {
    void * a = malloc(0);
    void * b = malloc(0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(malloc_size(a), 0u);
    free(a);
    free(b);
}

TEST(Heap, FreshAndFreedStorageIsFilled) {
    // New storage: the first min(1024, usable) bytes read 0xff (a size never used before here).
    // Small sizes: every way the in-line scrub of blocks up to 256 data bytes covers them.
    for (size_t n : {200000ul, 3000ul, 600000ul, 0ul, 16ul, 32ul, 48ul, 64ul, 100ul, 128ul, 200ul, 256ul}) {
        unsigned char * p = (unsigned char *)malloc(n);
        size_t u = malloc_usable_size(p), f = u < 1024 ? u : 1024;
        EXPECT_EQ(count(p, 0, f, 0xff), f) << n;
        memset(p, 0x11, u);
        if (n < 524273) {
            // Freed: all bytes up to 2048, otherwise the first and last 1024 (after the link word
            // in front of the data, which the free list does not use).
            opaque_free(p);
            if (u <= 2048) EXPECT_EQ(count(p, 0, u, 0xff), u);
            else {
                EXPECT_EQ(count(p, 0, 1024, 0xff), 1024u);
                EXPECT_EQ(count(p, u - 1024, u, 0xff), 1024u);
                EXPECT_EQ(count(p, 1024, u - 1024, 0x11), u - 2048);
            }
            // The same size comes back at the same address.
            EXPECT_EQ(malloc(n), p);
        }
        free(p);
    }
}

TEST(Heap, ReallocInPlaceRule) {
    struct { size_t to; bool same; } cases[] = {{60, true}, {50, false}, {110, true}, {100, true}, {300, false}, {0, false}};
    for (auto c : cases) {
        char * p = (char *)malloc(100);
        memset(p, 'a', 100);
        char * q = (char *)realloc(p, c.to);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q == p, c.same) << c.to;
        EXPECT_EQ(malloc_size(q), c.to);
        EXPECT_EQ(count(q, 0, c.to < 100 ? c.to : 100, 'a'), c.to < 100 ? c.to : 100);
        free(q);
    }
    char * r = (char *)realloc(nullptr, 40);
    EXPECT_EQ(malloc_size(r), 40u);
    free(r);
}

TEST(Heap, ZeroFillIsSticky) {
    char * p = (char *)calloc(10, 10);
    EXPECT_TRUE(malloc_zero_fill(p));
    memset(p, 'x', 100);
    p = (char *)realloc(p, 200);
    EXPECT_TRUE(malloc_zero_fill(p));
    EXPECT_EQ(count(p, 0, 100, 'x'), 100u);
    EXPECT_EQ(count(p, 100, 200, 0), 100u);
    // Shrinking and growing in place clears what grows back.
    p = (char *)realloc(p, 150);
    memset(p, 'y', 150);
    p = (char *)realloc(p, 190);
    EXPECT_EQ(count(p, 150, 190, 0), 40u);
    p = (char *)resize(p, 200);
    EXPECT_FALSE(malloc_zero_fill(p));
    free(p);

    char * c = (char *)cmemalign(256, 3, 100);
    EXPECT_TRUE(aligned(c, 256));
    EXPECT_TRUE(malloc_zero_fill(c));
    EXPECT_EQ(count(c, 0, 300, 0), 300u);
    c = (char *)realloc(c, 5000);
    EXPECT_TRUE(aligned(c, 256));
    EXPECT_TRUE(malloc_zero_fill(c));
    EXPECT_EQ(count(c, 0, 5000, 0), 5000u);
    free(c);
    // A zero-filled large block keeps its zero fill through a move into a bucket and back.
    char * m = (char *)calloc(1, 600000);
    EXPECT_EQ(count(m, 0, 600000, 0), 600000u);
    m = (char *)realloc(m, 1000);
    m = (char *)realloc(m, 700000);
    EXPECT_EQ(count(m, 0, 700000, 0), 700000u);
    free(m);
}

TEST(Heap, AlignmentIsSticky) {
    char * p = (char *)memalign(64, 100);
    EXPECT_TRUE(aligned(p, 64));
    EXPECT_EQ(malloc_alignment(p), 64u);
    EXPECT_EQ(malloc_size(p), 100u);
    memset(p, 'q', 100);
    char * q = (char *)realloc(p, 10000);
    EXPECT_NE(q, p);
    EXPECT_TRUE(aligned(q, 64));
    EXPECT_EQ(malloc_alignment(q), 64u);
    EXPECT_EQ(count(q, 0, 100, 'q'), 100u);
    free(q);

    for (size_t a : {32ul, 4096ul, 1ul << 20}) {
        void * b = memalign(a, 1000);
        EXPECT_TRUE(aligned(b, a));
        EXPECT_EQ(malloc_alignment(b), a);
        EXPECT_GE(malloc_usable_size(b), 1000u);
        free(b);
    }
    // Size 0 is never over-aligned.
    for (void * z : {memalign(4096, 0), valloc(0)}) {
        EXPECT_EQ(malloc_alignment(z), 16u);
        free(z);
    }
    void * v = pvalloc(1);
    EXPECT_TRUE(aligned(v, page));
    EXPECT_EQ(malloc_size(v), page);
    free(v);
    EXPECT_EQ(malloc_alignment(nullptr), 16u);
    EXPECT_FALSE(malloc_zero_fill(nullptr));
    EXPECT_EQ(malloc_size(nullptr), 0u);
    EXPECT_EQ(malloc_usable_size(nullptr), 0u);
}

TEST(Heap, LibcNamedEntriesServeSmallAlignments) {
    for (size_t a : {1ul, 2ul, 4ul, 8ul}) {
        void * p = memalign(a, 10);
        void * q = aligned_alloc(a, a);
        void * r = nullptr;
        EXPECT_EQ(posix_memalign(&r, a, 10), 0);
        for (void * x : {p, q, r}) {
            EXPECT_TRUE(aligned(x, 16));
            EXPECT_EQ(malloc_alignment(x), 16u);
            free(x);
        }
    }
    void * keep = &keep;
    for (size_t a : {0ul, 3ul, 48ul}) {
        EXPECT_EQ(posix_memalign(&keep, a, 10), EINVAL) << a;
        EXPECT_EQ(keep, &keep);
    }
    EXPECT_EQ(posix_memalign(&keep, 64, huge), ENOMEM);
    EXPECT_EQ(keep, &keep);
    void * p = nullptr;
    EXPECT_EQ(posix_memalign(&p, 128, 10), 0);
    EXPECT_TRUE(aligned(p, 128));
    free(p);
}

TEST(Heap, UnrepresentableRequestsGiveNull) {
    const size_t limit = huge - page;
    EXPECT_EQ(opaque_malloc(huge), nullptr);
    EXPECT_EQ(opaque_malloc(huge - 15), nullptr);         // the header addition would wrap
    EXPECT_EQ(opaque_malloc(limit + 1), nullptr);
    EXPECT_EQ(opaque_calloc(huge / 2, 3), nullptr);
    EXPECT_EQ(aalloc(1ul << 33, 1ul << 31), nullptr);
    EXPECT_EQ(amemalign(64, 1ul << 33, 1ul << 31), nullptr);
    EXPECT_EQ(cmemalign(64, 1ul << 33, 1ul << 31), nullptr);
    EXPECT_EQ(memalign(64, limit - 63), nullptr);
    EXPECT_EQ(pvalloc(huge - 1), nullptr);                  // rounding up must not wrap to 0
    volatile size_t too_big = huge - 100;
    EXPECT_THROW(::operator delete(::operator new(too_big)), std::bad_alloc);

    // realloc and resize leave the old block as it was.
    char * p = (char *)malloc(50);
    strcpy(p, "kept");
    EXPECT_EQ(opaque_realloc(p, huge), nullptr);
    EXPECT_EQ(opaque_reallocarray(p, huge / 2, 3), nullptr);
    EXPECT_EQ(qel::realloc(p, 64, huge), nullptr);
    EXPECT_EQ(resize(p, huge), nullptr);
    EXPECT_EQ(qel::resize(p, 64, huge), nullptr);
    EXPECT_STREQ(p, "kept");
    EXPECT_EQ(malloc_size(p), 50u);
    free(p);
}

TEST(Heap, ResizeKeepsNothing) {
    char * p = (char *)malloc(100);
    EXPECT_EQ(resize(p, 60), p);                            // fits: in place
    EXPECT_EQ(malloc_size(p), 60u);
    char * q = (char *)resize(p, 1000);
    EXPECT_EQ(malloc_size(q), 1000u);
    free(q);
    char * a = (char *)memalign(64, 100);
    char * b = (char *)resize(a, 100);                      // an aligned block always moves
    EXPECT_EQ(malloc_alignment(b), 16u);
    free(b);
    EXPECT_EQ(malloc_size(resize(nullptr, 7)), 7u);
}

TEST(Heap, AlignmentTakingForms) {
    // A plain block asked for a larger alignment moves, even when already aligned.
    void * p = malloc(120);
    for (int i = 0; i < 64 && !aligned(p, 64); i += 1) p = malloc(120);     // 144-byte blocks
    ASSERT_TRUE(aligned(p, 64));
    memset(p, 'z', 120);
    char * q = (char *)qel::realloc(p, 64, 120);
    EXPECT_NE(q, p);
    EXPECT_EQ(malloc_alignment(q), 64u);
    EXPECT_EQ(count(q, 0, 120, 'z'), 120u);
    // A smaller alignment is recorded in place, then the two-argument rule applies.
    char * r = (char *)qel::realloc(q, 32, 100);
    EXPECT_EQ(r, q);
    EXPECT_EQ(malloc_alignment(r), 32u);
    EXPECT_EQ(malloc_size(r), 100u);
    char * s = (char *)qel::resize(r, 128, 100);
    EXPECT_TRUE(aligned(s, 128));
    EXPECT_EQ(malloc_alignment(s), 128u);
    free(s);
    // usable 128 to 240 bytes from a 128-aligned address: 120 fits in place
    s = (char *)memalign(128, 100);
    char * t = (char *)qel::resize(s, 64, 120);             // 128-aligned address: stays
    EXPECT_EQ(t, s);
    EXPECT_EQ(malloc_alignment(t), 64u);
    EXPECT_FALSE(malloc_zero_fill(t));
    free(t);
    char * z = (char *)qel::realloc(calloc(1, 40), 256, 80);
    EXPECT_TRUE(aligned(z, 256));
    EXPECT_TRUE(malloc_zero_fill(z));
    EXPECT_EQ(count(z, 0, 80, 0), 80u);
    free(z);
    void * n = qel::realloc(nullptr, 512, 10);
    EXPECT_TRUE(aligned(n, 512));
    free(n);
}

TEST(Heap, Mallopt) {
    struct { int option, value, result; } cases[] = {
        {M_TOP_PAD, -1, 0}, {M_MMAP_THRESHOLD, -1, 0}, {M_MMAP_THRESHOLD, 100, 0},
        {M_MMAP_THRESHOLD, 4194321, 0}, {M_MMAP_THRESHOLD, (int)page - 1, 0}, {-1, 5, 0}, {1, 5, 0},
        {M_MMAP_THRESHOLD, 4194320, 1}, {M_MMAP_THRESHOLD, (int)page, 1}, {M_TOP_PAD, 1, 1},
    };
    for (auto c : cases) EXPECT_EQ(mallopt(c.option, c.value), c.result) << c.option << " " << c.value;
    // With a one-page threshold a two-page request is mapped, and blocks above the new limit
    // still free normally.
    void * big = malloc(3 * page);
    EXPECT_EQ(malloc_usable_size(big), 4 * page - 16);
    EXPECT_EQ(mallopt(M_MMAP_THRESHOLD, 524289), 1);
    free(big);
    EXPECT_EQ(mallopt(M_TOP_PAD, 10485760), 1);
    EXPECT_EQ(malloc_trim(0), 0);
    EXPECT_EQ(malloc_get_state(), nullptr);
    EXPECT_EQ(malloc_set_state(nullptr), 0);
}

TEST(Heap, RemoteFreesWaitOnTheReturnList) {
    // Sizes no other test uses, so the free list of the bucket starts empty.
    void * a = malloc(9000);
    void * b = malloc(9000);
    std::thread([a] { free(a); }).join();
    opaque_free(b);
    EXPECT_EQ(malloc(9000), b);           // the owner's own free list first
    EXPECT_EQ(malloc(9000), a);           // then everything returned, at once
    free(a);
    free(b);
}

TEST(Heap, EndedThreadsHandOnTheirHeaps) {
    // Each thread gets the heap of the one before, with the block it freed.
    void * first = nullptr;
    for (int i = 0; i < 300; i += 1) {
        void * got = nullptr;
        std::thread([&got] {
            got = malloc(12345);
            free(got);
        }).join();
        if (i == 0) first = got;
        ASSERT_EQ(got, first) << i;
    }
}

TEST(Heap, StandardContainersAndPmr) {
    std::vector<std::string> v;
    std::map<int, std::string> m;
    std::unordered_map<std::string, int> u;
    for (int i = 0; i < 5000; i += 1) {
        v.push_back(std::string(i % 100, 'a' + i % 26));
        m[i] = v.back();
        u[std::to_string(i)] = i;
    }
    for (int i = 0; i < 5000; i += 1) {
        ASSERT_EQ(m[i], v[i]);
        ASSERT_EQ(u[std::to_string(i)], i);
    }
    std::pmr::synchronized_pool_resource pool;
    std::pmr::vector<std::pmr::string> pv(&pool);
    for (int i = 0; i < 2000; i += 1) pv.emplace_back(std::string(i % 300, 'x'));
    for (int i = 0; i < 2000; i += 1) ASSERT_EQ(pv[i].size(), (size_t)(i % 300));
    void * small = std::pmr::new_delete_resource()->allocate(4, 4);
    std::pmr::new_delete_resource()->deallocate(small, 4, 4);
    void * wide = std::pmr::new_delete_resource()->allocate(100, 256);
    EXPECT_TRUE(aligned(wide, 256));
    std::pmr::new_delete_resource()->deallocate(wide, 100, 256);
}

} // namespace
