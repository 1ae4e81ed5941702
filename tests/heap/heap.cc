// Allocator scenarios run as child processes: fatal header checks, exhausted memory, allocations
// made before start-up, the no-preemption bounds, fork, large blocks above and below the program
// break.
#include <dlfcn.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "qel.hh"

// Made by the constructor of a library that runs before this one's start-up.
extern "C" char * qeltest_early_block;
extern "C" bool qeltest_early_first;

// The allocator calls the interrupt hooks around its refills, mappings and scrubs: replacing one
// shows where it was called from.
static void * volatile hook_caller;
extern "C" void disable_interrupts(void) { hook_caller = __builtin_return_address(0); }

// The allocator grows its area with sbrk: replacing it lets a signal arrive in the middle of a
// refill, with the area's lock held.
static volatile bool signal_in_sbrk;
extern "C" void * __sbrk(intptr_t increment);
extern "C" void * sbrk(intptr_t increment) noexcept {
    void * old = __sbrk(increment);
    if (signal_in_sbrk && increment > 0) {
        signal_in_sbrk = false;
        raise(SIGTERM);
    }
    return old;
}

namespace {

void * (*volatile opaque_malloc)(size_t) = malloc;
void (*volatile opaque_free)(void *) = free;
void * (*volatile opaque_memalign)(size_t, size_t) = memalign;
void * volatile sink;

bool within(void * p) { return p >= __libqel_nopreempt.start && p < __libqel_nopreempt.stop; }

int nopreempt() {
    void * lib = dlopen("libqel.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) return printf("no library\n"), 1;
    for (const char * name : {"disable_interrupts", "enable_interrupts", "poll_interrupts"}) {
        void * f = dlsym(lib, name);
        printf("%s %s\n", name, within(f) ? "inside" : "outside");
    }
    hook_caller = nullptr;
    void * p = nullptr;
    // Fresh blocks until the reserve runs out and is refilled (how much of it start-up used varies).
    for (int i = 0; i < 1000 && hook_caller == nullptr; i += 1) p = opaque_malloc(33333);
    printf("malloc %s\n", within(hook_caller) ? "inside" : "outside");
    hook_caller = nullptr;
    opaque_free(p);                        // the scrub
    printf("free %s\n", within(hook_caller) ? "inside" : "outside");
    p = opaque_malloc(100);
    hook_caller = nullptr;
    opaque_free(p);                        // a small block's scrub, in line when the hooks are the library's
    printf("small free %s\n", within(hook_caller) ? "inside" : "outside");
    hook_caller = nullptr;
    p = opaque_malloc(1 << 20);            // a mapping
    printf("mmap %s\n", within(hook_caller) ? "inside" : "outside");
    opaque_free(p);
    // The bounds stay within the library's own text.
    Dl_info info;
    dladdr((void *)&malloc, &info);
    printf("section in library %s\n", (char *)__libqel_nopreempt.start > (char *)info.dli_fbase &&
                                              __libqel_nopreempt.start < __libqel_nopreempt.stop ? "yes" : "no");
    return 0;
}

// Blocks whose bucket list is empty in a fresh process.
constexpr size_t fresh = 30000;

void use_freed(const std::string & op) {
    char * p = (char *)opaque_malloc(fresh);
    opaque_free(p);
    if (op == "free") opaque_free(p);
    else if (op == "realloc") sink = realloc(p, 10);
    else if (op == "resize") sink = resize(p, 10);
    else if (op == "malloc_usable_size") sink = (void *)malloc_usable_size(p);
    else if (op == "realloc3") sink = qel::realloc(p, 64, 10);
}

void bad_alignment(const std::string & which) {
    if (which == "amemalign") amemalign(8, 1, 10);
    else if (which == "cmemalign") cmemalign(48, 1, 10);
    else if (which == "memalign") memalign(24, 10);
    else if (which == "memalign0") memalign(0, 10);
    else if (which == "realloc3") qel::realloc(memalign(64, 10), 24, 10);
    else if (which == "resize3") qel::resize(memalign(64, 10), 40, 10);
    else if (which == "fake") {
        size_t * p = (size_t *)opaque_memalign(64, 10);
        p[-2] = 96 | 1;                     // the fake header's alignment
        opaque_free(p);
    }
}

// Grows the master area until sbrk fails.
void exhaust() {
#if defined(__x86_64__)
    // Natively the break grows as far as the data limit; under the AArch64 emulator a PIE
    // program's break is cut off after about 32 MiB anyway.
    struct rlimit limit = {64 << 20, 64 << 20};
    setrlimit(RLIMIT_DATA, &limit);
#endif
    for (;;) {
        void * p = opaque_malloc(100000);
        memset(p, 1, 100000);
    }
}

int early() {
    // The block outlives the start-up, which resets the statistics but keeps every block.
    printf("%s %zu%s\n", qeltest_early_block, malloc_size(qeltest_early_block),
           qeltest_early_first ? ", before start-up" : "");
    free(qeltest_early_block);
    return 0;
}

// fork while other threads allocate and free each other's blocks: the child must find every
// allocator lock free.
int fork_busy() {
    std::atomic<bool> stop{false};
    std::atomic<void *> slots[64] = {};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; t += 1)
        workers.emplace_back([&, t] {
            unsigned r = t + 1;
            while (!stop.load(std::memory_order_relaxed)) {
                r = r * 1103515245 + 12345;
                void * p = malloc((r >> 8) % 3000);
                if (void * old = slots[(r >> 20) % 64].exchange(p)) free(old);    // mostly another thread's
            }
        });
    int bad = 0;
    for (int i = 0; i < 100; i += 1) {
        pid_t pid = fork();
        if (pid == 0) {
            for (size_t n = 0; n < 3000; n += 7) free(malloc(n));
            for (auto & s : slots) free(s.exchange(nullptr));
            _exit(0);
        }
        int status;
        waitpid(pid, &status, 0);
        bad += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    stop = true;
    for (auto & w : workers) w.join();
    for (auto & s : slots) free(s.exchange(nullptr));
    printf("forks failed %d\n", bad);
    return 0;
}

// Other code moves the break by an amount that is not a multiple of 16; the master area's next
// growth (every refill, with a one-page growth step) still hands out 16-aligned blocks.
int foreign_break() {
    sbrk(100);
    mallopt(M_TOP_PAD, 1);
    std::vector<char *> blocks;
    bool aligned = true;
    for (int i = 0; i < 200; i += 1) {
        char * p = (char *)opaque_malloc(60000);
        memset(p, i, 60000);
        aligned = aligned && ((uintptr_t)p & 15) == 0;
        blocks.push_back(p);
    }
    bool kept = true;
    for (size_t i = 0; i < blocks.size(); i += 1) kept = kept && blocks[i][0] == (char)i && blocks[i][59999] == (char)i;
    for (char * p : blocks) opaque_free(p);
    printf("%s %s\n", aligned ? "aligned" : "misaligned", kept ? "kept" : "overwritten");
    return 0;
}

// With an unlimited stack the kernel lays out mappings bottom-up, below the program break.
// Large blocks, plain and aligned, through every call that checks their headers, also after their
// alignment was lowered or raised in place.  With an unlimited stack the kernel places mappings
// below the program break (the program runs itself again under that limit).
int large_blocks(char ** argv, bool unlimited_stack) {
    struct rlimit stack;
    getrlimit(RLIMIT_STACK, &stack);
    if (unlimited_stack && stack.rlim_cur != RLIM_INFINITY) {
        stack.rlim_cur = RLIM_INFINITY;
        if (setrlimit(RLIMIT_STACK, &stack) != 0) return printf("cannot raise the stack limit\n"), 1;
        execv("/proc/self/exe", argv);
        return printf("exec failed\n"), 1;
    }
    bool below = true;
    for (size_t n : {600000ul, 5000000ul}) {
        char * p = (char *)malloc(n);
        memset(p, 7, n);
        below = below && (void *)p < sbrk(0);
        char * q = (char *)memalign(4096, n);
        below = below && (void *)q < sbrk(0);
        p = (char *)realloc(p, 2 * n);
        printf("usable %s\n", malloc_usable_size(q) >= n && p[n - 1] == 7 ? "ok" : "wrong");
        free(p);
        free(q);
        // 256-aligned: its fake header lies 240 bytes past the real one, further than 64 or 32
        char * r = (char *)memalign(256, n);
        below = below && (void *)r < sbrk(0);
        r[n - 17] = 5;
        bool kept = qel::realloc(r, 64, n) == r && malloc_alignment(r) == 64;
        kept = kept && qel::resize(r, 32, n - 16) == r && malloc_alignment(r) == 32;
        kept = kept && qel::realloc(r, 128, n) == r && malloc_alignment(r) == 128 && malloc_usable_size(r) >= n;
        r = (char *)realloc(r, 2 * n);
        printf("realigned in place %s\n", kept && r[n - 17] == 5 && malloc_alignment(r) == 128 ? "ok" : "wrong");
        free(r);
    }
    if (unlimited_stack) printf("mappings %s the break\n", below ? "below" : "above");
    return 0;
}

} // namespace

int main(int argc, char ** argv) {
    if (argc < 2) return 2;
    std::string what = argv[1];
    std::string arg = argc > 2 ? argv[2] : "";
    if (what == "use_freed") use_freed(arg);
    else if (what == "align") bad_alignment(arg);
    else if (what == "free_static") {
        static char area[64] __attribute__((aligned(16)));
        opaque_free(area + 16);
    } else if (what == "free_unmapped") {
        // A page below the program's image that nothing maps.
        Dl_info info;
        dladdr((void *)&opaque_free, &info);
        size_t page = sysconf(_SC_PAGESIZE);
        char * p = (char *)info.dli_fbase - 16 * page;
        unsigned char resident;
        while (mincore(p, 1, &resident) == 0) p -= page;
        opaque_free(p + 16);
    } else if (what == "munmap") {
        size_t * p = (size_t *)opaque_malloc(600000);
        p[-2] = 4;                          // a mapping of length 0
        opaque_free(p);
    } else if (what == "huge_mmap") {
        opaque_malloc(1ul << 50);
    } else if (what == "exhaust") exhaust();
    else if (what == "early") return early();
    else if (what == "nopreempt") return nopreempt();
    else if (what == "signal_in_refill") {
        // 3072-byte blocks leave 1 KiB of each reserve: the report's own allocations need a refill.
        signal_in_sbrk = true;
        for (int i = 0; i < 100000; i += 1) opaque_malloc(3000);
    }
    else if (what == "fork") return fork_busy();
    else if (what == "below_break") return large_blocks(argv, true);
    else if (what == "large_blocks") return large_blocks(argv, false);
    else if (what == "foreign_break") return foreign_break();
    printf("returned\n");
    return 0;
}
