// Fatal reports.  Nothing here allocates (but the symbol texts of the back trace), takes a lock or
// uses stdio: reports are formatted into static buffers and written on descriptor 2, so they work
// inside a signal handler after memory corruption.
#include "interpose.hh"
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "assert.hh"
#include "bits/debug.hh"

extern "C" {
QEL_API int qel_main_returned = 0;
// Defined by a threading library, if any: it finds its own libc entry points through our lookup.
void __qelthreadabi_interpose_startup(void * (*do_interpose_symbol)(void *, const char *, const char *))
    __attribute__((weak));
}

namespace {

// libc's entry points behind the library's own.  Found at start-up, or on first use by a fatal
// report or an exit that comes earlier (from the allocator's start-up or another library's
// constructor).
struct {
    // These pointers stay null until they are looked up. libc_abort and libc_exit test theirs for
    // null before the call, while dl_iterate_phdr is set by the start-up step alone.
    void (*exit)(int) __attribute__((noreturn));
    void (*abort)(void) __attribute__((noreturn));
    int (*dl_iterate_phdr)(int (*)(struct dl_phdr_info *, size_t, void *), void *);
} __cabi_libc;

constexpr int abort_text_size = 1024;
char abort_text[abort_text_size];
// Set atomically by __abort and never cleared, so a single report is printed in the life of the
// process.
volatile bool __abort_first = false;
constexpr int Frames = 50;
constexpr size_t stack_size = 65536;
// The alternate signal stack: a SIGSEGV from an exhausted stack has no room left there for its
// handler to run.
char stack[stack_size] __attribute__((aligned(16)));

// A null version selects the default version through dlsym. A symbol that is not found ends the
// process, so callers never receive null.
void * do_interpose_symbol(void * library, const char * symbol, const char * version) {
    void * addr = version ? dlvsym(library, symbol, version) : dlsym(library, symbol);
    if (addr == nullptr) __cabi_abort("interpose_symbol : internal error, %s\n", dlerror());
    return addr;
}

// RTLD_NEXT starts the search after the object holding this code. A default search could find this
// file's own abort or exit, and the calls meant for libc would recurse.
void * interpose_symbol(const char * symbol, const char * version) {
    return do_interpose_symbol(RTLD_NEXT, symbol, version);
}

[[noreturn]] void libc_abort() {
    if (__cabi_libc.abort == nullptr) {
        // Early: look it up without the fatal path, which is what called us.
        __cabi_libc.abort = (decltype(__cabi_libc.abort))dlsym(RTLD_NEXT, "abort");
        if (__cabi_libc.abort == nullptr) {
            // Without libc's abort, the default action of SIGABRT ends the process; _exit is
            // reached only if the signal is not delivered, for instance because it is blocked.
            signal(SIGABRT, SIG_DFL);
            raise(SIGABRT);
            _exit(127);
        }
    }
    __cabi_libc.abort();
}

[[noreturn]] void libc_exit(int status) {
    if (__cabi_libc.exit == nullptr) __cabi_libc.exit = (decltype(__cabi_libc.exit))interpose_symbol("exit", nullptr);
    __cabi_libc.exit(status);
}

// len is the result of snprintf, which is the length the full text would have had. A
// 3000-character message therefore writes the 1023 bytes that were stored; a negative result or an
// empty text writes nothing.
void write_text(const char * text, int len) {
    if (len > 0) __qelabi_bits_write(2, text, len < abort_text_size ? len : abort_text_size - 1);
}

void preload_libgcc() {
    // Clears any older error, so that the test below sees only what this dlopen left. glibc's
    // backtrace loads libgcc on first use, which allocates; loading it here keeps that out of a
    // fatal report.
    dlerror();
    dlopen("libgcc_s.so.1", RTLD_NOW);
    if (const char * error = dlerror()) __cabi_abort("interpose_symbol : internal error pre-loading libgcc, %s\n", error);
}

// The signal handlers' report: the fatal path, told that a signal frame lies below.
[[noreturn, gnu::noinline]] void signal_abort(const char * fmt, ...) __attribute__((format(printf, 1, 2)));
void signal_abort(const char * fmt, ...) {
    va_list args;
    va_start(args, fmt);
    __abort(true, fmt, args);
}

void sigHandler_segv(int sig, siginfo_t * sfp, void *) {
    // Only address zero counts as a null pointer: a field access at offset 8 through a null
    // pointer gets the general text below.
    if (sfp->si_addr == nullptr) signal_abort("Null pointer (0p) dereference.\n");
    signal_abort(
               "%s at memory location %p.\n"
               "Possible cause is reading outside the address space or writing to a protected area within the "
               "address space with an invalid pointer or subscript.\n",
               sig == SIGSEGV ? "Segment fault" : "Bus error", sfp->si_addr);
}

void sigHandler_ill(int, siginfo_t * sfp, void *) {
    signal_abort("Executing illegal instruction at location %p.\nPossible cause is stack corruption.\n", sfp->si_addr);
}

void sigHandler_fpe(int, siginfo_t * sfp, void *) {
    const char * msg;
    switch (sfp->si_code) {
    case FPE_INTDIV:
    case FPE_FLTDIV: msg = "divide by zero"; break;
    case FPE_FLTOVF: msg = "overflow"; break;
    case FPE_FLTUND: msg = "underflow"; break;
    case FPE_FLTRES: msg = "inexact result"; break;
    case FPE_FLTINV: msg = "invalid operation"; break;
    default: msg = "unknown"; break;
    }
    signal_abort("Computation error %s at location %p.\n", msg, sfp->si_addr);
}

void sigHandler_term(int sig, siginfo_t *, void *) {
    signal_abort("Application interrupted by signal: %s.\n", strsignal(sig));
}

void __qelabi_sigaction(int sig, void (*handler)(int, siginfo_t *, void *), int flags) {
    struct sigaction act;
    memset(&act, 0, sizeof act);
    act.sa_sigaction = handler;
    sigemptyset(&act.sa_mask);
    static const int blocked[] = {SIGALRM, SIGUSR1, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGHUP, SIGTERM, SIGINT};
    // Blocked while the handler runs, so that none of these signals interrupts a report being
    // written. The handled signal itself is blocked too, as no caller passes SA_NODEFER.
    for (int s : blocked) sigaddset(&act.sa_mask, s);
    act.sa_flags = flags;
    if (sigaction(sig, &act, nullptr) == -1) _Exit(1);
}

} // namespace

extern "C" {

void __kernel_abort_lock(void) {}
void __kernel_abort_msg(char *, int) {}
// Outermost frames that __qelabi_backtrace leaves unprinted.
int __kernel_abort_lastframe(void) { return 4; }

// noinline and no sibling calls: the back trace skips a fixed number of frames.
__attribute__((noinline, optimize("no-optimize-sibling-calls"))) void __abort(bool signalAbort, const char * fmt, va_list args) {
    // The call returns the flag's previous value, so exactly one caller sees false and becomes the
    // first, even when threads or a handler race here.
    bool first = !__atomic_test_and_set(&__abort_first, __ATOMIC_SEQ_CST);
    __kernel_abort_lock();
    // The first report also comes through here: its final libc abort raises SIGABRT,
    // sigHandler_term calls __abort again, and the flag is now set. Restoring the default action
    // lets the second abort end the process.
    if (!first) {
        signal(SIGABRT, SIG_DFL);
        libc_abort();
    }
    // The prefix must be written before the message is formatted, because both use abort_text.
    write_text(abort_text, snprintf(abort_text, abort_text_size, "Qelvora Runtime error (UNIX pid:%ld): ", (long)getpid()));
    qel_assert(fmt);
    write_text(abort_text, vsnprintf(abort_text, abort_text_size, fmt, args));
    // The rule looks at the format text, not at the message it produced.
    size_t len = strlen(fmt);
    if (len == 0 || fmt[len - 1] != '\n') __qelabi_bits_write(2, "\n", 1);
    __kernel_abort_msg(abort_text, abort_text_size);
    // Start 2 drops __qelabi_backtrace and __abort, so the trace begins at the caller of __abort.
    // Start 4 also drops signal_abort and the signal handler. Adding or inlining a function on
    // these paths changes the counts.
    __qelabi_backtrace(signalAbort ? 4 : 2);
    libc_abort();
}

__attribute__((noinline)) void __cabi_abort(const char * fmt, ...) {
    va_list args;
    va_start(args, fmt);
    __abort(false, fmt, args);
}

__attribute__((noinline)) void abort(void) noexcept { qel::abortf("%s", ""); }

void exit(int status) noexcept { libc_exit(status); }

__attribute__((noinline)) void __qelabi_backtrace(int start) {
    int last = __kernel_abort_lastframe();
    void * array[Frames];
    int size = backtrace(array, Frames);
    // One malloc block holds the pointers and the texts, so the texts may be cut in place and a
    // single free releases them all.
    char ** messages = backtrace_symbols(array, size);
    if (messages == nullptr || size == 0) {
        __qelabi_bits_print_nolock(2, "Stack back trace for: (unavailable)\n");
        free(messages);
        return;
    }
    // The object file of the innermost frame.
    if (char * paren = strchr(messages[0], '(')) *paren = '\0';
    __qelabi_bits_print_nolock(2, "Stack back trace for: %s\n", messages[0]);

    // With 12 frames, start 2 and last 4, this prints frames 2 to 7, numbered 0 to 5. A stack of
    // no more than start + last frames prints none.
    for (int i = start; i + last < size && messages != nullptr; i += 1) {
        char * name = nullptr;
        char * offset_begin = nullptr;
        char * offset_end = nullptr;
        // Splits a text such as "lib(func+0x1a) [0x4005]" at its marks. The last '+' before the
        // ')' wins, so a path like libstdc++.so does not mislead it. A text lacking a mark is
        // printed whole.
        for (char * p = messages[i]; *p; p += 1) {
            if (*p == '(') name = p;
            else if (*p == '+') offset_begin = p;
            else if (*p == ')') {
                offset_end = p;
                break;
            }
        }
        if (name && offset_begin && offset_end && name < offset_begin) {
            *name++ = '\0';
            *offset_begin++ = '\0';
            *offset_end++ = '\0';
            __qelabi_bits_print_nolock(2, "(%i) %s : %s + %s %s\n", i - start, messages[i], name, offset_begin, offset_end);
        } else {
            __qelabi_bits_print_nolock(2, "(%i) %s\n", i - start, messages[i]);
        }
    }
    free(messages);
}

void __qelabi_interpose_startup(void) {
    qel_main_returned = 0;
    preload_libgcc();
    __cabi_libc.abort = (decltype(__cabi_libc.abort))interpose_symbol("abort", nullptr);
    __cabi_libc.exit = (decltype(__cabi_libc.exit))interpose_symbol("exit", nullptr);
    __cabi_libc.dl_iterate_phdr = (decltype(__cabi_libc.dl_iterate_phdr))interpose_symbol("dl_iterate_phdr", nullptr);
    // The weak symbol's address is null when no library defines it. The library gets the form that
    // takes a handle, and so chooses where to search.
    if (__qelthreadabi_interpose_startup) __qelthreadabi_interpose_startup(do_interpose_symbol);

    static const stack_t ss = {stack, 0, stack_size};
    // Must precede the handlers below, whose SA_ONSTACK has effect only once an alternate stack is
    // set. The setting belongs to the calling thread alone.
    if (sigaltstack(&ss, nullptr) == -1)
        __cabi_abort("__qelabi_interpose_startup : internal error, sigaltstack error(%d) %s.", errno, strerror(errno));

    __qelabi_sigaction(SIGSEGV, sigHandler_segv, SA_SIGINFO | SA_ONSTACK);
    __qelabi_sigaction(SIGBUS, sigHandler_segv, SA_SIGINFO | SA_ONSTACK);
    __qelabi_sigaction(SIGILL, sigHandler_ill, SA_SIGINFO | SA_ONSTACK);
    __qelabi_sigaction(SIGFPE, sigHandler_fpe, SA_SIGINFO | SA_ONSTACK);
    static const int termination[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT};
    // SA_RESETHAND restores the default action as the handler is entered, so the same signal does
    // not reach sigHandler_term twice.
    for (int sig : termination)
        __qelabi_sigaction(sig, sigHandler_term, SA_SIGINFO | SA_ONSTACK | SA_RESETHAND);
}

} // extern "C"

namespace qel {
__attribute__((noinline)) void abortf(const char * fmt, ...) {
    va_list args;
    va_start(args, fmt);
    __abort(false, fmt, args);
}

void vexitf(int status, const char * fmt, va_list args) {
    // Unlike the fatal reports, this goes through stdio, and libc's exit then runs the atexit
    // handlers and flushes the streams.
    vfprintf(::stderr, fmt, args);
    libc_exit(status);
}

void exitf(int status, const char * fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vexitf(status, fmt, args);
}
} // namespace qel
