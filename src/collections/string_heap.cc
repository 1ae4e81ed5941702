// The string byte heap: allocation by pointer bump, collection by compaction or extension, the
// ordered ring of handles, and the per-thread stacks of sharing contexts.
#include <limits.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "collections/string_internal.hh"
#include "startup.hh"
#include "stdlib.hh"

namespace qel {

namespace {
// The fraction of the buffer that must be free after a compaction, else a full heap grows.
double heap_expansion_freespace_threshold = 0.1;

inline uintptr_t addr(const void * p) { return reinterpret_cast<uintptr_t>(p); }

// A heap's size, computed wider than the int that holds it: a size past the int range cannot be
// held, and is reported as the allocator reports a request it cannot meet, with the size wanted.
int heap_size(size_t wanted) {
    if (wanted > INT_MAX) no_memory$(wanted);
    return static_cast<int>(wanted);
}
} // namespace

// ---- heap ------------------------------------------------------------------------------------

void _constructor(VbyteHeap & heap, size_t size) {
    heap.NoOfCompactions = heap.NoOfExtensions = heap.NoOfReductions = 0;
    heap.CurrSize = heap.InitSize = heap_size(size);
    heap.StartVbyte = heap.EndVbyte = static_cast<char *>(::malloc(heap.CurrSize));
    heap.ExtVbyte = heap.StartVbyte + heap.CurrSize;
    heap.Header.flink = heap.Header.blink = &heap.Header;
    heap.Header.ulink = &heap;
    heap.Header.s = nullptr;            // below every position: walks from Header need no test
    heap.Header.lnth = 0;
}
void _destructor(VbyteHeap & heap) { ::free(heap.StartVbyte); }
VbyteHeap::VbyteHeap(size_t size) { _constructor(*this, size); }
VbyteHeap::~VbyteHeap() { _destructor(*this); }

// s goes before the first handle after h, other than s itself, that starts at or after it.  s
// may stand anywhere in the ring before the call, also between h and its new place.
void MoveThisAfter(HandleNode & s, const HandleNode & h) {
    QEL_STRING_CHECK(h.ulink != nullptr, "h.ulink != 0p");
    QEL_STRING_CHECK(s.ulink == h.ulink, "s.ulink == h.ulink");
    QEL_STRING_CHECK(addr(s.s) >= addr(h.s),
                     "s >= h.s && \"VbyteSM: Error - Cannot move byte strings as requested and keep handles in ascending order\"");
    const HandleNode * header = &h.ulink->Header;
    HandleNode * i = h.flink;
    while (i != header && (i == &s || addr(i->s) < addr(s.s))) i = i->flink;
    if (s.flink == i) return;
    DeleteNode(s);
    AddThisAfter(s, *i->blink);
}

char * VbyteAlloc(VbyteHeap & heap, size_t size) {
    if (!fits$(heap, size)) {
        garbage(heap, heap_size(size));
        QEL_STRING_CHECK(fits$(heap, size),
                         "(( uintptr_t )EndVbyte + size) <= ( uintptr_t )ExtVbyte && \"garbage run did not free up required space\"");
    }
    char * r = heap.EndVbyte;
    heap.EndVbyte += size;
    return r;
}

// The new buffer holds at least the whole used part after the change, so that the caller's
// allocation of the edited span never collects while handles still point into the old buffer.
char * VbyteTryAdjustLast(VbyteHeap & heap, long delta) {
    if (addr(heap.EndVbyte) + delta <= addr(heap.ExtVbyte)) {
        heap.EndVbyte += delta;
        return nullptr;
    }
    char * old = heap.StartVbyte;
    long need = (heap.EndVbyte - heap.StartVbyte) + delta;
    heap.NoOfExtensions += 1;
    heap.CurrSize = heap_size((size_t)(heap.CurrSize * 2L > need ? heap.CurrSize * 2L : need));
    heap.StartVbyte = heap.EndVbyte = static_cast<char *>(::malloc(heap.CurrSize));
    heap.ExtVbyte = heap.StartVbyte + heap.CurrSize;
    return old;
}

// The lengths are summed in 64 bits: bytes that many handles share count once per handle, so
// thousands of lazy copies of a large text exceed the int range.
void garbage(VbyteHeap & heap, int minreq) {
    long long used = 0;
    for (const HandleNode * h = heap.Header.flink; h != &heap.Header; h = h->flink) used += h->lnth;
    long long free = (static_cast<char *>(heap.ExtVbyte) - heap.StartVbyte) - used;
    if (static_cast<double>(free) < heap.CurrSize * heap_expansion_freespace_threshold || free < minreq)
        extend(heap, heap.CurrSize > minreq ? heap.CurrSize : minreq);
    else
        compaction(heap);
}

void extend(VbyteHeap & heap, int size) {
    heap.NoOfExtensions += 1;
    char * old = heap.StartVbyte;
    heap.CurrSize = heap_size((size_t)heap.CurrSize + (size_t)(size > heap.InitSize ? size : heap.InitSize));
    heap.StartVbyte = heap.EndVbyte = static_cast<char *>(::malloc(heap.CurrSize));
    heap.ExtVbyte = heap.StartVbyte + heap.CurrSize;
    compaction(heap);
    ::free(old);
}

// Runs of overlapping texts move as one block, each member keeping its offset in it.  A handle
// without a position takes the current end and leaves the run open: it must not end a run, or
// the texts that follow in the run would be moved apart from it.
void compaction(VbyteHeap & heap) {
    heap.NoOfCompactions += 1;
    heap.EndVbyte = heap.StartVbyte;
    char * obase = nullptr;     // the run's first byte, old and new
    char * nbase = nullptr;
    char * limit = nullptr;     // the run's end, old
    for (HandleNode * h = heap.Header.flink; h != &heap.Header; h = h->flink) {
        if (h->s == nullptr) {
            h->s = heap.EndVbyte;
            continue;
        }
        if (obase != nullptr && addr(obase) <= addr(h->s) && addr(h->s) < addr(limit)) {
            char * end = h->s + h->lnth;
            if (addr(end) > addr(limit)) {
                memmove(heap.EndVbyte, limit, end - limit);
                heap.EndVbyte += end - limit;
                limit = end;
            }
            h->s = nbase + (h->s - obase);
            continue;
        }
        obase = h->s;
        limit = obase + h->lnth;
        nbase = heap.EndVbyte;
        memmove(nbase, obase, h->lnth);
        h->s = nbase;
        heap.EndVbyte += h->lnth;
    }
}

// ---- contexts --------------------------------------------------------------------------------

thread_local string_sharectx * ambient_string_sharectx __attribute__((tls_model("initial-exec"))) = nullptr;

void _constructor(string_sharectx & ctx, StringSharectx_Mode mode) {
    ctx.older = ambient_string_sharectx;
    if (mode == NEW_SHARING) {
        ctx.activeHeap = new_<VbyteHeap>(1000);
    } else {
        QEL_STRING_CHECK(mode == NO_SHARING, "mode == NO_SHARING");
        ctx.activeHeap = nullptr;
    }
    ambient_string_sharectx = &ctx;
}

void _destructor(string_sharectx & ctx) {
    if (ctx.activeHeap != nullptr) delete_(ctx.activeHeap);
    for (string_sharectx ** p = &ambient_string_sharectx; *p != nullptr; p = &(*p)->older) {
        if (*p == &ctx) {
            *p = ctx.older;
            break;
        }
    }
}

// The main thread's bottom context: the last start-up step, the first shutdown step.
string_sharectx default_string_sharectx __attribute__((init_priority(QEL_PRIO_STRING)))(NEW_SHARING);

namespace {
// Other threads get a default context of their own at their first string operation; the key's
// destructor removes it when the thread ends.
pthread_key_t thread_default_key;
pthread_once_t thread_default_once = PTHREAD_ONCE_INIT;

void drop_thread_default(void * ctx) { delete_(static_cast<string_sharectx *>(ctx)); }
void make_thread_default_key() { pthread_key_create(&thread_default_key, drop_thread_default); }
} // namespace

string_sharectx & thread_default_sharectx() {
    pthread_once(&thread_default_once, make_thread_default_key);
    string_sharectx * ctx = new_<string_sharectx>(NEW_SHARING);
    pthread_setspecific(thread_default_key, ctx);
    return *ctx;
}

// ---- probes and tuning -----------------------------------------------------------------------

extern "C" {
VbyteHeap * DEBUG_string_heap(void) { return ambient_sharectx().activeHeap; }
unsigned long DEBUG_string_bytes_avail_until_gc(VbyteHeap * heap) {
    return heap == nullptr ? 0 : static_cast<char *>(heap->ExtVbyte) - heap->EndVbyte;
}
unsigned long DEBUG_string_bytes_in_heap(VbyteHeap * heap) { return heap == nullptr ? 0 : heap->CurrSize; }
unsigned long DEBUG_string_num_compactions(VbyteHeap * heap) { return heap == nullptr ? 0 : heap->NoOfCompactions; }
const char * DEBUG_string_heap_start(VbyteHeap * heap) { return heap == nullptr ? nullptr : heap->StartVbyte; }
void TUNING_set_string_heap_liveness_threshold(double val) { heap_expansion_freespace_threshold = 1.0 - val; }
}

void DEBUG_string_collect(VbyteHeap * heap, int minreq) { garbage(*heap, minreq); }

const char * DEBUG_string_heap_fault(const VbyteHeap * heap) {
    if (heap->Header.ulink != heap) return "header not of its heap";
    if (addr(heap->StartVbyte) > addr(heap->EndVbyte) || addr(heap->EndVbyte) > addr(heap->ExtVbyte))
        return "used part outside the buffer";
    if (static_cast<char *>(heap->ExtVbyte) - heap->StartVbyte != heap->CurrSize) return "buffer end is not start + size";
    const HandleNode * prev = &heap->Header;
    for (const HandleNode * h = heap->Header.flink; h != &heap->Header; prev = h, h = h->flink) {
        if (h->blink != prev) return "ring links broken";
        if (h->ulink != heap) return "handle of another heap in the ring";
        if (h->s == nullptr) return "handle without a position";
        if (addr(h->s) < addr(prev->s)) return "ring out of order";
        if (addr(h->s) < addr(heap->StartVbyte) || addr(h->s) + h->lnth > addr(heap->EndVbyte))
            return "text outside the used part";
    }
    if (heap->Header.blink != prev) return "ring links broken";
    return nullptr;
}

} // namespace qel
