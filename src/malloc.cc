// The allocation interface: libc's malloc family for the whole process and the extensions that
// read a block's header.  realloc keeps a block's alignment and zero fill (both are sticky);
// resize changes a size without keeping the contents.
#include <errno.h>
#include <string.h>
#include "heap.hh"
#include "heap_internal.hh"

using namespace qel::heap;
using Header = Heap::Storage::Header;
using FreeHeader = Heap::FreeHeader;

namespace {

// The bytes from the address handed out to the end of its block.
size_t usable(void * addr, Header * header, size_t bsize) { return bsize - ((char *)addr - (char *)header); }

// size ≤ odsize ≤ 2 × size, without overflow.
bool fitsInPlace(size_t size, size_t odsize) { return size <= odsize && odsize - size <= size; }

Header * realHeader(void * addr) {
    Header * header = (Header *)addr - 1;
    if (header->kind.real.word & AlignmentBit) header = (Header *)((char *)header - header->kind.fake.offset);
    return header;
}

bool isFake(void * addr) { return ((Header *)addr - 1)->kind.real.word & AlignmentBit; }

void setZeroFill(Header * header) { header->kind.real.word |= ZeroFillBit; }

// Clears a fresh block (or passes on a null) and marks it zero-filled, so realloc keeps the fill.
void * zeroFilled(const char * name, void * addr, size_t size) {
    if (addr == nullptr) return nullptr;
    BlockInfo block = headers(name, addr);
    memset(addr, 0, size);
    setZeroFill(block.header);
    return addr;
}

// The contents of oaddr, its zero fill with it, in the new block naddr.
void moveContents(void * naddr, void * oaddr, size_t osize, size_t size, bool ozfill) {
    BlockInfo block = headers("realloc", naddr);
    memcpy(naddr, oaddr, osize < size ? osize : size);
    doFree(oaddr);
    if (ozfill) {
        setZeroFill(block.header);
        if (size > osize) memset((char *)naddr + osize, 0, size - osize);
    }
}

// An aligned block keeps its place under a new alignment when its address already has it and the
// old alignment is no larger (or at most RealignInPlaceMax): the answer is its fake header, else null.
Header * realignable(void * oaddr, size_t nalign) {
    if (nalign < libAlign || !is_pow2(nalign)) badAlignment(nalign);
    Header * fake = (Header *)oaddr - 1;
    size_t oalign = fake->kind.fake.alignment & ~AlignmentBit;
    return ((uintptr_t)oaddr & (nalign - 1)) == 0 && (oalign <= nalign || oalign <= RealignInPlaceMax) ? fake : nullptr;
}

// resize within the block: the new size, no zero fill any more.
void * resizeInPlace(void * oaddr, Header * header, size_t size) {
    header->kind.real.word &= ~ZeroFillBit;
    incUnfreed((long)(size - header->kind.real.size));
    header->kind.real.size = size;
    incCalls(RESIZE);
    return oaddr;
}

// Other code in the process asks for power-of-two alignments below the one every block has.
size_t libcAlignment(size_t alignment) { return is_pow2(alignment) && alignment < libAlign ? libAlign : alignment; }

bool product(size_t dim, size_t elemSize, size_t & size) { return !__builtin_mul_overflow(dim, elemSize, &size); }

} // namespace

extern "C" {

void * malloc(size_t size) noexcept { return doMalloc(size, MALLOC); }

void * aalloc(size_t dim, size_t elemSize) noexcept {
    size_t size;
    if (!product(dim, elemSize, size)) return nullptr;
    return doMalloc(size, AALLOC);
}

void * calloc(size_t dim, size_t elemSize) noexcept {
    size_t size;
    if (!product(dim, elemSize, size)) return nullptr;
    return zeroFilled("calloc", doMalloc(size, CALLOC), size);
}

void * resize(void * oaddr, size_t size) noexcept {
    if (oaddr == nullptr) return doMalloc(size, RESIZE);
    callerHeap();
    BlockInfo block = headers("resize", oaddr);
    if (block.alignment == libAlign && fitsInPlace(size, usable(oaddr, block.header, block.size)))
        return resizeInPlace(oaddr, block.header, size);
    // A size no block can hold fails before the old block is given up, as for realloc.
    if (size > maxRequest(__page_size)) return doMalloc(size, RESIZE);
    doFree(oaddr);
    return doMalloc(size, RESIZE);
}

void * realloc(void * oaddr, size_t size) noexcept {
    if (oaddr == nullptr) return doMalloc(size, REALLOC);
    callerHeap();
    BlockInfo block = headers("realloc", oaddr);
    size_t osize = block.header->kind.real.size;
    bool ozfill = block.header->kind.real.word & ZeroFillBit;
    if (fitsInPlace(size, usable(oaddr, block.header, block.size))) {
        incUnfreed((long)(size - osize));
        block.header->kind.real.size = size;
        if (ozfill && size > osize) memset((char *)oaddr + osize, 0, size - osize);
        incCalls(REALLOC);
        return oaddr;
    }
    void * naddr =
        block.alignment == libAlign ? doMalloc(size, REALLOC) : memalignNoStats(block.alignment, size, REALLOC);
    if (naddr == nullptr) return nullptr;
    moveContents(naddr, oaddr, osize, size, ozfill);
    return naddr;
}

void * reallocarray(void * oaddr, size_t dim, size_t elemSize) noexcept {
    size_t size;
    if (!product(dim, elemSize, size)) return nullptr;
    return realloc(oaddr, size);
}

void * memalign(size_t alignment, size_t size) noexcept {
    return memalignNoStats(libcAlignment(alignment), size, MEMALIGN);
}

void * amemalign(size_t alignment, size_t dim, size_t elemSize) noexcept {
    size_t size;
    if (!product(dim, elemSize, size)) return nullptr;
    return memalignNoStats(alignment, size, AMEMALIGN);
}

void * cmemalign(size_t alignment, size_t dim, size_t elemSize) noexcept {
    size_t size;
    if (!product(dim, elemSize, size)) return nullptr;
    return zeroFilled("cmemalign", memalignNoStats(alignment, size, CMEMALIGN), size);
}

void * aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void ** memptr, size_t alignment, size_t size) noexcept {
    if (!is_pow2(alignment)) return EINVAL;
    void * addr = memalign(alignment, size);
    if (addr == nullptr) return ENOMEM;
    *memptr = addr;
    return 0;
}

// These read the page size, which is known once the master exists (they may be a process's very
// first allocator calls).
void * valloc(size_t size) noexcept {
    callerHeap();
    return memalign(__page_size, size);
}

void * pvalloc(size_t size) noexcept {
    callerHeap();
    size_t rounded;
    // Rounding up must not wrap to a small request.
    if (__builtin_add_overflow(size, __page_size - 1, &rounded)) return nullptr;
    return memalign(__page_size, rounded & -__page_size);
}

void free(void * addr) noexcept {
    if (addr == nullptr) {
        if (thisHeap() != nullptr) incZeroCalls(FREE);
        return;
    }
    doFree(addr);
}

size_t malloc_alignment(void * addr) noexcept {
    if (addr == nullptr) return libAlign;
    uintptr_t word = ((Header *)addr - 1)->kind.real.word;
    return word & AlignmentBit ? word & ~AlignmentBit : libAlign;
}

bool malloc_zero_fill(void * addr) noexcept {
    if (addr == nullptr) return false;
    return realHeader(addr)->kind.real.word & ZeroFillBit;
}

size_t malloc_size(void * addr) noexcept {
    if (addr == nullptr) return 0;
    return realHeader(addr)->kind.real.size;
}

size_t malloc_usable_size(void * addr) noexcept {
    if (addr == nullptr) return 0;
    BlockInfo block = headers("malloc_usable_size", addr);
    return usable(addr, block.header, block.size);
}

int mallopt(int option, int value) noexcept {
    if (value < 0) return 0;
    callerHeap();           // built first, so that building it does not undo the setting
    switch (option) {
    case M_TOP_PAD: heapMaster.heapExpand = ceiling2(value, __page_size); return 1;
    case M_MMAP_THRESHOLD: return setMmapStart(value);
    default: return 0;
    }
}

int malloc_trim(size_t) noexcept { return 0; }
void * malloc_get_state(void) noexcept { return nullptr; }
int malloc_set_state(void *) noexcept { return 0; }

} // extern "C"

namespace qel {

void * resize(void * oaddr, size_t nalign, size_t size) noexcept {
    if (oaddr == nullptr) return memalignNoStats(nalign, size, RESIZE);
    callerHeap();
    if (isFake(oaddr)) {
        if (Header * fake = realignable(oaddr, nalign)) {
            BlockInfo block = headers("resize", oaddr);
            if (fitsInPlace(size, usable(oaddr, block.header, block.size))) {
                fake->kind.fake.alignment = nalign | AlignmentBit;
                return resizeInPlace(oaddr, block.header, size);
            }
        }
    } else if (nalign == libAlign) {
        return ::resize(oaddr, size);
    }
    // A size no block can hold fails before the old block is given up.
    if (nalign >= libAlign && is_pow2(nalign) && unrepresentable(size, nalign))
        return memalignNoStats(nalign, size, RESIZE);
    doFree(oaddr);
    return memalignNoStats(nalign, size, RESIZE);
}

void * realloc(void * oaddr, size_t nalign, size_t size) noexcept {
    if (oaddr == nullptr) return memalignNoStats(nalign, size, REALLOC);
    callerHeap();
    if (isFake(oaddr)) {
        if (Header * fake = realignable(oaddr, nalign)) {
            fake->kind.fake.alignment = nalign | AlignmentBit;
            return ::realloc(oaddr, size);
        }
    } else if (nalign == libAlign) {
        return ::realloc(oaddr, size);
    }
    BlockInfo block = headers("realloc", oaddr);
    size_t osize = block.header->kind.real.size;
    bool ozfill = block.header->kind.real.word & ZeroFillBit;
    void * naddr = memalignNoStats(nalign, size, REALLOC);
    if (naddr == nullptr) return nullptr;
    moveContents(naddr, oaddr, osize, size, ozfill);
    return naddr;
}

void * reallocarray(void * oaddr, size_t nalign, size_t dim, size_t elemSize) noexcept {
    size_t size;
    if (!product(dim, elemSize, size)) return nullptr;
    return realloc(oaddr, nalign, size);
}

} // namespace qel
