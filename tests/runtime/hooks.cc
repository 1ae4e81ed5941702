// The replaceable surface without a threading runtime, the start-up state and the unbuffered writes.
#include <dlfcn.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include "qel.hh"

namespace {
// Written by the SIGALRM handler and read after the write, hence volatile sig_atomic_t.
volatile sig_atomic_t interruptions = 0;

// Writes 4 MiB into a pipe that a slow reader drains, under a 1 ms interval timer whose handler
// does not restart system calls: the write is cut short and interrupted many times.
int interrupted_write() {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const int size = 4 << 20;
    pid_t child = fork();
    if (child == 0) {
        // While the child held its own write end open, read would never return 0 and the loop
        // would not end.
        close(fds[1]);
        // The 50 ms pause lets the pipe fill, so that the writer has to block.
        usleep(50000);
        long got = 0;
        bool in_order = true;
        char chunk[1000];
        for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
            for (ssize_t i = 0; i < n; i += 1, got += 1)
                if (chunk[i] != (char)(got % 251)) in_order = false;
        printf("reader: %ld bytes%s\n", got, in_order ? " in order" : " OUT OF ORDER");
        fflush(stdout);
        // The child leaves without running the exit handlers it shares with the parent; _exit does
        // not flush stdio, hence the fflush before it.
        _exit(0);
    }
    close(fds[0]);
    static char data[size];
    // The period 251 is prime and does not divide the 1000-byte chunk, so a lost or repeated piece
    // shifts the pattern unless its length is a multiple of 251.
    for (int i = 0; i < size; i += 1) data[i] = (char)(i % 251);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = [](int) { interruptions = interruptions + 1; };
    sigaction(SIGALRM, &sa, nullptr);
    struct itimerval every_ms = {{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every_ms, nullptr);
    __qelabi_bits_write(fds[1], data, size);
    // A zero it_value stops the timer, so no later tick can interrupt waitpid.
    struct itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    // Must come before waitpid: the reader ends only at end of file, which needs the last write
    // end closed.
    close(fds[1]);
    waitpid(child, nullptr, 0);
    printf("writer: %s\n", interruptions > 0 ? "interrupted" : "never interrupted");
    return 0;
}
} // namespace

int main(int argc, char ** argv) {
    std::string s = argc > 1 ? argv[1] : "";
    if (s == "defaults") {
        qel::blocking_lock l;
        // Fills the lock with one bits first, so that the values printed below come from the
        // constructor and not from memory that happened to be zero.
        memset(&l, 0xff, sizeof l);
        qel::_constructor(l, true, false);
        qel::thread$ * nobody = nullptr;
        alignas(16) static char opaque[64];   // the stubs never look inside a select node
        qel::select_node * none = reinterpret_cast<qel::select_node *>(opaque);
        printf("lock free %d, links %p %p\n", l.lock.lock, l.blocked_threads.link.next, l.blocked_threads.link.prev);
        printf("try_lock %d, wait_count %zu, on_wait %zu\n", qel::try_lock(l), qel::wait_count(l),
               qel::on_wait(l, nullptr, nullptr));
        printf("register %d, unregister %d, selected %d\n", qel::register_select$(l, *none),
               qel::unregister_select$(l, *none), qel::on_selected$(l, *none));
        qel::lock(l), qel::unlock(l), qel::on_notify(l, nobody), qel::on_wakeup(l, 0);
        qel::_destructor(l);
        disable_interrupts();
        enable_interrupts(true);
        printf("threading %d, poll %d, main returned %d\n", threading_enabled(), poll_interrupts(), qel_main_returned);
        return 0;
    }
    if (s == "nopreempt") {
        // The section is the half-open range from start to stop. A name that dlsym cannot find
        // gives null and counts as outside.
        char * start = (char *)__libqel_nopreempt.start, * stop = (char *)__libqel_nopreempt.stop;
        for (const char * name : {"disable_interrupts", "enable_interrupts", "poll_interrupts"}) {
            char * f = (char *)dlsym(RTLD_DEFAULT, name);
            printf("%s %s\n", name, start <= f && f < stop ? "inside" : "OUTSIDE");
        }
        return 0;
    }
    if (s == "locale") {
        // A null locale asks for the current one without setting it. The ' flag groups digits by
        // that locale; in the "C" locale the number prints as 1234567.
        printf("%s %'d\n", setlocale(LC_ALL, nullptr), 1234567);
        return 0;
    }
    if (s == "interrupted_write") return interrupted_write();
    if (s == "print_long") {
        std::string text(5000, 'y');
        int n = __qelabi_bits_print_safe(1, "%s", text.c_str());
        printf("\nreported %d\n", n);
        return 0;
    }
    // Nothing here opens descriptor 99. If the call returns, control falls through to the message
    // below and status 2.
    if (s == "write_closed") __qelabi_bits_print_safe(99, "lost\n");
    printf("no such scenario %s\n", s.c_str());
    return 2;
}
