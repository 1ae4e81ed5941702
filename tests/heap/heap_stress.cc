// Threads allocating, reallocating and freeing at random, across every bucket and the mmap
// threshold, with random alignments and zero fill, passing blocks to each other to free.  Every
// block's contents are checked before it is given up.  Threads come in rounds, so later ones take
// over the heaps of ended ones.
//   heap_stress THREADS ROUNDS OPERATIONS
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <mutex>
#include <thread>
#include <vector>
#include "qel.hh"

namespace {

struct Block {
    unsigned char * p = nullptr;
    size_t size = 0, align = 16;
    bool zero = false;          // zero-filled: realloc must zero what it adds
    uint64_t tag = 0;
};

// Blocks handed from one thread to another, freed by the receiver.
struct Mailbox {
    std::mutex lock;
    std::vector<Block> blocks;
};

int nthreads;
std::vector<Mailbox> boxes;
std::mutex report_lock;
int failures = 0;

void fail(const char * what, const Block & b) {
    std::lock_guard<std::mutex> g(report_lock);
    if (failures++ < 10) printf("FAIL %s: %p size %zu align %zu\n", what, (void *)b.p, b.size, b.align);
}

struct Rng {
    uint64_t s;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    size_t below(size_t n) { return next() % n; }
};

unsigned char pattern(uint64_t tag, size_t i) { return (unsigned char)((tag >> (i % 7 * 8)) + i * 31); }

// Small blocks are filled and checked whole; large ones at both ends and every 256th byte.
template <typename F>
void each_checked(size_t size, F f) {
    if (size <= 4096) {
        for (size_t i = 0; i < size; i += 1) f(i);
        return;
    }
    for (size_t i = 0; i < 1024; i += 1) f(i);
    for (size_t i = 1024; i < size - 1024; i += 256) f(i);
    for (size_t i = size - 1024; i < size; i += 1) f(i);
}

void fill(Block & b) {
    each_checked(b.size, [&](size_t i) { b.p[i] = pattern(b.tag, i); });
}

// The bytes below upto of what fill wrote into a block of the given size.
bool holds(const unsigned char * p, uint64_t tag, size_t size, size_t upto) {
    bool ok = true;
    each_checked(size, [&](size_t i) { ok = ok && (i >= upto || p[i] == pattern(tag, i)); });
    return ok;
}

bool holds(const Block & b) { return holds(b.p, b.tag, b.size, b.size); }

bool zeros(const unsigned char * p, size_t from, size_t to) {
    for (size_t i = from; i < to; i += 1)
        if (p[i] != 0) return false;
    return true;
}

bool aligned(const void * p, size_t a) { return ((uintptr_t)p & (a - 1)) == 0; }

size_t random_size(Rng & r) {
    if (r.below(40) == 0) return 65536 + r.below(1200000);      // large buckets and mappings
    return r.below((size_t)1 << r.below(17));
}

size_t random_align(Rng & r) {
    static const size_t aligns[] = {16, 32, 64, 128, 256, 4096, 65536};
    return aligns[r.below(sizeof aligns / sizeof aligns[0])];
}

// The size, alignment and zero fill every block reports.
void check_header(const Block & b) {
    if (!aligned(b.p, b.align)) fail("alignment", b);
    if (malloc_size(b.p) != b.size) fail("malloc_size", b);
    if (malloc_usable_size(b.p) < b.size) fail("usable size", b);
    if (malloc_zero_fill(b.p) != b.zero) fail("zero fill flag", b);
    size_t a = malloc_alignment(b.p);
    if (b.size != 0 && a != b.align) fail("malloc_alignment", b);
}

Block allocate(Rng & r) {
    Block b;
    b.size = random_size(r);
    b.tag = r.next();
    switch (r.below(10)) {
    case 0: b.p = (unsigned char *)malloc(b.size); break;
    case 1: b.p = (unsigned char *)calloc(1, b.size); b.zero = true; break;
    case 2: b.p = (unsigned char *)aalloc(b.size, 1); break;
    case 3: b.align = random_align(r); b.p = (unsigned char *)memalign(b.align, b.size); break;
    case 4: b.align = random_align(r); b.p = (unsigned char *)amemalign(b.align, 1, b.size); break;
    case 5: b.align = random_align(r); b.p = (unsigned char *)cmemalign(b.align, 1, b.size); b.zero = true; break;
    case 6: {
        b.align = random_align(r);
        void * p = nullptr;
        if (posix_memalign(&p, b.align, b.size) != 0) fail("posix_memalign", b);
        b.p = (unsigned char *)p;
        break;
    }
    case 7: b.p = (unsigned char *)realloc(nullptr, b.size); break;
    case 8: b.align = random_align(r); b.p = (unsigned char *)qel::realloc(nullptr, b.align, b.size); break;
    default: b.p = (unsigned char *)aligned_alloc(8, b.size); break;      // served at 16
    }
    if (b.size == 0) b.align = 16;          // size 0 is never over-aligned
    if (b.p == nullptr) fail("null", b);
    check_header(b);
    if (b.zero && !zeros(b.p, 0, b.size)) fail("zero fill", b);
    fill(b);
    return b;
}

void release(Block & b) {
    if (!holds(b)) fail("contents before free", b);
    check_header(b);
    free(b.p);
    b.p = nullptr;
}

// Change the size of a live block; realloc keeps contents, alignment and zero fill.
void change(Rng & r, Block & b) {
    if (!holds(b)) fail("contents before realloc", b);
    size_t nsize = random_size(r), keep = nsize < b.size ? nsize : b.size;
    switch (r.below(4)) {
    case 0:
    case 1: {
        unsigned char * p = (unsigned char *)realloc(b.p, nsize);
        size_t old = b.size;
        b.p = p;
        b.size = nsize;
        if (nsize == 0 && b.align != 16) b.align = 16;      // an empty block is a plain one
        if (!holds(b.p, b.tag, old, keep)) fail("contents after realloc", b);
        if (b.zero && nsize > old && !zeros(b.p, old, nsize)) fail("zero fill after realloc", b);
        fill(b);
        break;
    }
    case 2: {
        size_t align = random_align(r);
        unsigned char * p = (unsigned char *)qel::realloc(b.p, align, nsize);
        size_t old = b.size;
        b.p = p;
        b.size = nsize;
        b.align = nsize == 0 ? 16 : align;
        if (!holds(b.p, b.tag, old, keep)) fail("contents after aligned realloc", b);
        if (b.zero && nsize > old && !zeros(b.p, old, nsize)) fail("zero fill after aligned realloc", b);
        fill(b);
        break;
    }
    default:
        b.p = (unsigned char *)resize(b.p, nsize);
        b.size = nsize;
        b.zero = false;
        b.align = 16;
        fill(b);
        break;
    }
    check_header(b);
}

void worker(int id, uint64_t seed, int operations) {
    Rng r{seed * 0x9e3779b97f4a7c15ull + 1};
    std::vector<Block> slots(200);
    for (int op = 0; op < operations; op += 1) {
        Block & b = slots[r.below(slots.size())];
        if (b.p == nullptr) {
            b = allocate(r);
            continue;
        }
        switch (r.below(4)) {
        case 0: release(b); break;
        case 1: change(r, b); break;
        case 2: {
            // Hand it to another thread, and free what others handed here.
            if (!holds(b)) fail("contents before hand-over", b);
            Mailbox & to = boxes[r.below(nthreads)];
            {
                std::lock_guard<std::mutex> g(to.lock);
                to.blocks.push_back(b);
            }
            b.p = nullptr;
            std::vector<Block> mine;
            {
                std::lock_guard<std::mutex> g(boxes[id].lock);
                mine.swap(boxes[id].blocks);
            }
            for (Block & m : mine) release(m);
            break;
        }
        default: break;
        }
    }
    for (Block & b : slots)
        if (b.p != nullptr) release(b);
}

} // namespace

int main(int argc, char ** argv) {
    nthreads = argc > 1 ? atoi(argv[1]) : 8;
    int rounds = argc > 2 ? atoi(argv[2]) : 3;
    int operations = argc > 3 ? atoi(argv[3]) : 20000;
    boxes = std::vector<Mailbox>(nthreads);
    for (int round = 0; round < rounds; round += 1) {
        std::vector<std::thread> threads;
        for (int t = 0; t < nthreads; t += 1) threads.emplace_back(worker, t, round * 1000 + t, operations);
        for (auto & t : threads) t.join();
    }
    // What is still in the mailboxes belongs to heaps whose threads have ended.
    for (Mailbox & m : boxes)
        for (Block & b : m.blocks) release(b);
    printf(failures ? "failed\n" : "ok\n");
    return failures != 0;
}
