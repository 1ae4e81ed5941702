// The allocator's core: the master area over sbrk, one heap per thread with 91 buckets of
// never-split blocks, remote frees on the owner bucket's return list, mmap for large blocks.
//
// Contract of the hot paths (doMalloc, doFree): the owner thread touches only its own heap; it
// takes no lock and makes no atomic read-modify-write unless its free list is empty and blocks
// wait on the bucket's return list, or its reserve is used up.
#include "heap.hh"
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include "arch/pause.hh"
#include "assert.hh"
#include "bits/debug.hh"
#include "bits/interrupts.hh"
#include "heap_internal.hh"
#include "interpose.hh"

// An invariant of the heap's own data, reported with the given text.
#define heap_assert(expr, text) \
    (QEL_LIKELY(expr) ? (void)0 : __assert_fail(text, __FILE__, __LINE__, __PRETTY_FUNCTION__))

extern "C" {
QEL_API unsigned long __page_size;
QEL_API int __map_prot;
}

namespace qel::heap {

const unsigned int bucketSizes[NoBucketSizes] = {
    32, 48, 64, 80, 112, 128, 144, 160, 192, 224,
    272, 320, 384, 448, 528, 640, 768, 896, 1040, 1536,
    2064, 2560, 3072, 3584, 4112, 6144, 8208, 9216, 10240, 11264,
    12288, 13312, 14336, 15360, 16400, 18432, 20480, 22528, 24576, 26624,
    28672, 30720, 32784, 36864, 40960, 45056, 49152, 53248, 57344, 61440,
    65552, 73728, 81920, 90112, 98304, 106496, 114688, 122880, 131088, 147456,
    163840, 180224, 196608, 212992, 229376, 245760, 262160, 294912, 327680, 360448,
    393216, 425984, 458752, 491520, 524304, 655360, 786432, 917504, 1048592, 1179648,
    1310720, 1441792, 1572864, 1703936, 1835008, 1966080, 2097168, 2621440, 3145728, 3670016,
    4194320,
};

HeapMaster heapMaster;
bool traceHeapFlag = false;

using Storage = Heap::Storage;
using Header = Heap::Storage::Header;
using FreeHeader = Heap::FreeHeader;

void threadEnd(void *);

namespace {

volatile bool heapMasterBootFlag = false;
unsigned char lookup[LookupSizes];

// The calling thread's heap and its state, each on a line of its own.  Initial-exec: the library
// is loaded with the program, and a TLS access here must not call into the dynamic loader.
struct alignas(64) ManagerSlot {
    Heap * heapManager;
};
struct alignas(64) BootSlot {
    bool heapManagerBootFlag;       // given a heap not yet returned
    bool threadEnded;               // the thread's exit hook has returned its heap
};
__thread ManagerSlot tlsManager __attribute__((tls_model("initial-exec")));
__thread BootSlot tlsBoot __attribute__((tls_model("initial-exec")));

// Its destructor returns the heap of a thread that ends without heapManagerDtor.
pthread_key_t threadEndKey;


size_t floor2(size_t x, size_t align) {
    heap_assert(is_pow2(align), "is_pow2( align )");
    return x & -align;
}

// Lower bound: the first index whose value is at least key (dim when none).
unsigned int Bsearchl(unsigned int key, const unsigned int * vals, unsigned int dim) {
    unsigned int lo = 0, hi = dim;
    while (lo < hi) {
        unsigned int mid = (lo + hi) / 2;
        if (key > vals[mid]) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

uintptr_t & word0(Header * header) { return header->kind.real.word; }
Header * headerOf(Storage * block) { return &block->header; }
Storage * storageOf(Header * header) { return (Storage *)header; }
char * dataOf(Header * header) { return (char *)(header + 1); }

[[noreturn]] void noMemory(size_t size) {
    abortf("**** Error **** insufficient heap memory available to allocate %zd new bytes.", size);
}

[[noreturn]] void outsideHeap(const char * name, void * addr) {
    abortf("**** Error **** attempt to %s storage %p with address outside the heap.\n"
          "Possible cause is duplicate free on same block or overwriting of memory.",
          name, addr);
}

void heapMasterCtor() {
    heap_assert(bucketSizes[0] == (16 + sizeof(Heap::Storage)), "bucketSizes[0] == (16 + sizeof(Heap.Storage))");
    HeapMaster & m = heapMaster;
    __page_size = sysconf(_SC_PAGESIZE);
    m.pageSize = __page_size;
    __map_prot = PROT_READ | PROT_WRITE | PROT_EXEC;
    m.extLock = false;
    m.mgrLock = false;

    char * brk = (char *)sbrk(0);
    size_t pad = ceiling2((uintptr_t)brk, libAlign) - (uintptr_t)brk;
    if (pad != 0) sbrk(pad);
    m.heapBegin = m.heapEnd = brk + pad;
    m.heapRemaining = 0;

    m.heapExpand = malloc_expansion();
    m.mmapStart = malloc_mmap_start();
    m.maxBucketsUsed = Bsearchl(m.mmapStart, bucketSizes, NoBucketSizes);
    heap_assert((m.mmapStart >= m.pageSize) && (bucketSizes[NoBucketSizes - 1] >= m.mmapStart),
                "(mmapStart >= pageSize) && (bucketSizes[NoBucketSizes - 1] >= mmapStart)");
    heap_assert(m.maxBucketsUsed < NoBucketSizes, "maxBucketsUsed < NoBucketSizes");
    heap_assert(m.mmapStart <= bucketSizes[m.maxBucketsUsed], "mmapStart <= bucketSizes[maxBucketsUsed]");

    m.heapManagersList = m.freeHeapManagersList = nullptr;
    m.heapManagersStorage = m.heapManagersStorageEnd = nullptr;
    HeapStatisticsCtor(m.stats);
    m.threads_started = m.threads_exited = m.new_heap = m.reused_heap = 0;
    m.sbrk_storage = 0;
    m.sbrk_calls = 0;
    m.stats_fd = 2;
    m.allocUnfreed = 0;

    unsigned int idx = 0;
    for (unsigned int i = 0; i < LookupSizes; i += 1) {
        if (i > bucketSizes[idx]) idx += 1;
        lookup[i] = (unsigned char)idx;
        heap_assert(i <= bucketSizes[idx], "i <= bucketSizes[idx]");
        heap_assert((i <= 32 && idx == 0) || (i > bucketSizes[idx - 1]),
                    "(i <= 32 && idx == 0) || (i > bucketSizes[idx - 1])");
    }

    // Creating a key allocates nothing; its destructor runs in every thread that set a value.
    pthread_key_create(&threadEndKey, threadEnd);
    heapMasterBootFlag = true;
}

// Called with mgrLock held; on failure it returns null with the mapping length and errno, so that
// the caller reports after releasing the lock.
Heap * getHeap(size_t & mapLength, int & mapErrno) {
    HeapMaster & m = heapMaster;
    Heap * heap;
    if (m.freeHeapManagersList != nullptr) {
        heap = m.freeHeapManagersList;
        m.freeHeapManagersList = heap->nextFreeHeapManager;
        m.reused_heap += 1;
    } else {
        if (m.heapManagersStorage == nullptr || m.heapManagersStorage + 1 > m.heapManagersStorageEnd) {
            // libc counts the online processors in an int: a count past its range (a list such
            // as 0-2147483647) comes back negative, and is that count taken as unsigned.
            size_t n = (unsigned int)get_nprocs();
            if (n == 0) n = 1;
            mapLength = n * sizeof(Heap);
            void * records = mmap(nullptr, mapLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (records == MAP_FAILED) {
                mapErrno = errno;
                return nullptr;
            }
            m.heapManagersStorage = (Heap *)records;
            m.heapManagersStorageEnd = m.heapManagersStorage + n;
        }
        heap = m.heapManagersStorage;
        m.heapManagersStorage += 1;
        heap->nextHeapManager = m.heapManagersList;
        m.heapManagersList = heap;
        m.new_heap += 1;
        for (unsigned int i = 0; i < NoBucketSizes; i += 1) {
            FreeHeader & f = heap->freeLists[i];
            f.returnLock = false;
            f.returnList = nullptr;
            f.freeList = nullptr;
            f.homeManager = heap;
            f.blockSize = bucketSizes[i];
        }
        heap->heapBuffer = nullptr;
        heap->heapReserve = 0;
        heap->nextFreeHeapManager = nullptr;
        heap->allocUnfreed = 0;
    }
    return heap;
}

// The returned heap may go to another thread at once: this thread stops using it.
void returnHeap() {
    HeapMaster & m = heapMaster;
    Heap * heap = tlsManager.heapManager;
    lock(m.mgrLock);
    heap->nextFreeHeapManager = m.freeHeapManagersList;
    m.freeHeapManagersList = heap;
    m.stats += heap->stats;
    HeapStatisticsCtor(heap->stats);
    m.threads_exited += 1;
    unlock(m.mgrLock);
    tlsBoot.heapManagerBootFlag = false;
    tlsManager.heapManager = nullptr;
}

inline Heap * ensureHeap() {
    Heap * heap = tlsManager.heapManager;
    if (QEL_UNLIKELY(heap == nullptr)) {
        heapManagerCtor();          // through the dynamic symbol: a threading library may replace it
        heap = tlsManager.heapManager;
    }
    return heap;
}

// Asynchronous signals wait while a lock is held across system calls, or a reserve is half
// refilled: a signal's report allocates for its back trace, and on this thread that allocation
// could need the very lock held, or refill the same reserve again.
struct SignalsHeld {
    sigset_t old;
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
    }
    void release() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

// The master area: storage handed to the reserves, grown by sbrk under extLock.
void * master_extend(size_t size) {
    HeapMaster & m = heapMaster;
    lock(m.extLock);
    size_t rem;
    if (m.heapRemaining < size) {
        size_t increase = ceiling2(size > m.heapExpand ? size : m.heapExpand, m.pageSize);
        char * old = (char *)sbrk(increase);
        if (old == (char *)-1) {
            unlock(m.extLock);
            noMemory(size);
        }
        char * end = old + increase;
        // Other code moved the break since the last growth: what was left over is no longer ours
        // to hand out, the new storage begins where sbrk put it, at the next 16-byte boundary
        // (that code may leave the break anywhere).  The boundary may cost bytes the request
        // needs: then the break moves on by 16 more.
        if (old != (char *)m.heapEnd + m.heapRemaining) {
            m.heapEnd = (char *)ceiling2((uintptr_t)old, libAlign);
            m.heapRemaining = 0;
            if ((char *)m.heapEnd + size > end) {
                if (sbrk(libAlign) == (void *)-1) {
                    unlock(m.extLock);
                    noMemory(size);
                }
                end += libAlign;
                increase += libAlign;
            }
        }
        char * first = (char *)floor2((uintptr_t)old, m.pageSize);
        if (mprotect(first, end - first, __map_prot) != 0) {
            int err = errno;
            unlock(m.extLock);
            abortf("**** Error **** attempt to make heap storage executable for thunks and mprotect failed with errno %d.",
                  err);
        }
        rem = end - (char *)m.heapEnd - size;       // heapRemaining + increase - size
        m.sbrk_calls += 1;
        m.sbrk_storage += increase;
    } else {
        rem = m.heapRemaining - size;
    }
    void * block = m.heapEnd;
    m.heapRemaining = rem;
    m.heapEnd = (char *)m.heapEnd + size;
    unlock(m.extLock);
    return block;
}

// The calling thread's reserve; no lock.
Storage * manager_extend(Heap * heap, size_t size) {
    if (heap->heapReserve < size) {
        SignalsHeld held;
        size_t rem = heap->heapReserve;
        if (rem >= bucketSizes[0]) {
            // The leftover becomes one free block of the largest bucket it can hold.
            unsigned int bucket = Bsearchl((unsigned int)rem, bucketSizes, heapMaster.maxBucketsUsed);
            heap_assert(bucket <= heapMaster.maxBucketsUsed, "0 <= bucket && bucket <= heapMaster.maxBucketsUsed");
            if (bucketSizes[bucket] > rem) bucket -= 1;
            Storage * leftover = (Storage *)heap->heapBuffer;
            leftover->header.kind.real.next = heap->freeLists[bucket].freeList;
            heap->freeLists[bucket].freeList = leftover;
        }
        size_t expand = heapMaster.heapExpand / 10;
        size_t increase = ceiling2(size > expand ? size : expand, libAlign);
        heap->heapBuffer = master_extend(increase);
        heap->heapReserve = increase;
        held.release();
    }
    Storage * block = (Storage *)heap->heapBuffer;
    heap->heapReserve -= size;
    heap->heapBuffer = (char *)heap->heapBuffer + size;
    return block;
}

void fillNew(Header * header, size_t tsize) {
    size_t n = tsize - sizeof(Header);
    memset(dataOf(header), 0xff, n < 1024 ? n : 1024);
}

// Fills the data of a freed bucket block of size bytes with 0xff: all of it up to 2048 bytes,
// else the first and the last 1024. The data of every bucket is a multiple of 16 bytes. Up to
// 256 of them the stores are in line, a fixed number that overlap where the block is shorter:
// a call of memset, or a loop whose count follows the size, would cost more than the stores
// (the branch that ends such a loop is mispredicted whenever sizes vary).
inline void scrub(Header * header, size_t size) {
    typedef unsigned long long line16 __attribute__((vector_size(16), aligned(16), may_alias));
    size_t dsize = size - sizeof(Header);
    char * data = dataOf(header);
    const line16 ones = {~0ull, ~0ull};
    if (dsize <= 128) {
        // Offsets 0, 16, 32, 48 and last - 48 ... last, each clamped into the block.
        size_t last = dsize - 16;
        size_t a = last < 16 ? last : 16, b = last < 32 ? last : 32, c = last < 48 ? last : 48;
        size_t d = last > 16 ? last - 16 : 0, e = last > 32 ? last - 32 : 0, f = last > 48 ? last - 48 : 0;
        *(line16 *)data = ones;
        *(line16 *)(data + a) = ones;
        *(line16 *)(data + b) = ones;
        *(line16 *)(data + c) = ones;
        *(line16 *)(data + f) = ones;
        *(line16 *)(data + e) = ones;
        *(line16 *)(data + d) = ones;
        *(line16 *)(data + last) = ones;
    } else if (dsize <= 256) {
        for (unsigned i = 0; i < 128; i += 16) {
            *(line16 *)(data + i) = ones;
            *(line16 *)(data + dsize - 128 + i) = ones;
        }
    } else if (dsize <= 2048) {
        memset(data, 0xff, dsize);
    } else {
        memset(data, 0xff, 1024);
        memset(data + dsize - 1024, 0xff, 1024);
    }
}

// Whether the page holding p is mapped: below the master area a header is read only then.
bool pageMapped(void * p) {
    unsigned char resident;
    int err = errno;
    bool mapped = mincore((void *)floor2((uintptr_t)p, heapMaster.pageSize), 1, &resident) == 0 || errno != ENOMEM;
    errno = err;
    return mapped;
}

// Large blocks are page-aligned mappings whose header has the mapped flag.
bool isMapping(Header * header, uintptr_t word) {
    return (word & MapperBit) != 0 && ((uintptr_t)header & (heapMaster.pageSize - 1)) == 0;
}

// fork while another thread holds one of the allocator's locks: take them all first, so the
// child starts with every lock free and every list whole.  Only here are two locks held at once;
// no other path waits for a lock while holding one, so the order cannot deadlock.
void forkPrepare() {
    lock(heapMaster.mgrLock);
    lock(heapMaster.extLock);
    for (Heap * h = heapMaster.heapManagersList; h != nullptr; h = h->nextHeapManager)
        for (FreeHeader & f : h->freeLists) lock(f.returnLock);
}

void forkRelease() {
    for (Heap * h = heapMaster.heapManagersList; h != nullptr; h = h->nextHeapManager)
        for (FreeHeader & f : h->freeLists) unlock(f.returnLock);
    unlock(heapMaster.extLock);
    unlock(heapMaster.mgrLock);
}

} // namespace

void threadEnd(void *) {
    if (tlsBoot.heapManagerBootFlag) returnHeap();
    tlsBoot.threadEnded = true;
}

void HeapStatisticsCtor(HeapStatistics & stats) { memset(&stats, 0, sizeof stats); }

HeapStatistics & operator+=(HeapStatistics & lhs, const HeapStatistics & rhs) {
    for (unsigned int i = 0; i < CntTriples; i += 1) {
        lhs.counters[i].calls += rhs.counters[i].calls;
        lhs.counters[i].calls_0 += rhs.counters[i].calls_0;
        lhs.counters[i].request += rhs.counters[i].request;
        lhs.counters[i].alloc += rhs.counters[i].alloc;
    }
    return lhs;
}

void lock(spinlock_t & lock) {
    unsigned int spin = SPIN_START;
    for (;;) {
        if (!__atomic_load_n(&lock, __ATOMIC_RELAXED) && !__atomic_test_and_set(&lock, __ATOMIC_ACQUIRE)) return;
        for (unsigned int i = 0; i < spin; i += 1) qel_pause();
        spin += spin;
        if (spin > SPIN_END) spin = SPIN_END;
    }
}

void unlock(spinlock_t & lock) { __atomic_clear(&lock, __ATOMIC_RELEASE); }

Heap * thisHeap() { return tlsManager.heapManager; }

// The counters of the calling thread's heap.
QEL_NOPREEMPT void incCalls(size_t counter) { tlsManager.heapManager->stats.counters[counter].calls += 1; }
QEL_NOPREEMPT void incZeroCalls(size_t counter) { tlsManager.heapManager->stats.counters[counter].calls_0 += 1; }
QEL_NOPREEMPT void incUnfreed(long offset) { tlsManager.heapManager->allocUnfreed += offset; }

BlockInfo headers(const char * name, void * addr) {
    HeapMaster & m = heapMaster;
    Header * header = (Header *)addr - 1;
    // Below the master area there can only be a mapping (the kernel may place one there): a
    // 16-aligned address in a mapped page past the first.  Anything else there is reported
    // without reading it.
    bool below = (void *)header < m.heapBegin;
    if (below && ((uintptr_t)header < m.pageSize || ((uintptr_t)addr & (libAlign - 1)) != 0 || !pageMapped(header)))
        outsideHeap(name, addr);
    uintptr_t word = word0(header);
    size_t alignment = libAlign;
    if (word & AlignmentBit) {
        alignment = word & ~AlignmentBit;
        size_t offset = header->kind.fake.offset;
        // (a block realigned in place keeps its offset: see RealignInPlaceMax)
        if (below && (!is_pow2(alignment) || alignment < libAlign ||
                      offset > (alignment > RealignInPlaceMax ? alignment : RealignInPlaceMax)))
            outsideHeap(name, addr);
        if (alignment < libAlign || !is_pow2(alignment)) badAlignment(alignment);
        header = (Header *)((char *)header - offset);
        if (below && !pageMapped(header)) outsideHeap(name, addr);
        word = word0(header);
    }
    if (isMapping(header, word)) {
        heap_assert(addr < m.heapBegin || m.heapEnd < addr, "addr < heapBegin || heapEnd < addr");
        return {header, nullptr, word & ~FlagBits, alignment, true};
    }
    if (below || (void *)header < m.heapBegin || (void *)header > m.heapEnd) outsideHeap(name, addr);
    FreeHeader * freeHead = (FreeHeader *)(word & ~FlagBits);
    if (freeHead == nullptr || freeHead < &freeHead->homeManager->freeLists[0] ||
        freeHead >= &freeHead->homeManager->freeLists[NoBucketSizes])
        abortf("**** Error **** attempt to %s storage %p with corrupted header.\n"
              "Possible cause is duplicate free on same block or overwriting of header information.",
              name, addr);
    return {header, freeHead, freeHead->blockSize, alignment, false};
}

namespace {

// A call of an entry point asking for size bytes.
inline void countCall(StatsOverlay & stats, size_t size) {
    if (size == 0) stats.calls_0 += 1;
    else stats.calls += 1;
    stats.request += size;
}

// Every allocation that doMalloc does not finish in line (see there); it reports a broken
// invariant.
QEL_NOPREEMPT void * mallocGeneral(size_t size, unsigned int counter) {
    Heap * heap = ensureHeap();
    StatsOverlay & stats = heap->stats.counters[counter];
    countCall(stats, size);
    if (QEL_UNLIKELY(size > maxRequest(__page_size))) return nullptr;     // nothing allocated: unfreed unchanged
    heap->allocUnfreed += size;

    size_t tsize = size + sizeof(Header);
    Header * header;
    if (QEL_LIKELY(tsize < heapMaster.mmapStart)) {
        unsigned int bucket = tsize < LookupSizes ? lookup[tsize]
                                                  : Bsearchl((unsigned int)tsize, bucketSizes, heapMaster.maxBucketsUsed);
        heap_assert(bucket <= heapMaster.maxBucketsUsed, "0 <= bucket && bucket <= heapMaster.maxBucketsUsed");
        FreeHeader * freeHead = &heap->freeLists[bucket];
        heap_assert(freeHead <= &heap->freeLists[heapMaster.maxBucketsUsed],
                    "freeHead <= &freeLists[heapMaster.maxBucketsUsed]");
        heap_assert(tsize <= freeHead->blockSize, "tsize <= freeHead->blockSize");
        tsize = freeHead->blockSize;
        stats.alloc += tsize;

        Storage * block = freeHead->freeList;
        if (QEL_LIKELY(block != nullptr)) {
            freeHead->freeList = block->header.kind.real.next;
        } else if (__atomic_load_n(&freeHead->returnList, __ATOMIC_RELAXED) != nullptr) {
            // Take every block other threads returned to this bucket with one acquisition.
            lock(freeHead->returnLock);
            block = freeHead->returnList;
            __atomic_store_n(&freeHead->returnList, nullptr, __ATOMIC_RELAXED);
            unlock(freeHead->returnLock);
            heap_assert(block, "block");
            heap->stats.return_pulls += 1;
            freeHead->freeList = block->header.kind.real.next;
        } else {
            disable_interrupts();
            block = manager_extend(heap, tsize);
            enable_interrupts(false);
            fillNew(headerOf(block), tsize);
        }
        header = headerOf(block);
        header->kind.real.home = freeHead;
    } else {
        size_t length = ceiling2(tsize, __page_size);
        if (length == 0) noMemory(tsize);         // rounding wrapped: no mapping can be that long
        tsize = length;
        stats.alloc += tsize;
        heap->stats.mmap_calls += 1;
        heap->stats.mmap_storage_request += size;
        heap->stats.mmap_storage_alloc += tsize;
        disable_interrupts();
        void * map = mmap(nullptr, tsize, __map_prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        int err = errno;
        enable_interrupts(false);
        if (map == MAP_FAILED) {
            if (err == ENOMEM) noMemory(tsize);
            abortf("**** Error **** attempt to allocate large object (> %zu) of size %zu bytes and mmap failed with errno %d.",
                  heapMaster.mmapStart, size, err);
        }
        header = (Header *)map;
        header->kind.real.blockSize = tsize | MapperBit;
        fillNew(header, tsize);
    }
    header->kind.real.size = size;
    void * addr = dataOf(header);
    heap_assert(((uintptr_t)addr & ((16) - 1)) == 0, "((uintptr_t)addr & ((16) - 1)) == 0");
    if (QEL_UNLIKELY(traceHeapFlag)) {
        char buffer[64];
        __qelabi_bits_print_buffer(2, buffer, sizeof buffer, "%p = Malloc( %zu ) (allocated %zu)\n", addr, size, tsize);
    }
    return addr;
}

// Every free that doFree does not finish in line (see there); it reports a bad address or a
// broken invariant.
QEL_NOPREEMPT void freeGeneral(void * addr) {
    heap_assert(addr, "addr");
    // A thread whose exit hook already returned its heap frees without one: its blocks go back
    // through the return lists and it counts in the master's record.
    Heap * heap = tlsManager.heapManager;
    if (QEL_UNLIKELY(heap == nullptr) && !tlsBoot.threadEnded) heap = ensureHeap();

    BlockInfo info = headers("free", addr);
    Header * header = info.header;
    FreeHeader * freeHead = info.freeHead;
    size_t size = info.size;
    bool mapped = info.mapped;
    size_t rsize = header->kind.real.size;
    if (QEL_UNLIKELY(heap == nullptr)) lock(heapMaster.mgrLock);
    HeapStatistics & counts = heap != nullptr ? heap->stats : heapMaster.stats;
    StatsOverlay & stats = counts.counters[FREE];
    countCall(stats, rsize);
    stats.alloc += size;
    (heap != nullptr ? heap->allocUnfreed : heapMaster.allocUnfreed) -= rsize;
    if (mapped) {
        counts.munmap_calls += 1;
        counts.munmap_storage_request += rsize;
        counts.munmap_storage_alloc += size;
    }
    if (QEL_UNLIKELY(heap == nullptr)) unlock(heapMaster.mgrLock);
    if (mapped) {
        if (munmap(header, size) == -1)
            abortf("**** Error **** attempt to deallocate large object %p and munmap failed with errno %d.\n"
                  "Possible cause is invalid delete pointer: either not allocated or with corrupt header.",
                  addr, errno);
    } else {
        heap_assert(freeHead, "freeHead");
        if (QEL_UNLIKELY(interrupt_hooks_replaced())) {
            disable_interrupts();
            scrub(header, size);
            enable_interrupts(false);
        } else {
            scrub(header, size);
        }
        Storage * block = storageOf(header);
        if (freeHead->homeManager == heap) {
            header->kind.real.next = freeHead->freeList;
            freeHead->freeList = block;
        } else {
            // Stored atomically: the owner looks at the list without the lock (the lock orders
            // the block's contents).
            lock(freeHead->returnLock);
            header->kind.real.next = freeHead->returnList;
            __atomic_store_n(&freeHead->returnList, block, __ATOMIC_RELAXED);
            unlock(freeHead->returnLock);
        }
    }
    if (QEL_UNLIKELY(traceHeapFlag)) {
        char buffer[64];
        __qelabi_bits_print_buffer(2, buffer, sizeof buffer, "Free( %p ) size:%zu\n", addr, size);
    }
}

} // namespace

// The hot paths finish the common case in line and call nothing, so that they need no stack
// frame. Everything else, before any change, goes on to the general path, which makes every
// check again and reports what is wrong.

QEL_NOPREEMPT void * doMalloc(size_t size, unsigned int counter) {
    // In line: a thread with a heap asks for a block classified by the table whose bucket's free
    // list holds one, tracing off.
    Heap * heap = tlsManager.heapManager;
    if (QEL_LIKELY(heap != nullptr && size < LookupSizes - sizeof(Header) && !traceHeapFlag)) {
        size_t tsize = size + sizeof(Header);
        unsigned int bucket = lookup[tsize];
        FreeHeader * freeHead = &heap->freeLists[bucket];
        Storage * block = freeHead->freeList;
        if (QEL_LIKELY(block != nullptr && tsize < heapMaster.mmapStart && bucket <= heapMaster.maxBucketsUsed &&
                       tsize <= freeHead->blockSize)) {
            StatsOverlay & stats = heap->stats.counters[counter];
            countCall(stats, size);
            heap->allocUnfreed += size;
            stats.alloc += freeHead->blockSize;
            freeHead->freeList = block->header.kind.real.next;
            Header * header = headerOf(block);
            header->kind.real.home = freeHead;
            header->kind.real.size = size;
            return dataOf(header);
        }
    }
    return mallocGeneral(size, counter);
}

QEL_NOPREEMPT void doFree(void * addr) {
    // In line: the owner frees a plain block (no flag: neither behind a fake header nor mapped)
    // of at most 256 data bytes in the master area, tracing off and the interrupt hooks the
    // library's own.
    Heap * heap = tlsManager.heapManager;
    Header * header = (Header *)addr - 1;
    if (QEL_LIKELY(addr != nullptr && heap != nullptr && (void *)header >= heapMaster.heapBegin &&
                   (void *)header <= heapMaster.heapEnd && !traceHeapFlag)) {
        uintptr_t word = word0(header);
        FreeHeader * freeHead = (FreeHeader *)word;
        if (QEL_LIKELY((word & FlagBits) == 0 && freeHead >= &heap->freeLists[0] &&
                       freeHead < &heap->freeLists[NoBucketSizes] && freeHead->homeManager == heap &&
                       freeHead->blockSize <= 256 + sizeof(Header) && !interrupt_hooks_replaced())) {
            size_t size = freeHead->blockSize, rsize = header->kind.real.size;
            StatsOverlay & stats = heap->stats.counters[FREE];
            countCall(stats, rsize);
            stats.alloc += size;
            heap->allocUnfreed -= rsize;
            scrub(header, size);
            header->kind.real.next = freeHead->freeList;
            freeHead->freeList = storageOf(header);
            return;
        }
    }
    freeGeneral(addr);
}

// A request of size plus alignment bytes that no block can hold.
bool unrepresentable(size_t size, size_t alignment) {
    size_t total;
    return __builtin_add_overflow(size, alignment, &total) || total > maxRequest(__page_size);
}

void * memalignNoStats(size_t alignment, size_t size, unsigned int counter) {
    if (alignment < libAlign || !is_pow2(alignment)) badAlignment(alignment);
    if (alignment == libAlign || size == 0) return doMalloc(size, counter);
    if (unrepresentable(size, alignment)) return nullptr;
    char * addr = (char *)doMalloc(size + alignment, counter);
    if (addr == nullptr) return nullptr;
    char * user = (char *)ceiling2((uintptr_t)addr + libAlign, alignment);
    Header * real = (Header *)addr - 1;
    real->kind.real.size = size;
    incUnfreed(-(long)alignment);
    Header * fake = (Header *)user - 1;
    fake->kind.fake.offset = (char *)fake - (char *)real;
    fake->kind.fake.alignment = alignment | AlignmentBit;
    return user;
}

bool setMmapStart(size_t value) {
    HeapMaster & m = heapMaster;
    if (value < __page_size || value > bucketSizes[NoBucketSizes - 1]) return false;
    m.mmapStart = value;
    m.maxBucketsUsed = Bsearchl((unsigned int)value, bucketSizes, NoBucketSizes);
    heap_assert(m.maxBucketsUsed < NoBucketSizes, "maxBucketsUsed < NoBucketSizes");
    heap_assert(m.mmapStart <= bucketSizes[m.maxBucketsUsed], "mmapStart <= bucketSizes[maxBucketsUsed]");
    return true;
}

Heap * callerHeap() { return ensureHeap(); }

size_t ceiling2(size_t x, size_t align) {
    heap_assert(is_pow2(align), "is_pow2( align )");
    return -(-x & -align);
}

void badAlignment(size_t alignment) {
    abortf("**** Error **** alignment %zu for memory allocation is less than %d and/or not a power of 2.", alignment,
          (int)libAlign);
}

} // namespace qel::heap

using namespace qel::heap;

extern "C" {

void heapManagerCtor(void) {
    if (QEL_UNLIKELY(!heapMasterBootFlag)) heapMasterCtor();
    // Checked before taking the lock: a report with an allocator lock held would hang.
    heap_assert(!tlsBoot.heapManagerBootFlag, "! heapManagerBootFlag");
    size_t mapLength = 0;
    int mapErrno = 0;
    SignalsHeld held;
    lock(heapMaster.mgrLock);
    Heap * heap = getHeap(mapLength, mapErrno);
    if (heap != nullptr) {
        HeapStatisticsCtor(heap->stats);
        heapMaster.threads_started += 1;
    }
    unlock(heapMaster.mgrLock);
    held.release();
    if (heap == nullptr) {
        if (mapErrno == ENOMEM) noMemory(mapLength);
        qel::abortf("**** Error **** attempt to allocate block of heaps of size %zu bytes and mmap failed with errno %d.",
                   mapLength, mapErrno);
    }
    tlsManager.heapManager = heap;
    tlsBoot.heapManagerBootFlag = true;
    // Setting a thread-specific value allocates nothing (the first keys live in the thread).
    pthread_setspecific(threadEndKey, heap);
}

void heapManagerDtor(void) {
    if (!tlsBoot.heapManagerBootFlag) return;
    returnHeap();
}

size_t malloc_expansion(void) { return DefaultHeapExpansion; }
size_t malloc_mmap_start(void) { return DefaultMmapStart; }
size_t malloc_unfreed(void) { return DefaultHeapUnfreed; }

} // extern "C"

namespace qel {
void memory_startup() {
    if (!heapMasterBootFlag) heapManagerCtor();
    // Registered here rather than at the first allocation: registering may allocate.
    pthread_atfork(forkPrepare, forkRelease, forkRelease);
}

void memory_shutdown() { heapManagerDtor(); }

void no_memory$(size_t size) { heap::noMemory(size); }
} // namespace qel
