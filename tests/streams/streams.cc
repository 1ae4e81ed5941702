// The standard streams and the file streams' process-level behaviour, one scenario per argument:
// statement ends that end the program, fatal I/O reports, interrupted opens and writes.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>
#include "qel.hh"

using qel::ifstream;
using qel::ofstream;

// The interrupt hooks, counted: every formatted write attempt is bracketed by them.
static volatile int disabled, enabled;
extern "C" void disable_interrupts(void) { disabled = disabled + 1; }
extern "C" void enable_interrupts(bool) { enabled = enabled + 1; }

namespace {

int pipe_fds[2];
volatile sig_atomic_t alarms_inside;  // alarms that came during a bracketed write, interrupting it
volatile int drain_after;      // alarms during a write after which an alarm makes room in the pipe; 0: never

void on_alarm(int) {
    if (disabled != enabled) alarms_inside = alarms_inside + 1;
    if (drain_after != 0 && alarms_inside >= drain_after) {
        char buf[4096];
        while (read(pipe_fds[0], buf, sizeof buf) > 0) {}
    }
}

// Repeated alarms, every period microseconds, that interrupt blocked system calls (no SA_RESTART).
void start_alarms(int drain, long period = 20000) {
    drain_after = drain;
    alarms_inside = 0;
    struct sigaction act;
    memset(&act, 0, sizeof act);
    act.sa_handler = on_alarm;
    sigemptyset(&act.sa_mask);
    sigaction(SIGALRM, &act, nullptr);
    struct itimerval every = {{0, period}, {0, period}};
    setitimer(ITIMER_REAL, &every, nullptr);
}

void stop_alarms() {
    struct itimerval never = {};
    setitimer(ITIMER_REAL, &never, nullptr);
}

// A pipe whose buffer is full, so the next write blocks; the read end never blocks.
void full_pipe() {
    if (pipe(pipe_fds) != 0) qel::abort("pipe: %s", strerror(errno));
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    char block[4096] = {};
    while (write(pipe_fds[1], block, sizeof block) > 0) {}
    while (write(pipe_fds[1], block, 1) > 0) {}
    fcntl(pipe_fds[1], F_SETFL, 0);
}

std::string scratch_path(const char * name) {
    const char * dir = getenv("QEL_TEST_SCRATCH");
    return std::string(dir ? dir : ".") + "/" + name;
}

// The scheduling state of a thread of this process ('R', 'S', ...).
char thread_state(pid_t tid) {
    char path[64], text[256] = {};
    snprintf(path, sizeof path, "/proc/self/task/%d/stat", (int)tid);
    FILE * stat = fopen(path, "r");
    if (stat == nullptr) return '?';
    size_t n = fread(text, 1, sizeof text - 1, stat);
    fclose(stat);
    const char * close = n > 0 ? strrchr(text, ')') : nullptr;
    return close != nullptr && close[1] == ' ' ? close[2] : '?';
}

// The bytes of item k of the large-items test: never NUL (items are printed as C strings) and
// different at every offset of a block, so a text written again from any point shows.
char item_byte(size_t i, int k) { return (char)(1 + (i * 7 + (size_t)k) % 251); }
const size_t item_sizes[] = {1u << 20, 4u << 20, 16u << 20};

// Reads what the writer sends, stalling now and then so that the writer blocks, and tells whether
// it received each item once, whole and in order, each followed by its newline.
[[noreturn]] void slow_reader(int fd) {
    std::string got;
    char chunk[65536];
    size_t since_stall = 0;
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
        got.append(chunk, (size_t)n);
        since_stall += (size_t)n;
        if (since_stall >= (256u << 10)) {
            usleep(15000);      // under the 10 stalled periods that end a write as spinning
            since_stall = 0;
        }
    }
    size_t want = 0, at = 0;
    bool exact = true;
    for (int k = 0; k < 3; k += 1) {
        want += item_sizes[k] + 1;
        for (size_t i = 0; exact && i < item_sizes[k]; i += 1, at += 1)
            exact = at < got.size() && got[at] == item_byte(i, k);
        exact = exact && at < got.size() && got[at++] == '\n';
    }
    printf("received %zu of %zu bytes%s\n", got.size(), want, exact && got.size() == want ? " exactly" : ", not as sent");
    fflush(stdout);
    _exit(0);
}

int run(const std::string & what) {
    if (what == "exit_stream") {
        qel::exit | "leaving with" | 1;
    } else if (what == "exit_stream_nl_off") {
        qel::exit | qel::nlOff;
        qel::exit | "no newline";
    } else if (what == "exit_stream_nl_last") {
        qel::exit | "line" | qel::nl;     // nothing pending after nl: no end
        qel::sout | "still running";
    } else if (what == "abort_stream") {
        qel::abort | "fatal:" | 7;
    } else if (what == "other_stderr_stream") {
        ofstream err(stderr);
        err | "not the end";
        qel::sout | "still running";
    } else if (what == "own_separator_state") {
        qel::sout | 1 | qel::nonl;
        qel::lsout | 2;
        qel::sout | 3;
        qel::stdout | 4;
        qel::serr | "e" | 5;
        qel::stderr | "f";
    } else if (what == "open_unhandled") {
        ofstream os("/nonexistent-dir/file", "w");
        qel::sout | "not reached";
    } else if (what == "standard_input") {
        int a = 0, b = 0;
        char c = 0;
        qel::fmt(qel::sin, "%d", &a);
        qel::fmt(qel::stdin, " %c", &c);
        qel::ungetc(c, qel::sin);
        qel::fmt(qel::sin, "%d", &b);
        bool early = qel::eof(qel::sin);
        bool ended = qel::fmt(qel::sin, "%d", &b) == EOF;
        qel::sout | a | b | early | ended | qel::eof(qel::stdin);
    } else if (what == "input_statement") {
        // Reads from standard input until a text that is no number: unhandled, the resumption
        // becomes a termination that no clause takes.
        unsigned u = 0;
        double d = 0;
        bool b = false;
        unsigned __int128 big = 0;
        qel::sin | u | d | b | big;
        qel::sout | u | d | b | big;
        int i = 7;
        qel::sin | i;
        qel::sout | "not reached" | i;
    } else if (what == "width_one") {
        // wdi(1) leaves no room for a character: resumed, its read fails the width's assertion.
        char buf[4];
        qel::try_([&] { qel::sin | qel::wdi(1, buf); },
                  qel::catchResume<qel::cstring_length>([](qel::cstring_length &) { qel::sout | "resumed"; }));
    } else if (what == "unbounded_read") {
        char buf[4];
        qel::_Istream_Cwidth f = qel::wdi(sizeof buf, buf);
        f.wd = -1;
        qel::sin | f;
    } else if (what == "null_separator") {
        const char * volatile none = nullptr;
        qel::sepSet(qel::sout, none);
    } else if (what == "close_standard") {
        qel::close(qel::sout);
        qel::sout | "still writable";
    } else if (what == "closed_write") {
        ofstream os;
        os | 1;
    } else if (what == "invalid_write") {
        ofstream os(fopen("/dev/null", "r"));
        os | "nowhere";
    } else if (what == "closed_read") {
        ifstream is;
        int i;
        qel::fmt(is, "%d", &i);
    } else if (what == "invalid_read") {
        ifstream is(fopen(".", "r"));      // reading a directory fails
        int i;
        qel::fmt(is, "%d", &i);
    } else if (what == "ungetc_failed") {
        ifstream is;
        qel::ungetc('x', is);
    } else if (what == "abort_stream_broken") {
        // The fatal report cannot go on the abort stream itself: it goes out unbuffered.
        qel::abort.file$ = fopen("/dev/null", "r");
        qel::sout | 1;
        qel::abort | "lost";
    } else if (what == "fmt_interrupted") {
        full_pipe();
        ofstream os(fdopen(pipe_fds[1], "w"));
        setvbuf((FILE *)os.file$, nullptr, _IONBF, 0);
        start_alarms(2);      // room only once the write has been interrupted twice
        os | "through" | qel::nonl;
        stop_alarms();
        char buf[64] = {};
        ssize_t n = read(pipe_fds[0], buf, sizeof buf - 1);
        qel::sout | "read" | (n > 0 ? buf : "nothing") | "after" | (alarms_inside >= 2 ? "retries" : "no retry")
            | (qel::fail(os) ? "failed" : "healthy") | (disabled == enabled ? "bracketed" : "unbalanced");
    } else if (what == "fmt_interrupted_buffered") {
        // Text already in a fully buffered FILE's buffer survives an interrupted flush.
        full_pipe();
        ofstream os(fdopen(pipe_fds[1], "w"));
        static char buffer[256];
        setvbuf((FILE *)os.file$, buffer, _IOFBF, sizeof buffer);
        os | qel::nlOff;
        os | "kept";
        std::string overflowing(254, 'x');      // more than the room left, less than the buffer
        start_alarms(2);
        os | overflowing.c_str();
        stop_alarms();
        qel::flush(os);
        char buf[512] = {};
        ssize_t n = read(pipe_fds[0], buf, sizeof buf - 1);
        qel::sout | (n > 0 ? buf : "nothing") | "|" | (alarms_inside >= 2 ? "retries" : "no retry")
            | (qel::fail(os) ? "failed" : "healthy");
    } else if (what == "nl_interrupted" || what == "overflow_interrupted") {
        // An interrupted flush keeps the statement's text, whether the statement end's newline
        // flushes it or an item too large for the buffer follows it.
        bool large = what == "overflow_interrupted";
        full_pipe();
        ofstream os(fdopen(pipe_fds[1], "w"));
        static char buffer[256];
        setvbuf((FILE *)os.file$, buffer, _IOFBF, sizeof buffer);
        std::string item(large ? 1000 : 10, 'y');
        start_alarms(2);
        if (large) {
            os | "kept" | qel::nonl;
            os | item.c_str() | qel::nonl;
            qel::flush(os);
        } else {
            os | "kept" | item.c_str();
        }
        stop_alarms();
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
        qel::sout | (got == "kept " + item + (large ? "" : "\n") ? "all text" : got.c_str()) | "after"
            | (alarms_inside >= 2 ? "retries" : "no retry") | (qel::fail(os) ? "failed" : "healthy")
            | (disabled == enabled ? "bracketed" : "unbalanced");
    } else if (what == "close_interrupted") {
        // The text a close writes out survives its interruption too.
        full_pipe();
        ofstream os(fdopen(pipe_fds[1], "w"));
        os | "kept" | qel::nonl;
        start_alarms(2);
        qel::close(os);
        stop_alarms();
        char buf[64] = {};
        for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf - 1)) > 0;) buf[n] = '\0';
        qel::sout | buf | "after" | (alarms_inside >= 2 ? "retries" : "no retry") | (qel::fail(os) ? "closed" : "open");
    } else if (what == "nl_fails") {
        // A statement end whose flush fails for good is a failed write.
        ofstream os("/dev/full", "w");
        os | "lost";
        qel::sout | "not reached";
    } else if (what == "threaded_write") {
        // With a second thread in the process, a write takes the FILE's lock.
        FILE * file = tmpfile();
        ofstream os(file);
        os | qel::nlOff;
        os | "a";
        static sem_t held, release;
        sem_init(&held, 0, 0);
        sem_init(&release, 0, 0);
        std::thread holder([file] {
            flockfile(file);
            sem_post(&held);
            sem_wait(&release);
            fputs_unlocked("B", file);
            funlockfile(file);
        });
        sem_wait(&held);
        static volatile pid_t writer_tid;
        static volatile bool written;
        std::thread writer([&os] {
            writer_tid = gettid();
            os | "w";
            written = true;
        });
        while (!written && (writer_tid == 0 || thread_state(writer_tid) != 'S')) sched_yield();
        bool waited = !written;
        sem_post(&release);
        holder.join();
        writer.join();
        fflush(file);
        rewind(file);
        char buf[16] = {};
        fread(buf, 1, sizeof buf - 1, file);
        qel::sout | buf | (waited ? "waited" : "did not wait");
        ::exit(0);             // from inside: no end-of-run report of libc's thread storage
    } else if (what == "large_items_pipe" || what == "large_items_socket") {
        // Items of 1, 4 and 16 MiB to a slowly read pipe or socket under a 100 Hz timer whose
        // handler does not restart system calls: each write is interrupted after part of it went
        // out, and resumes there.  The middle item goes through libc's formatter.
        int fds[2];
        bool socket = what == "large_items_socket";
        if ((socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : pipe(fds)) != 0) return 1;
        pid_t reader = fork();
        if (reader == 0) {
            close(fds[1]);
            slow_reader(fds[0]);
        }
        close(fds[0]);
        std::string items[3];
        for (int k = 0; k < 3; k += 1) {
            items[k].resize(item_sizes[k]);
            for (size_t i = 0; i < item_sizes[k]; i += 1) items[k][i] = item_byte(i, k);
        }
        {
            ofstream os(fdopen(fds[1], "w"));
            start_alarms(0, 10000);
            os | items[0].c_str();
            qel::fmt(os, "%.*s", (int)items[1].size(), items[1].c_str());
            os | qel::nl;
            os | items[2].c_str();
            stop_alarms();
            qel::sout | (qel::fail(os) ? "failed" : "healthy") | qel::nonl;
            fclose((FILE *)os.file$);
            os.file$ = nullptr;
        }
        waitpid(reader, nullptr, 0);
        qel::sout | (alarms_inside > 0 ? "interrupted" : "never interrupted");
    } else if (what == "exit_fclosed_quiet") {
        // A standard output the program closed with fclose, whose text went out there.
        qel::sout | "written";
        if (fclose(::stdout) != 0) return 1;
    } else if (what == "exit_unwritten_full" || what == "exit_unwritten_pipe" || what == "exit_closed_quiet") {
        // Text left in standard output's buffer when main returns, on a descriptor that cannot
        // take it; a descriptor the program closed itself with nothing left to write is no error.
        int fd = -1;
        if (what == "exit_unwritten_full") {
            fd = open("/dev/full", O_WRONLY);
        } else if (what == "exit_unwritten_pipe") {
            int fds[2];
            if (pipe(fds) != 0) return 1;
            close(fds[0]);
            fd = fds[1];
            signal(SIGPIPE, SIG_IGN);
        }
        if (fd == -1) close(1);
        else dup2(fd, 1);
        if (fd != -1) qel::sout | "lost" | qel::nonl;
    } else if (what == "fmt_spinning") {
        full_pipe();
        ofstream os(fdopen(pipe_fds[1], "w"));
        setvbuf((FILE *)os.file$, nullptr, _IONBF, 0);
        start_alarms(0);
        os | "blocked";
    } else if (what == "fmt_spinning_libc") {
        // A FILE that libc writes itself, through a write function that is always interrupted.
        cookie_io_functions_t io = {};
        io.write = [](void *, const char *, size_t) -> ssize_t {
            errno = EINTR;
            return 0;
        };
        FILE * file = fopencookie(nullptr, "w", io);
        setvbuf(file, nullptr, _IONBF, 0);
        ofstream os(file);
        os | "never taken";
    } else if (what == "interrupted_buffered_libc") {
        // A buffered FILE that libc writes itself, whose write function is interrupted once:
        // libc drops what it held, so the write must fail, not go on without that text.
        static int calls = 0;
        cookie_io_functions_t io = {};
        io.write = [](void *, const char *, size_t n) -> ssize_t {
            if (calls++ == 0) {
                errno = EINTR;
                return 0;
            }
            return (ssize_t)n;
        };
        FILE * file = fopencookie(nullptr, "w", io);
        ofstream os(file);
        std::string text(20000, 'x');
        os | text.c_str();
    } else if (what == "ofstream_open_spinning" || what == "ifstream_open_spinning") {
        std::string fifo = scratch_path("fifo");
        mkfifo(fifo.c_str(), 0600);
        start_alarms(0);       // nobody opens the other end: each open blocks until interrupted
        if (what[0] == 'o') {
            ofstream os(fifo.c_str(), "w");
        } else {
            ifstream is(fifo.c_str(), "r");
        }
    } else {
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char * argv[]) {
    if (argc != 2) return 2;
    int status = run(argv[1]);
    qel_main_returned = 1;
    return status;
}
