// The process allocator: libc's malloc family for the whole process, plus extensions that read
// the header every block carries (the size asked for, the alignment, the zero fill).
#pragma once
#include <stddef.h>
#include <stdio.h>
#include "bits/defs.hh"

extern "C" {
// The system page size and the protection of heap storage (readable, writable, executable).
QEL_API extern unsigned long __page_size;
QEL_API extern int __map_prot;

// libc's interface.
QEL_API void * malloc(size_t size) noexcept;
QEL_API void * calloc(size_t dim, size_t elemSize) noexcept;
QEL_API void * realloc(void * oaddr, size_t size) noexcept;
QEL_API void * reallocarray(void * oaddr, size_t dim, size_t elemSize) noexcept;
QEL_API void free(void * addr) noexcept;
QEL_API void * memalign(size_t alignment, size_t size) noexcept;
QEL_API void * aligned_alloc(size_t alignment, size_t size) noexcept;
QEL_API int posix_memalign(void ** memptr, size_t alignment, size_t size) noexcept;
QEL_API void * valloc(size_t size) noexcept;
QEL_API void * pvalloc(size_t size) noexcept;
QEL_API size_t malloc_usable_size(void * addr) noexcept;
QEL_API int mallopt(int option, int value) noexcept;
QEL_API int malloc_trim(size_t pad) noexcept;
QEL_API void * malloc_get_state(void) noexcept;
QEL_API int malloc_set_state(void * state) noexcept;

// Extensions.
// dim × elemSize bytes, not zero-filled; null when the product overflows.
QEL_API void * aalloc(size_t dim, size_t elemSize) noexcept;
// A block of size bytes in place of oaddr, contents not kept (in place when the block fits).
QEL_API void * resize(void * oaddr, size_t size) noexcept;
// memalign of dim × elemSize bytes, without and with zero fill.
QEL_API void * amemalign(size_t alignment, size_t dim, size_t elemSize) noexcept;
QEL_API void * cmemalign(size_t alignment, size_t dim, size_t elemSize) noexcept;
// The size last asked for, the alignment, the zero fill of a block (null: 0, 16, false).
// These read the header without checking it.
QEL_API size_t malloc_size(void * addr) noexcept;
QEL_API size_t malloc_alignment(void * addr) noexcept;
QEL_API bool malloc_zero_fill(void * addr) noexcept;

// Defaults a program may replace: the least growth of the shared area, the mmap threshold (both
// read once, when the first allocation is made) and the bytes a program expects to leave
// allocated at exit.
QEL_WEAK size_t malloc_expansion(void);
QEL_WEAK size_t malloc_mmap_start(void);
QEL_WEAK size_t malloc_unfreed(void);

// Statistics of every heap: the text report on the report descriptor (2 unless malloc_stats_fd
// changed it; the previous one is returned) and the XML report on a stream (options must be 0).
QEL_API void malloc_stats(void) noexcept;
QEL_API int malloc_stats_fd(int fd) noexcept;
QEL_API int malloc_info(int options, FILE * stream) noexcept;
// Tracing: one line on descriptor 2 per allocation and free while it is on.  On and Off return
// the previous setting.
QEL_API bool traceHeap(void) noexcept;
QEL_API bool traceHeapOn(void) noexcept;
QEL_API bool traceHeapOff(void) noexcept;
QEL_API bool traceHeapTerm(void) noexcept;

// For a threading library: give the calling thread a heap at thread start, return it at thread
// end.  A thread that was not given one gets it at its first allocator call and returns it when
// it ends.
QEL_API void heapManagerCtor(void);
QEL_API void heapManagerDtor(void);
}

#ifndef M_TOP_PAD
#define M_TOP_PAD (-2)
#endif
#ifndef M_MMAP_THRESHOLD
#define M_MMAP_THRESHOLD (-3)
#endif

namespace qel {
// The alignment-taking forms: a block of size bytes aligned to nalign in place of oaddr; resize
// does not keep the contents, realloc keeps them and the zero fill.
QEL_API void * resize(void * oaddr, size_t nalign, size_t size) noexcept;
QEL_API void * realloc(void * oaddr, size_t nalign, size_t size) noexcept;
// realloc(oaddr, nalign, dim × elemSize); null when the product overflows.
void * reallocarray(void * oaddr, size_t nalign, size_t dim, size_t elemSize) noexcept;

// The memory steps of the start-up sequence.
void memory_startup();
void memory_shutdown();
// The application-ready steps: the main heap's counts restart when the program is about to run;
// at the end, the statistics (QEL_MALLOC_STATS) and the unfreed-storage warning of a program
// whose main returned.
void heapAppStart();
void heapAppStop();
// The allocator's exhaustion report, for storage of size bytes that the library's own records
// cannot hold (a string heap past the int range of its sizes).
[[noreturn]] void no_memory$(size_t size);
} // namespace qel
