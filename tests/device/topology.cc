// Prints the cache topology the library read at start-up, one line per entry.
#include <stdio.h>
#include "qel.hh"

int main() {
    printf("hthrd_count %llu llc_count %llu\n", (unsigned long long)cpu_info.hthrd_count,
           (unsigned long long)cpu_info.llc_count);
    for (uint64_t i = 0; i < cpu_info.hthrd_count; i += 1) {
        const cpu_map_entry_t & e = cpu_info.llc_map[i];
        printf("%llu: self %u start %u count %u cache %u\n", (unsigned long long)i, e.self, e.start, e.count, e.cache);
    }
}
