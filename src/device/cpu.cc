// Reads the processor cache topology from sysfs during core start-up.  Files are read whole with
// the plain system calls (this runs before the streams exist), and every table is sized by what
// the machine shows: large or interleaved machines have long shared-cpu lists, the online list
// may have gaps (offline processors), and processors need not all have the same cache levels.
#include "device/cpu.hh"
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "algorithms/range_iterator.hh"
#include "assert.hh"
#include "stdlib.hh"

extern "C" {
QEL_API cpu_info_t cpu_info = {nullptr, 0, 0};
}

namespace qel {
namespace {
constexpr const char * online_path = "/sys/devices/system/cpu/online";
constexpr uint32_t unset = -1u;

// Typed storage filled with zero bytes: the tables of offline processors and of levels a
// processor lacks stay empty.
template <typename T> T * alloc_zeroed(size_t dim) { return alloc<T>(dim, __postfix_func_fill<T>('\0')); }
// Grows (or makes, from null) an array to dim elements, keeping its contents.
template <typename T> T * alloc_realloc(T * old, size_t dim) { return alloc<T>(dim, __postfix_func_realloc(old)); }

// ---- processor lists ----

// The first c within the first min(n, length) characters of s.
const char * strnchr(const char * s, int c, size_t n) { return (const char *)memchr(s, c, strnlen(s, n)); }

// True when text begins with the whole of want.
bool strmatch(const char * want, const char * text) { return strncmp(want, text, strlen(want)) == 0; }

// The decimal number that occupies exactly len characters of text.
uint32_t read_value(const char * text, size_t len, const char ** end) {
    char * stop;
    unsigned long value = strtoul(text, &stop, 10);
    size_t used = stop - text;
    qel_assertf(used == len, "String %.*s not entirely a number, %zu chars left", (int)len, text, len - used);
    *end = stop;
    return (uint32_t)value;
}

// The number of processors a list of len characters names: items N or N-M separated by commas.
uint32_t read_width(const char * text, size_t len, const char ** end) {
    uint32_t width = 0;
    // Item by item rather than recursively: a long list costs no stack.
    for (const char * comma; (comma = strnchr(text, ',', len)) != nullptr;) {
        size_t head = comma - text;
        const char * ignored;
        width += read_width(text, head, &ignored);
        text = comma + 1;
        len -= head + 1;
    }
    if (const char * dash = strnchr(text, '-', len)) {
        size_t head = dash - text;
        const char * ignored;
        uint32_t lower = read_value(text, head, &ignored);
        uint32_t upper = read_value(dash + 1, len - head - 1, end);
        return width + (upper - lower + 1);
    }
    char * stop;
    strtoul(text, &stop, 10);
    qel_assertf(stop == text + len, "Value in range '%.*s' not a number", (int)len, text);
    *end = stop;
    return width + 1;
}

uint32_t read_width(const char * text, size_t len) {
    const char * ignored;
    return read_width(text, len, &ignored);
}

// ---- directories and files ----

template <typename F> int iterate_dir(const char * path, F callback) {
    DIR * dir = opendir(path);
    if (dir == nullptr) return ENOTDIR;
    while (dirent * entry = readdir(dir)) callback(dirfd(dir), entry);
    closedir(dir);
    return 0;
}

// The number of subdirectories named prefix followed by a number, which must run 0 to count - 1.
int count_prefix_dirs(const char * path, const char * prefix) {
    int count = 0;
    long highest = -1;
    size_t plen = strlen(prefix);
    int rc = iterate_dir(path, [&](int dfd, dirent * entry) {
        if (strstr(entry->d_name, prefix) != entry->d_name) return;
        const char * digits = entry->d_name + plen;
        char * stop;
        long number = strtol(digits, &stop, 10);
        if (*digits == '\0' || *stop != '\0' || number < 0) return;
        bool is_dir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {   // the file system does not say: ask
            struct stat st;
            is_dir = fstatat(dfd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (!is_dir) return;
        count += 1;
        // A number beyond what the count can reach is reported as the largest int: highest + 1
        // must not overflow, and the report prints it with %d.
        if (number > INT_MAX) number = INT_MAX;
        if (number > highest) highest = number;
    });
    if (rc != 0) return 0;
    qel_assertf(count == highest + 1, "Inconsistent %s count, counted %d, but max %s was %d", prefix, count, prefix,
                (int)highest);
    return count;
}

struct file_messages {
    const char * open, * read, * close;
};
constexpr file_messages online_messages = {"Could not open file %s", "Could not read file %s", "Could not close file %s"};
constexpr file_messages attribute_messages = {"Could not open file '%s'", "Could not read file '%s'",
                                              "Could not close file '%s'"};

struct file_text {
    char * text;   // heap copy with a terminating zero
    size_t len;    // bytes read, at least 1
};

// Reads the whole file, however long: a single short read would cut the shared-cpu lists of
// large machines.  Failures are reported as the caller's (function), which names the file's role.
#define file_check(cond, fmt) \
    (QEL_LIKELY(cond) ? (void)0 : __assert_fail_f(#cond, __FILE__, __LINE__, function, fmt, path))
file_text read_file(const char * path, const file_messages & msg, const char * function) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    file_check(fd >= 0, msg.open);
    size_t cap = 128, len = 0;
    char * text = alloc<char>(cap);
    ssize_t got;
    for (;;) {
        if (len + 1 == cap) text = alloc_realloc(text, cap *= 2);
        got = ::read(fd, text + len, cap - 1 - len);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        len += got;
    }
    file_check(got == 0 && len > 0, msg.read);
    file_check(::close(fd) == 0, msg.close);
    text[len] = '\0';
    return {text, len};
}
#undef file_check

struct online_list {
    uint32_t n;     // processors named
    char * text;    // the list without its newline
};

online_list count_cpus() {
    file_text f = read_file(online_path, online_messages, __PRETTY_FUNCTION__);
    char * buff = f.text;
    size_t r = f.len;
    qel_assert(buff[r-1] == '\n');
    buff[r - 1] = '\0';
    return {read_width(buff, r - 1), buff};
}

int count_cache_indexes(unsigned cpu) {
    char path[128];
    snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%u/cache", cpu);
    return count_prefix_dirs(path, "index");
}

file_text read_cpuidxinfo_into(unsigned cpu, unsigned index, const char * file) {
    char path[128];
    snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%u/cache/index%u/%s", cpu, index, file);
    return read_file(path, attribute_messages, __PRETTY_FUNCTION__);
}

// Calls handler(index, level, list, list length) for each data or unified cache of the processor,
// from the highest index down; instruction caches are skipped.
template <typename F> void foreach_cacheidx(unsigned cpu, unsigned indexes, F handler) {
    for (unsigned index = indexes; index-- > 0;) {
        file_text type = read_cpuidxinfo_into(cpu, index, "type");
        bool wanted = strmatch("Unified", type.text) || strmatch("Data", type.text);
        free(type.text);
        if (!wanted) continue;
        file_text lv = read_cpuidxinfo_into(cpu, index, "level");
        unsigned long level = strtoul(lv.text, nullptr, 10);
        free(lv.text);
        qel_assertf(level <= 250, "Cpu %u has more than 250 levels of cache, this is not supported", cpu);
        // Levels index the tables: a level 0 (or an unreadable level) has no place in them.
        qel_assertf(level >= 1, "Cpu %u has a cache of level 0 at index %u, levels start at 1", cpu, index);
        file_text list = read_cpuidxinfo_into(cpu, index, "shared_cpu_list");
        char * buf = list.text;
        size_t n = list.len;
        qel_assert(buf[n-1] == '\n');
        buf[n - 1] = '\0';
        handler(index, (uint8_t)level, buf, n - 1);
        free(buf);
    }
}

// ---- the tables ----

struct raw_cache_instance {
    char * range;     // the cache's shared-cpu list
    uint32_t width;   // processors in it
    uint8_t level;
};

// One processor's data and unified caches, slot level - 1 holding the cache of that level.  The
// slots are zero-filled, so a level the processor lacks is an empty slot; the highest filled one
// is the processor's last-level cache.
struct cache_row {
    raw_cache_instance * slot;
    unsigned levels;
};

struct llc_map_t {
    raw_cache_instance * raw;   // the last-level cache of the first processor that showed it
    uint32_t count;             // processors of the group numbered so far
    uint32_t start;             // the group's first grouped number, unset until assigned
};

struct cpu_pairing_t {
    uint32_t cpu, id;
};
int _operator_less(cpu_pairing_t l, cpu_pairing_t r) { return l.id < r.id; }

// The processor numbers in list order, checked to be distinct and as many as the list's width.
struct online_set {
    uint32_t * order;   // n processors
    uint32_t span;      // highest processor number + 1
};

online_set walk_online(const online_list & online) {
    uint32_t listed = 0, highest = 0;
    for (RangeIter it(online.text); moveNext(it); listed += 1)
        if ((uint32_t)it.com > highest) highest = it.com;
    qel_assertf(listed == online.n, "Online list %s names %u processors, but %u were read", online.text, online.n,
                listed);
    online_set set = {alloc<uint32_t>(online.n), highest + 1};
    bool * seen = alloc_zeroed<bool>(set.span);
    uint32_t i = 0;
    for (RangeIter it(online.text); moveNext(it); i += 1) {
        qel_assertf(!seen[it.com], "Online list %s names processor %d twice", online.text, it.com);
        seen[it.com] = true;
        set.order[i] = it.com;
    }
    free(seen);
    return set;
}

// Without cache information, all processors form one group; self follows the online list.
cpu_map_entry_t * flat_map(const online_set & set, uint32_t n) {
    cpu_map_entry_t * entries = alloc_zeroed<cpu_map_entry_t>(set.span);
    for (uint32_t i = 0; i < n; i += 1) entries[set.order[i]] = {i, 0, n, 0};
    return entries;
}

void free_raw(cache_row * raw, uint32_t span) {
    for (uint32_t c = 0; c < span; c += 1) {
        for (unsigned k = 0; k < raw[c].levels; k += 1) free(raw[c].slot[k].range);
        free(raw[c].slot);
    }
    free(raw);
}

// Fills the rows of the online processors; false when one of them shows no data or unified cache.
bool build_raw_cache_table(cache_row * raw, const online_set & set, uint32_t n, unsigned first_indexes) {
    for (uint32_t i = 0; i < n; i += 1) {
        uint32_t c = set.order[i];
        cache_row & row = raw[c];
        // Each processor's own index count: processors may differ in their caches.
        unsigned indexes = i == 0 ? first_indexes : count_cache_indexes(c);
        foreach_cacheidx(c, indexes, [&](unsigned, uint8_t level, const char * text, size_t length) {
            if (level > row.levels) {   // the new slots are zero-filled
                row.slot = alloc<raw_cache_instance>(level, __postfix_func_realloc(row.slot),
                                                     __postfix_func_fill<raw_cache_instance>('\0'));
                row.levels = level;
            }
            raw_cache_instance & s = row.slot[level - 1];
            free(s.range);   // a second cache of one level: the lower index wins
            s.range = strndup(text, length);
            qel_assert(s.range != nullptr);
            s.level = level;
            s.width = read_width(text, length);
        });
        if (row.levels == 0) return false;
    }
    return true;
}

raw_cache_instance * llc_of(const cache_row & row) { return &row.slot[row.levels - 1]; }

struct llc_groups {
    llc_map_t * maps;
    uint32_t count;
};

// The index of the first group whose list equals the processor's last-level cache list, or count.
uint32_t find_group(const llc_groups & groups, const cache_row & row) {
    uint32_t g = 0;
    while (g < groups.count && strcmp(groups.maps[g].raw->range, llc_of(row)->range) != 0) g += 1;
    return g;
}

// Groups in order of first appearance along the online list; two caches are one group exactly
// when their list texts are equal.
llc_groups distinct_llcs(const online_set & set, uint32_t n, const cache_row * raw) {
    llc_groups groups = {nullptr, 0};
    for (uint32_t i = 0; i < n; i += 1) {
        const cache_row & row = raw[set.order[i]];
        if (find_group(groups, row) < groups.count) continue;
        groups.maps = alloc_realloc(groups.maps, groups.count + 1);
        groups.maps[groups.count++] = {llc_of(row), 0, unset};
    }
    return groups;
}

// Each online processor with the index of its group, in list order.
cpu_pairing_t * get_cpu_pairings(const online_set & set, uint32_t n, const cache_row * raw, const llc_groups & groups) {
    cpu_pairing_t * pairings = alloc<cpu_pairing_t>(n);
    for (uint32_t i = 0; i < n; i += 1) pairings[i] = {set.order[i], find_group(groups, raw[set.order[i]])};
    return pairings;
}

void publish(cpu_map_entry_t * entries, uint32_t span, uint32_t llcs) {
    cpu_info.llc_map = entries;
    cpu_info.hthrd_count = span;
    cpu_info.llc_count = llcs;
}
} // namespace
} // namespace qel

using namespace qel;

extern "C" void __qelabi_device_startup(void) {
    online_list online = count_cpus();
    online_set set = walk_online(online);
    uint32_t n = online.n;
    free(online.text);

    // The first online processor is the one whose caches are counted and checked: it is processor
    // 0 on a machine that numbers from 0, and an offline processor 0 (some machines can take it down)
    // has no cache folders, which would make the machine look as if it had no caches.
    unsigned first = set.order[0];
    unsigned indexes = count_cache_indexes(first);
    if (indexes == 0) {
        publish(flat_map(set, n), set.span, 0);
        free(set.order);
        return;
    }
    // Its data and unified caches must rise in level with their index.
    unsigned previous = 255;
    foreach_cacheidx(first, indexes, [&](unsigned index, uint8_t level, const char *, size_t) {
        qel_assertf(level < previous, "Index %u of cpu %u has cache levels out of order: %u then %u", index, first,
                    previous, (unsigned)level);
        previous = level;
    });

    cache_row * raw = alloc_zeroed<cache_row>(set.span);
    if (!build_raw_cache_table(raw, set, n, indexes)) {
        // A processor without a data or unified cache: publish what a machine without caches gets.
        free_raw(raw, set.span);
        publish(flat_map(set, n), set.span, 0);
        free(set.order);
        return;
    }

    llc_groups groups = distinct_llcs(set, n, raw);
    llc_map_t * maps = groups.maps;
    cpu_pairing_t * pairings = get_cpu_pairings(set, n, raw, groups);
    uint32_t width1 = 0, cpus_c = n;
    for (uint32_t g = 0; g < groups.count; g += 1) width1 += maps[g].raw->width;
    qel_assert(width1 == cpus_c);

    qsort(pairings, n);   // by group index; the order within a group is the sort's own
    // Group g starts at the sum of the widths of the groups before it.
    uint32_t it = 0;
    for (uint32_t i = 0; i < n; i += 1) {
        uint32_t llc_id = pairings[i].id;
        if (maps[llc_id].start != unset) continue;
        maps[llc_id].start = it;
        it += maps[llc_id].raw->width;
        qel_assert(maps[llc_id].start < it);
        qel_assert(it != -1u);
    }
    cpu_map_entry_t * entries = alloc_zeroed<cpu_map_entry_t>(set.span);
    for (uint32_t i = 0; i < n; i += 1) {
        uint32_t llc_id = pairings[i].id;
        llc_map_t & group = maps[llc_id];
        // A processor missing from its own cache's list would push a group past its width and
        // give two processors one number.
        qel_assert(group.count < group.raw->width);
        entries[pairings[i].cpu] = {group.start + group.count, group.start, group.raw->width, llc_id};
        group.count += 1;
    }
    free(maps);
    free(pairings);
    free_raw(raw, set.span);
    free(set.order);
    publish(entries, set.span, groups.count);
}

extern "C" void __qelabi_device_shutdown(void) { free((void *)cpu_info.llc_map); }
