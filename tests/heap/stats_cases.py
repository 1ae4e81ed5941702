# Heap statistics: the counters of known allocation patterns, the report texts and where they go,
# tracing, and the end-of-run reports of a program whose main returned.
def warning(n):
    return (f"QEL warning (UNIX pid:{{pid}}) : program terminating with {n}({n:#x}) bytes of storage allocated "
            "but not freed.\nPossible cause is mismatched allocation/deallocation calls (malloc/free), direct "
            "constructor call without a direct destructor call, or system/library routines not freeing storage.\n")

NAMES = ["malloc", "aalloc", "calloc", "memalign", "amemalign", "cmemalign", "resize", "realloc"]
ROW = "  {:<9} >0 calls {{num}}; 0 calls {{num}}; storage {{num}} / {{num}} bytes\n"
REPORT = ("\nHeap statistics: (storage request / allocation)\n"
          + "".join(ROW.format(n) for n in NAMES)
          + "  free      !null calls {num}; null/0 calls {num}; storage {num} / {num} bytes\n"
          + "  return    pulls {num}; pushes 0; storage 0 / 0 bytes\n"
          + "  sbrk      calls {num}; storage {num} bytes\n"
          + "  mmap      calls {num}; storage {num} / {num} bytes\n"
          + "  munmap    calls {num}; storage {num} / {num} bytes\n"
          + "  threads   started {num}; exited {num}\n"
          + "  heaps     new {num}; reused {num}\n")

XROW = '<total type="{}" >0 count="{{num}};" 0 count="{{num}};" size="{{num}} / {{num}}"/> bytes\n'
XML = ('<malloc version="1">\n<heap nr="0">\n<sizes>\n</sizes>\n'
       + "".join(XROW.format(n) for n in NAMES)
       + '<total type="free" !null="{num};" 0 null/0="{num};" size="{num} / {num}"/> bytes\n'
       + '<total type="return" pulls="{num};" 0 pushes="0;" size="0 / 0"/> bytes\n'
       + '<total type="sbrk" count="{num};" size="{num}"/> bytes\n'
       + '<total type="mmap" count="{num};" size="{num} / {num}" / > bytes\n'
       + '<total type="munmap" count="{num};" size="{num} / {num}"/> bytes\n'
       + '<total type="threads" started="{num};" exited="{num}"/>\n'
       + '<total type="heaps" new="{num};" reused="{num}"/>\n'
       + '</malloc>')

STATS = {"QEL_MALLOC_STATS": "1"}

CASES = [
    # calls, 0 calls, request, allocation of each row over a known pattern
    case("counted_where_asked", "stats", ["deltas"],
         stdout="malloc 2 1 655444 655520\naalloc 1 0 100 128\ncalloc 1 0 100 128\nmemalign 1 0 164 192\n"
                "amemalign 1 0 164 192\ncmemalign 1 0 164 192\nresize 1 0 0 0\nrealloc 2 0 1010 1072\n"
                "free 9 2 656944 657424\nreturn 0 0 0 0\nsbrk\nmmap 1 655344 655360\nmunmap 1 655344 655360\n"),
    case("one_pull_for_all_returned", "stats", ["pulls", "exit"], stdout="return 1 0 0 0\nthreads 2 2\nheaps 1 1\n"),
    case("trace_lines", "stats", ["trace"], stdout="0 1 0 0\n",
         stderr="{ptr} = Malloc( 10 ) (allocated 32)\nFree( {ptr} ) size:32\n"
                "{ptr} = Malloc( 600000 ) (allocated {num})\nFree( {ptr} ) size:{num}\n"),
    case("report_moved_to_stdout", "stats", ["stats_fd"], stdout="old 2\n" + REPORT + "then 1\n"),
    case("info_options_refused", "stats", ["info_options"], stdout="-1 EINVAL\n"),
    case("info_keeps_stream_order", "stats", ["info_order"], stdout="before\n" + XML + "after\n"),
    case("info_on_memstream", "stats", ["info_memstream"], stdout="head " + XML + "\n{num} {num}\n"),
    # end of run
    case("balanced_run_is_quiet", "stats", ["balanced"], stdout="done\n"),
    case("balanced_run_report", "stats", ["balanced"], env=STATS, stdout="done\n", stderr=REPORT),
    # the user's locale is applied at start-up, then "C": no digit grouping in the report
    case("report_ungrouped_under_lang", "stats", ["balanced"], env={**STATS, "LANG": "en_US.UTF-8"},
         stdout="done\n", stderr=REPORT),
    case("leak_warned", "stats", ["leak"], stderr=warning(100)),
    case("leak_report_then_warning", "stats", ["leak"], env=STATS, stderr=REPORT + warning(100)),
    case("aligned_leak_counts_request", "stats", ["leak_aligned"], stderr=warning(100)),
    case("leak_after_exit_is_quiet", "stats", ["leak", "exit"], env=STATS),
    case("leak_after_abort_is_quiet", "stats", ["leak", "abort"], env=STATS, signal="SIGABRT",
         stderr="Qelvora Runtime error (UNIX pid:{pid}): \n{trace}"),
    case("failed_huge_request_not_unfreed", "stats", ["huge"], stdout="null\n"),
    # standard output is closed before the end-of-run report: it still gets there, after the text
    case("end_report_on_stdout", "stats", ["report_stdout"], env=STATS, stdout="program output\n" + REPORT),
    case("unfreed_allowance", "stats_unfreed", ["100"]),
    case("unfreed_beyond_allowance", "stats_unfreed", ["101"], stderr=warning(1)),
]
