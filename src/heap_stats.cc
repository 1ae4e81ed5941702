// The allocator's statistics: totals over every heap, the text and XML reports, the tracing
// switch, and the end-of-run reports of a program whose main returned.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include "assert.hh"
#include "bits/debug.hh"
#include "bits/file_write_internal.hh"
#include "heap.hh"
#include "heap_internal.hh"
#include "interpose.hh"

namespace qel::heap {
namespace {
bool prtFreeFlag = false;       // kept for a free-list dump at exit; nothing reads it
} // namespace

HeapStatistics & collectStats(HeapStatistics & stats) {
    lock(heapMaster.mgrLock);
    stats += heapMaster.stats;
    for (Heap * h = heapMaster.heapManagersList; h != nullptr; h = h->nextHeapManager) stats += h->stats;
    unlock(heapMaster.mgrLock);
    return stats;
}

void clearStats() {
    lock(heapMaster.mgrLock);
    HeapStatisticsCtor(heapMaster.stats);
    for (Heap * h = heapMaster.heapManagersList; h != nullptr; h = h->nextHeapManager) HeapStatisticsCtor(h->stats);
    unlock(heapMaster.mgrLock);
}

void malloc_stats_clear() { clearStats(); }

namespace {

// Both reports fill their formats with the same values in the same order.
int formatStats(char * buffer, size_t size, const char * fmt, const HeapStatistics & stats) {
    const HeapMaster & m = heapMaster;
#define QEL_COUNTS(c) stats.c##_calls, stats.c##_0_calls, stats.c##_storage_request, stats.c##_storage_alloc
    return snprintf(buffer, size, fmt,
                    QEL_COUNTS(malloc), QEL_COUNTS(aalloc), QEL_COUNTS(calloc), QEL_COUNTS(memalign),
                    QEL_COUNTS(amemalign), QEL_COUNTS(cmemalign), QEL_COUNTS(resize), QEL_COUNTS(realloc),
                    stats.free_calls, stats.free_null_0_calls, stats.free_storage_request, stats.free_storage_alloc,
                    stats.return_pulls, stats.return_pushes, stats.return_storage_request, stats.return_storage_alloc,
                    m.sbrk_calls, m.sbrk_storage,
                    stats.mmap_calls, stats.mmap_storage_request, stats.mmap_storage_alloc,
                    stats.munmap_calls, stats.munmap_storage_request, stats.munmap_storage_alloc,
                    m.threads_started, m.threads_exited, m.new_heap, m.reused_heap);
#undef QEL_COUNTS
}

// What the formatter produced, never more than the buffer holds.
size_t written(int len, size_t size) { return (size_t)len < size ? (size_t)len : size - 1; }

#define QEL_ROW(name) "  " name " >0 calls %'u; 0 calls %'u; storage %'llu / %'llu bytes\n"

// Returns the formatted length, -1 when formatting fails.
int printStats(HeapStatistics & stats) {
    char buffer[1965];
    int len = formatStats(
        buffer, sizeof buffer,
        "\nHeap statistics: (storage request / allocation)\n"
        QEL_ROW("malloc   ") QEL_ROW("aalloc   ") QEL_ROW("calloc   ") QEL_ROW("memalign ")
        QEL_ROW("amemalign") QEL_ROW("cmemalign") QEL_ROW("resize   ") QEL_ROW("realloc  ")
        "  free      !null calls %'u; null/0 calls %'u; storage %'llu / %'llu bytes\n"
        "  return    pulls %'u; pushes %'u; storage %'llu / %'llu bytes\n"
        "  sbrk      calls %'u; storage %'llu bytes\n"
        "  mmap      calls %'u; storage %'llu / %'llu bytes\n"
        "  munmap    calls %'u; storage %'llu / %'llu bytes\n"
        "  threads   started %'lu; exited %'lu\n"
        "  heaps     new %'lu; reused %'lu\n",
        stats);
    if (len > 0) __qelabi_bits_write(heapMaster.stats_fd, buffer, (int)written(len, sizeof buffer));
    return len;
}

#define QEL_XML_ROW(name) "<total type=\"" name "\" >0 count=\"%'u;\" 0 count=\"%'u;\" size=\"%'llu / %'llu\"/> bytes\n"

// Into the stream, behind what it already holds, so that the order of its text is kept and a
// stream without a descriptor (open_memstream, fmemopen) works too.
int printStatsXML(HeapStatistics & stats, FILE * stream) {
    char buffer[2180];
    int len = formatStats(
        buffer, sizeof buffer,
        "<malloc version=\"1\">\n"
        "<heap nr=\"0\">\n"
        "<sizes>\n"
        "</sizes>\n"
        QEL_XML_ROW("malloc") QEL_XML_ROW("aalloc") QEL_XML_ROW("calloc") QEL_XML_ROW("memalign")
        QEL_XML_ROW("amemalign") QEL_XML_ROW("cmemalign") QEL_XML_ROW("resize") QEL_XML_ROW("realloc")
        "<total type=\"free\" !null=\"%'u;\" 0 null/0=\"%'u;\" size=\"%'llu / %'llu\"/> bytes\n"
        "<total type=\"return\" pulls=\"%'u;\" 0 pushes=\"%'u;\" size=\"%'llu / %'llu\"/> bytes\n"
        "<total type=\"sbrk\" count=\"%'u;\" size=\"%'llu\"/> bytes\n"
        "<total type=\"mmap\" count=\"%'u;\" size=\"%'llu / %'llu\" / > bytes\n"
        "<total type=\"munmap\" count=\"%'u;\" size=\"%'llu / %'llu\"/> bytes\n"
        "<total type=\"threads\" started=\"%'lu;\" exited=\"%'lu\"/>\n"
        "<total type=\"heaps\" new=\"%'lu;\" reused=\"%'lu\"/>\n"
        "</malloc>",
        stats);
    if (len > 0) fwrite(buffer, 1, written(len, sizeof buffer), stream);
    return len;
}

#undef QEL_ROW
#undef QEL_XML_ROW

// A descriptor the end-of-run reports can still write on.
bool open_fd(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

} // namespace

// One heap's free lists (not its return lists); returns the master area's bytes not on them.
size_t prtFree(Heap & manager) {
    size_t total = 0;
    __qelabi_bits_acquire();
    __qelabi_bits_print_nolock(2, "\nBin lists (bin size : free blocks on list)\n");
    for (unsigned int i = 0; i < heapMaster.maxBucketsUsed; i += 1) {
        Heap::FreeHeader & f = manager.freeLists[i];
        unsigned int n = 0;
        for (Heap::Storage * p = f.freeList; p != nullptr; p = p->header.kind.real.next) {
            total += f.blockSize;
            n += 1;
        }
        __qelabi_bits_print_nolock(2, "%7zu, %-7u  ", f.blockSize, n);
        if ((i + 1) % 8 == 0) __qelabi_bits_print_nolock(2, "\n");
    }
    __qelabi_bits_print_nolock(2, "\ntotal free blocks:%zu\n", total);
    __qelabi_bits_release();
    return (size_t)((char *)heapMaster.heapEnd - (char *)heapMaster.heapBegin) - total;
}

bool prtFree() { return prtFreeFlag; }
bool prtFreeOn() {
    bool old = prtFreeFlag;
    prtFreeFlag = true;
    return old;
}
bool prtFreeOff() {
    bool old = prtFreeFlag;
    prtFreeFlag = false;
    return old;
}

} // namespace qel::heap

using namespace qel::heap;

extern "C" {

bool traceHeap(void) noexcept { return traceHeapFlag; }

bool traceHeapOn(void) noexcept {
    bool old = traceHeapFlag;
    traceHeapFlag = true;
    return old;
}

bool traceHeapOff(void) noexcept {
    bool old = traceHeapFlag;
    traceHeapFlag = false;
    return old;
}

bool traceHeapTerm(void) noexcept { return false; }

void malloc_stats(void) noexcept {
    HeapStatistics stats;
    HeapStatisticsCtor(stats);
    if (printStats(collectStats(stats)) == -1) qel::abortf("**** Error **** write failed in malloc_stats");
}

int malloc_stats_fd(int fd) noexcept {
    int old = heapMaster.stats_fd;
    heapMaster.stats_fd = fd;
    return old;
}

int malloc_info(int options, FILE * stream) noexcept {
    if (options != 0) {
        errno = EINVAL;
        return -1;
    }
    HeapStatistics stats;
    HeapStatisticsCtor(stats);
    return printStatsXML(collectStats(stats), stream);
}

} // extern "C"

namespace qel {

void heapAppStart() {
    Heap * heap = thisHeap();
    if (heap == nullptr) __assert_fail("heapManager", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    heap->allocUnfreed = 0;
    HeapStatisticsCtor(heap->stats);
}

namespace {
// The program's last text waits in standard output's buffer until this close: when it cannot be
// written, that is reported as any failed write is, on standard error (the stream objects are
// gone by now), and the process aborts.  A close that fails only because the program closed the
// descriptor itself lost nothing, and neither does a standard output the program closed with
// fclose: it has no descriptor any more, and is closed again as always, with nothing to report.
void close_standard_output() {
    if (fileno(::stdout) < 0) {
        fclose(::stdout);
        return;
    }
    int flushed = file_write::flush(::stdout, file_write::flush_spinning);
    errno = 0;
    int closed = fclose(::stdout);
    if (flushed == EOF || (closed == EOF && errno != EBADF)) {
        static const char report[] = "I/O error: invalid write\n";
        __qelabi_bits_write(2, report, sizeof report - 1);
        ::abort();
    }
}
} // namespace

void heapAppStop() {
    // The report descriptor may be one of the standard files closed below: keep a copy of it, so
    // the report still reaches it after the streams' buffered text.
    int fd = heapMaster.stats_fd, copy = -1;
    bool report = qel_main_returned != 0 && getenv("QEL_MALLOC_STATS") != nullptr;
    if (report && (fd == fileno(::stdin) || fd == fileno(::stdout))) copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    fclose(::stdin);
    close_standard_output();
    if (qel_main_returned == 0) return;

    if (report) {
        if (copy != -1) heapMaster.stats_fd = copy;
        // A descriptor the program closed gets nothing, and the exit status stays the program's.
        if (open_fd(heapMaster.stats_fd)) malloc_stats();
        heapMaster.stats_fd = fd;
        if (copy != -1) ::close(copy);
    }

    // No other thread runs now: the heaps are summed without the lock.
    long unfreed = heapMaster.allocUnfreed;
    for (Heap * h = heapMaster.heapManagersList; h != nullptr; h = h->nextHeapManager) unfreed += h->allocUnfreed;
    unfreed -= (long)malloc_unfreed();
    if (unfreed > 0 && open_fd(2)) {
        char buffer[512];
        __qelabi_bits_print_buffer(
            2, buffer, sizeof buffer,
            "QEL warning (UNIX pid:%ld) : program terminating with %td(%#tx) bytes of storage allocated but not "
            "freed.\nPossible cause is mismatched allocation/deallocation calls (malloc/free), direct constructor "
            "call without a direct destructor call, or system/library routines not freeing storage.\n",
            (long)getpid(), (ptrdiff_t)unfreed, (ptrdiff_t)unfreed);
    }
}

} // namespace qel
