// String scenarios that end the program, one per argument.
#include <limits.h>
#include <string.h>
#include <sys/mman.h>
#include "qel.hh"

int main(int argc, char ** argv) {
    if (argc < 2) return 2;
    qel::string abc("abc"), abd("abd");
    if (strcmp(argv[1], "strncmp") == 0) return qel::strncmp(abc, abd, 4);
    if (strcmp(argv[1], "strncmp_cstring") == 0) return qel::strncmp("ab", abd, 3);
    // Repetitions whose result no string heap holds, refused before any byte is copied.
    if (strcmp(argv[1], "repeat_past_int") == 0) qel::string("x") * (1ll << 31);
    if (strcmp(argv[1], "repeat_past_size") == 0) abc *= LLONG_MAX;
    // A collection that asks for more than a heap's int-sized buffer can hold.
    if (strcmp(argv[1], "heap_past_int") == 0) qel::DEBUG_string_collect(qel::DEBUG_string_heap(), INT_MAX);
    // A single request past the int range of a heap's sizes: 3 GiB of bytes that are never read
    // (the request is refused first), appended to a string and made into a new one.
    if (strncmp(argv[1], "bytes_past_int", 14) == 0) {
        size_t size = 3ul << 30;
        void * bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (bytes == MAP_FAILED) return 3;
        if (strcmp(argv[1], "bytes_past_int_append") == 0) qel::append(abc, static_cast<const char *>(bytes), size);
        else qel::string made(static_cast<const char *>(bytes), size);
    }
    return 2;
}
