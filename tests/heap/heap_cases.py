# Allocator scenarios: the fatal header checks and their texts, exhausted memory, allocations
# before start-up, the no-preemption bounds, fork, large blocks below the program break.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): **** Error **** "

def report(text):
    return HEAD + text + "\n{trace}"

def corrupted(op):
    return report(f"attempt to {op} storage {{ptr}} with corrupted header.\n"
                  "Possible cause is duplicate free on same block or overwriting of header information.")

def alignment(a):
    return report(f"alignment {a} for memory allocation is less than 16 and/or not a power of 2.")

CASES = [
    case(f"freed_{op}", "heap", ["use_freed", op], signal="SIGABRT", stderr=corrupted(name))
    for op, name in [("free", "free"), ("realloc", "realloc"), ("resize", "resize"),
                     ("malloc_usable_size", "malloc_usable_size"), ("realloc3", "realloc")]
] + [
    case(f"alignment_{which}", "heap", ["align", which], signal="SIGABRT", stderr=alignment(a))
    for which, a in [("amemalign", 8), ("cmemalign", 48), ("memalign", 24), ("memalign0", 0),
                     ("realloc3", 24), ("resize3", 40), ("fake", 96)]
] + [
    # below the master area: in the program's data, and in a page nothing maps
    case(f"outside_heap{suffix}", "heap", [what], signal="SIGABRT",
         stderr=report("attempt to free storage {ptr} with address outside the heap.\n"
                       "Possible cause is duplicate free on same block or overwriting of memory."))
    for what, suffix in [("free_static", ""), ("free_unmapped", "_unmapped")]
] + [
    case("munmap_fails", "heap", ["munmap"], signal="SIGABRT",
         stderr=report("attempt to deallocate large object {ptr} and munmap failed with errno 22.\n"
                       "Possible cause is invalid delete pointer: either not allocated or with corrupt header.")),
    # the mapping length (the request plus the header, rounded up to the page)
    case("mmap_exhausted", "heap", ["huge_mmap"], signal="SIGABRT",
         stderr=report("insufficient heap memory available to allocate {num} new bytes.")),
    # the size asked of the master area: one reserve refill
    case("sbrk_exhausted", "heap", ["exhaust"], signal="SIGABRT",
         stderr=HEAD + "insufficient heap memory available to allocate 1048576 new bytes.\n{...}"),
    case("allocated_before_startup", "heap", ["early"], stdout="early block 100, before start-up\n"),
    case("nopreempt_bounds", "heap", ["nopreempt"],
         stdout="disable_interrupts inside\nenable_interrupts inside\npoll_interrupts inside\n"
                "malloc inside\nfree inside\nsmall free inside\nmmap inside\nsection in library yes\n"),
    # the signal waits until the refill is done: its report allocates for the back trace
    case("signal_during_refill", "heap", ["signal_in_refill"], signal="SIGABRT", timeout=20,
         stderr="Qelvora Runtime error (UNIX pid:{pid}): Application interrupted by signal: Terminated.\n{trace}"),
    case("fork_while_busy", "heap", ["fork"], stdout="forks failed 0\n"),
    case("break_moved_by_other_code", "heap", ["foreign_break"], stdout="aligned kept\n"),
    case("large_blocks", "heap", ["large_blocks"], stdout="usable ok\nrealigned in place ok\n" * 2),
] + ([
    # the emulator cannot run a program's re-exec of itself
    case("mapping_below_break", "heap", ["below_break"],
         stdout="usable ok\nrealigned in place ok\n" * 2 + "mappings below the break\n"),
] if ARCH == "x86_64" else [])

# Many threads at once, in rounds that hand their heaps on.
CASES += [
    case("threads_stress", "heap_stress", ["10", "3", "20000"], stdout="ok\n", timeout=300),
]
