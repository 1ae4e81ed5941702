// Ways a program can die, one scenario per argument.
#undef NDEBUG
#include <assert.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <string>
#include "qel.hh"

// Called through a pointer the compiler cannot see through, so that the calls below are not known
// to end the program and each return address lies inside its function (the back trace names it).
static void report(const char * text) { qel::abort("%s", text); }
static void (*volatile fatal)(const char *) = report;
extern "C" {
__attribute__((noinline)) void inner_frame(const char * text) { fatal(text); asm volatile(""); }
__attribute__((noinline)) void outer_frame(const char * text) { inner_frame(text); asm volatile(""); }
}

namespace {
// Calls the installed handler directly, to see the report for a signal code that the machine
// cannot raise (AArch64 has no integer-division trap).
void fake_signal(int sig, int code, void * addr) {
    struct sigaction old;
    sigaction(sig, nullptr, &old);
    siginfo_t info;
    memset(&info, 0, sizeof info);
    info.si_signo = sig;
    info.si_code = code;
    info.si_addr = addr;
    old.sa_sigaction(sig, &info, nullptr);
}

int fpe_code(const std::string & name) {
    static const struct { const char * name; int code; } codes[] = {
        {"INTDIV", FPE_INTDIV}, {"FLTDIV", FPE_FLTDIV}, {"FLTOVF", FPE_FLTOVF}, {"FLTUND", FPE_FLTUND},
        {"FLTRES", FPE_FLTRES}, {"FLTINV", FPE_FLTINV}, {"INTOVF", FPE_INTOVF}, {"FLTSUB", FPE_FLTSUB}};
    for (auto & c : codes)
        if (name == c.name) return c.code;
    return -1;
}

__attribute__((noinline)) int recurse(int n) {
    volatile char pad[1024];
    pad[0] = (char)n;
    return n < 0 ? 0 : recurse(n + 1) + pad[0];   // never false before the stack is gone
}

void illegal_instruction() {
#if defined(__aarch64__)
    asm volatile("udf #0");
#else
    asm volatile("ud2");
#endif
}
} // namespace

int main(int argc, char ** argv) {
    std::string s = argc > 1 ? argv[1] : "";
    std::string arg = argc > 2 ? argv[2] : "";
    if (s == "abort") {
        atexit([] { printf("shutdown ran\n"); });   // an abort runs no shutdown
        abort();
    }
    if (s == "abort_fmt") qel::abort("value %d", 42);
    if (s == "abort_fmt_nl") qel::abort("value %d\n", 42);
    if (s == "abort_s_nl") qel::abort("%s", "text\n");
    if (s == "abort_empty_fmt") {
        const char * empty = argv[0] + strlen(argv[0]);
        qel::abort(empty);
    }
    if (s == "abort_long") qel::abort("%s", std::string(3000, 'x').c_str());
    if (s == "abort_null_fmt") __cabi_abort(nullptr);
    if (s == "abort_frames") outer_frame("deep");
    if (s == "cabi_abort") __cabi_abort("plain %s", "caller");
    if (s == "assert") assert(argc == 99);
    if (s == "assertf") qel_assertf(argc == 99, "argc is %d", argc);
    if (s == "warnf") {
        qel_warnf(argc == 99, "argc is %d", argc);
        printf("still running\n");
        return 0;
    }
    if (s == "exit_fmt") {
        atexit([] { printf("shutdown ran\n"); });
        qel::exit(7, "leaving with %d", 7);
    }
    if (s == "exit") {
        atexit([] { printf("shutdown ran\n"); });
        exit(3);
    }
    volatile int * volatile address = nullptr;
    if (s == "segv_null") *address = 1;
    address = (int *)8;
    if (s == "segv_small") *address = 1;
    if (s == "stack_overflow") return recurse(0);
    if (s == "sigbus") {
        char path[] = "/tmp/qelbusXXXXXX";
        int fd = mkstemp(path);
        unlink(path);
        volatile char * p = (char *)mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        return p[0];
    }
    if (s == "sigill") illegal_instruction();
    if (s == "fpe_real") {
        volatile int numerator = 7, zero = 0;
        return numerator / zero;
    }
    if (s == "fpe") fake_signal(SIGFPE, fpe_code(arg), (void *)0x1234);
    if (s == "raise") raise(arg == "INT" ? SIGINT : arg == "TERM" ? SIGTERM : arg == "HUP" ? SIGHUP : SIGQUIT);
    if (s == "handlers") {
        // How the reports are installed: each handler's flags and the signals blocked while it
        // runs, and the alternate stack they run on.
        static const struct { const char * name; int sig; } sigs[] = {
            {"SEGV", SIGSEGV}, {"BUS", SIGBUS}, {"ILL", SIGILL}, {"FPE", SIGFPE}, {"TERM", SIGTERM}, {"INT", SIGINT},
            {"HUP", SIGHUP}, {"QUIT", SIGQUIT}, {"ABRT", SIGABRT}, {"ALRM", SIGALRM}, {"USR1", SIGUSR1}};
        for (auto & h : sigs) {
            struct sigaction sa;
            sigaction(h.sig, nullptr, &sa);
            if (!(sa.sa_flags & SA_SIGINFO)) continue;   // not one of the reports
            printf("%s:%s%s blocks", h.name, sa.sa_flags & SA_ONSTACK ? " onstack" : "",
                   sa.sa_flags & SA_RESETHAND ? " resethand" : "");
            for (auto & b : sigs)
                if (sigismember(&sa.sa_mask, b.sig)) printf(" %s", b.name);
            printf("\n");
        }
        stack_t ss;
        sigaltstack(nullptr, &ss);
        printf("alternate stack %zu bytes, flags %d\n", ss.ss_size, ss.ss_flags);
        return 0;
    }
    printf("no such scenario %s\n", s.c_str());
    return 2;
}
