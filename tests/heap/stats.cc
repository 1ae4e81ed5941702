// Heap statistics scenarios: the counters of known allocation patterns (read back through the XML
// report), tracing, the reports' destinations, and the end-of-run reports.
#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include "qel.hh"

namespace {

void * (*volatile opaque_malloc)(size_t) = malloc;
void (*volatile opaque_free)(void *) = free;
void * (*volatile opaque_realloc)(void *, size_t) = realloc;

struct Row {
    unsigned long long v[4];
};

// The counters of every row of the XML report, in the report's order.
struct Snapshot {
    char text[4096];
    Row rows[16] = {};
    void take() {
        FILE * f = fmemopen(text, sizeof text, "w");
        setvbuf(f, nullptr, _IONBF, 0);         // no buffer to allocate between two snapshots
        snapshot_stream = f;
    }
    FILE * snapshot_stream = nullptr;
    void read() {
        fclose(snapshot_stream);
        const char * p = text;
        for (Row & r : rows) {
            p = strstr(p, "<total");
            if (p == nullptr) break;
            // The numbers are the ones that open a quoted value or follow "/ " inside one.
            int k = 0;
            const char * end = strchr(p, '\n');
            for (const char * q = p + 6; q < end && k < 4; q += 1)
                if (*q >= '0' && *q <= '9' && (q[-1] == '"' || (q[-1] == ' ' && q[-2] == '/')))
                    r.v[k++] = strtoull(q, (char **)&q, 10);
            p += 6;
        }
    }
};

const char * const names[] = {"malloc", "aalloc", "calloc", "memalign", "amemalign", "cmemalign", "resize",
                              "realloc", "free", "return", "sbrk", "mmap", "munmap", "threads", "heaps"};

void print_deltas(Snapshot & a, Snapshot & b, int first, int last) {
    for (int i = first; i <= last; i += 1) {
        printf("%s", names[i]);
        int n = i == 10 ? 0 : i >= 11 && i <= 12 ? 3 : i >= 13 ? 2 : 4;      // sbrk growth varies
        for (int k = 0; k < n; k += 1) printf(" %llu", b.rows[i].v[k] - a.rows[i].v[k]);
        printf("\n");
    }
}

int deltas() {
    Snapshot a, b;
    a.take();
    b.take();
    malloc_info(0, a.snapshot_stream);
    void * p1 = malloc(100);
    void * p2 = malloc(0);
    void * p3 = aalloc(10, 10);
    void * p4 = calloc(4, 25);
    void * p5 = memalign(64, 100);
    void * p6 = amemalign(64, 2, 50);
    void * p7 = cmemalign(64, 4, 25);
    p1 = resize(p1, 90);                    // in place: a call, no storage
    p3 = realloc(p3, 1000);                 // moved: a new block and a free
    void * p9 = opaque_realloc(nullptr, 10);       // a new block, counted as realloc
    void * p8 = opaque_malloc(655344);      // mapped: 655360 bytes with any page size up to 64 KiB
    opaque_free(p8);
    for (void * p : {p1, p2, p3, p4, p5, p6, p7, p9}) free(p);
    opaque_free(nullptr);
    malloc_info(0, b.snapshot_stream);
    a.read();
    b.read();
    print_deltas(a, b, 0, 12);
    return 0;
}

void * free_them(void * blocks) {
    for (int i = 0; i < 3; i += 1) free(((void **)blocks)[i]);
    return nullptr;
}

void * nothing(void *) {
    opaque_free(opaque_malloc(10));
    return nullptr;
}

void * free_null(void *) {
    opaque_free(nullptr);
    return nullptr;
}

// Blocks freed by another thread wait on the owner's return list; the owner takes them all with
// one pull.  Ended threads hand their heaps on.
int pulls() {
    Snapshot a, b;
    a.take();
    b.take();
    void * blocks[3];
    for (void *& p : blocks) p = malloc(9000);
    malloc_info(0, a.snapshot_stream);
    pthread_t t;
    pthread_create(&t, nullptr, free_them, blocks);
    pthread_join(t, nullptr);
    pthread_create(&t, nullptr, nothing, nullptr);
    pthread_join(t, nullptr);
    pthread_create(&t, nullptr, free_null, nullptr);     // no heap for that
    pthread_join(t, nullptr);
    for (void *& p : blocks) p = malloc(9000);
    malloc_info(0, b.snapshot_stream);
    a.read();
    b.read();
    print_deltas(a, b, 9, 9);
    print_deltas(a, b, 13, 14);
    for (void * p : blocks) free(p);
    return 0;
}

} // namespace

int main(int argc, char ** argv) {
    std::string what = argc > 1 ? argv[1] : "";
    std::string how = argc > 2 ? argv[2] : "return";
    int status = 0;
    if (what == "deltas") status = deltas();
    else if (what == "pulls") status = pulls();
    else if (what == "balanced") {
        printf("done\n");
        free(opaque_malloc(100));
    } else if (what == "leak") {
        opaque_malloc(100);
    } else if (what == "leak_aligned") {
        memalign(256, 100);                 // counts what was asked for, not the alignment padding
    } else if (what == "huge") {
        if (opaque_malloc(SIZE_MAX - 20) == nullptr) printf("null\n");
    } else if (what == "trace") {
        bool before = traceHeapOn();
        void * p = opaque_malloc(10);
        opaque_free(p);
        void * q = opaque_malloc(600000);
        opaque_free(q);
        bool during = traceHeapOff();
        free(opaque_malloc(10));
        printf("%d %d %d %d\n", before, during, traceHeap(), traceHeapTerm());
    } else if (what == "stats_fd") {
        int old = malloc_stats_fd(1);
        printf("old %d\n", old);
        fflush(stdout);
        malloc_stats();
        printf("then %d\n", malloc_stats_fd(old));
    } else if (what == "info_options") {
        errno = 0;
        int r = malloc_info(1, stdout);
        printf("%d %s\n", r, errno == EINVAL ? "EINVAL" : "other");
    } else if (what == "info_order") {
        printf("before\n");
        malloc_info(0, stdout);
        printf("after\n");
    } else if (what == "info_memstream") {
        char * text = nullptr;
        size_t len = 0;
        FILE * f = open_memstream(&text, &len);
        fputs("head ", f);
        int r = malloc_info(0, f);
        fclose(f);
        printf("%s\n%d %zu\n", text, r, len);
        free(text);
    } else if (what == "report_stdout") {
        printf("program output\n");
        malloc_stats_fd(1);
    }
    if (how == "exit") exit(status);
    if (how == "abort") abort();
    // What the generated code does when main returns.
    qel_main_returned = 1;
    return status;
}
