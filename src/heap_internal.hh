// The allocator's records, shared by the core (heap.cc) and the statistics (heap_stats.cc).
// Nothing here is exported.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "heap.hh"

namespace qel::heap {

constexpr size_t libAlign = 16;             // of every data address; also the header size
constexpr unsigned NoBucketSizes = 91;
constexpr size_t LookupSizes = 65552;        // totals below are classified by table
constexpr unsigned SPIN_START = 4;
constexpr unsigned SPIN_END = 65536;
constexpr unsigned CntTriples = 12;
constexpr size_t DefaultHeapExpansion = 10485760;     // 10 MiB
constexpr size_t DefaultMmapStart = 524289;           // 512 KiB + 1
constexpr size_t DefaultHeapUnfreed = 0;
// An aligned block takes a lower alignment in place when its own is at most this: the offset of its
// fake header is then at most the larger of its alignment and this.
constexpr size_t RealignInPlaceMax = 256;

// Flags in the low bits of a header's word 0.
constexpr uintptr_t AlignmentBit = 1;       // a fake header
constexpr uintptr_t ZeroFillBit = 2;
constexpr uintptr_t MapperBit = 4;
constexpr uintptr_t FlagBits = 7;

enum Counter : unsigned { MALLOC, AALLOC, CALLOC, MEMALIGN, AMEMALIGN, CMEMALIGN, RESIZE, REALLOC, FREE, RETURN, MMAP, MUNMAP };

extern const unsigned int bucketSizes[NoBucketSizes];

using spinlock_t = volatile bool;            // false when free

struct StatsOverlay {
    unsigned int calls, calls_0;
    unsigned long long request, alloc;
};

union HeapStatistics {
    StatsOverlay counters[CntTriples];
    struct {
        unsigned int malloc_calls, malloc_0_calls;
        unsigned long long malloc_storage_request, malloc_storage_alloc;
        unsigned int aalloc_calls, aalloc_0_calls;
        unsigned long long aalloc_storage_request, aalloc_storage_alloc;
        unsigned int calloc_calls, calloc_0_calls;
        unsigned long long calloc_storage_request, calloc_storage_alloc;
        unsigned int memalign_calls, memalign_0_calls;
        unsigned long long memalign_storage_request, memalign_storage_alloc;
        unsigned int amemalign_calls, amemalign_0_calls;
        unsigned long long amemalign_storage_request, amemalign_storage_alloc;
        unsigned int cmemalign_calls, cmemalign_0_calls;
        unsigned long long cmemalign_storage_request, cmemalign_storage_alloc;
        unsigned int resize_calls, resize_0_calls;
        unsigned long long resize_storage_request, resize_storage_alloc;
        unsigned int realloc_calls, realloc_0_calls;
        unsigned long long realloc_storage_request, realloc_storage_alloc;
        unsigned int free_calls, free_null_0_calls;
        unsigned long long free_storage_request, free_storage_alloc;
        unsigned int return_pulls, return_pushes;
        unsigned long long return_storage_request, return_storage_alloc;
        unsigned int mmap_calls, mmap_0_calls;
        unsigned long long mmap_storage_request, mmap_storage_alloc;
        unsigned int munmap_calls, munmap_0_calls;
        unsigned long long munmap_storage_request, munmap_storage_alloc;
    };
};
static_assert(sizeof(HeapStatistics) == CntTriples * sizeof(StatsOverlay));

void HeapStatisticsCtor(HeapStatistics & stats);
HeapStatistics & operator+=(HeapStatistics & lhs, const HeapStatistics & rhs);

struct Heap {
    struct FreeHeader;
    struct Storage {
        struct Header {
            union Kind {
                struct RealHeader {
                    union {
                        FreeHeader * home;              // allocated bucket block: its bucket
                        size_t blockSize;               // mmapped block: mapping length
                        Storage * next;                 // on a free or return list
                        uintptr_t word;                 // all three, with the flag bits
                    };
                    size_t size;                        // the bytes asked for
                } real;
                struct FakeHeader {
                    size_t alignment;                   // with AlignmentBit set
                    size_t offset;                      // back to the real header
                } fake;
            } kind;
        } header;
        // the data follows
    };
    using Header = Storage::Header;

    struct alignas(64) FreeHeader {
        spinlock_t returnLock;      // in a word of its own
        Storage * returnList;       // pushed by other threads under returnLock
        Storage * freeList;         // the owner's, no lock
        Heap * homeManager;
        size_t blockSize;
    };

    FreeHeader freeLists[NoBucketSizes];
    void * heapBuffer;
    size_t heapReserve;
    Heap * nextHeapManager;
    Heap * nextFreeHeapManager;
    int64_t allocUnfreed;
    HeapStatistics stats;
};
static_assert(sizeof(Heap::Storage) == libAlign);
static_assert(sizeof(Heap) % 64 == 0);

struct HeapMaster {
    spinlock_t extLock;
    spinlock_t mgrLock;
    void * heapBegin;
    void * heapEnd;
    size_t heapRemaining;
    size_t pageSize;
    size_t heapExpand;
    size_t mmapStart;
    unsigned int maxBucketsUsed;
    Heap * heapManagersList;
    Heap * freeHeapManagersList;
    Heap * heapManagersStorage;
    Heap * heapManagersStorageEnd;
    HeapStatistics stats;
    unsigned long int threads_started, threads_exited, reused_heap, new_heap;
    unsigned int sbrk_calls;
    unsigned long long int sbrk_storage;
    int stats_fd;
    // Frees made by threads whose exit hook already returned their heap: counted here, under
    // mgrLock, since such a thread has no heap of its own to count in.
    int64_t allocUnfreed;
};

extern HeapMaster heapMaster;

void lock(spinlock_t & lock);
void unlock(spinlock_t & lock);

// The calling thread's heap, null until it has one; callerHeap() gives it one first.
Heap * thisHeap();
Heap * callerHeap();

// The core.  counter is the statistics index of the calling entry point.
void * doMalloc(size_t size, unsigned int counter);
void doFree(void * addr);
void * memalignNoStats(size_t alignment, size_t size, unsigned int counter);
// What the header of a block tells: its real header (behind an alignment's fake one), its bucket
// (null when mapped), its block size and alignment, and whether it is a mapping of its own.
struct BlockInfo {
    Heap::Storage::Header * header;
    Heap::FreeHeader * freeHead;
    size_t size;
    size_t alignment;
    bool mapped;
};
// Checks the block at addr (aborting with name in the message) and reads its header.
BlockInfo headers(const char * name, void * addr);
bool setMmapStart(size_t value);
void incCalls(size_t counter);
void incZeroCalls(size_t counter);
void incUnfreed(long offset);

// Bytes that no request may exceed, and whether size plus alignment exceeds them.
inline size_t maxRequest(size_t page) { return ~(size_t)0 - page; }
bool unrepresentable(size_t size, size_t alignment);
inline bool is_pow2(size_t value) { return value != 0 && (value & (value - 1)) == 0; }
size_t ceiling2(size_t x, size_t align);
[[noreturn]] void badAlignment(size_t alignment);

// The tracing switch read by the core after every allocation and free.
extern bool traceHeapFlag;

// Statistics: totals of every heap (under mgrLock), clearing them, a dump of one heap's free lists.
HeapStatistics & collectStats(HeapStatistics & stats);
void clearStats();
void malloc_stats_clear();
size_t prtFree(Heap & manager);
bool prtFree();
bool prtFreeOn();
bool prtFreeOff();

} // namespace qel::heap
