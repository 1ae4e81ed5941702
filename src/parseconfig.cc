// Configuration files: the three exceptions, the key/value list, the tabular reader and
// parse_config.  The unit has no global objects: its start-up step (QEL_PRIO_PARSECONFIG) has
// nothing to do.
#include "parseconfig.hh"
#include <string.h>
#include "fstream.hh"
#include "iostream.hh"
#include "istream_manip.hh"
#include "stdlib.hh"

namespace qel {

static_assert(sizeof(Missing_Config_Entries) == 16 && sizeof(Parse_Failure) == 24 && sizeof(Validation_Failure) == 24);

namespace {
// A copy of text in storage of its own.
char * copy_text(const char * text) {
    size_t len = strlen(text) + 1;
    char * copy = alloc<char>(len);
    memcpy(copy, text, len);
    return copy;
}
} // namespace

// ---- exceptions

Missing_Config_Entries::Missing_Config_Entries(unsigned int num_missing) { _constructor(*this, num_missing); }

void _constructor(Missing_Config_Entries & self, unsigned int num_missing) {
    self.virtual_table = &Missing_Config_Entries_vt;
    self.num_missing = num_missing;
}

#define QEL_CONFIG_VALUE_FAILURE(name) \
    name::name(const char * failed_key, const char * failed_value) { _constructor(*this, failed_key, failed_value); } \
    name::name(const name & that) { _constructor(*this, that.failed_key, that.failed_value); } \
    name::~name() { _destructor(*this); } \
    void _constructor(name & self, const char * failed_key, const char * failed_value) { \
        self.virtual_table = &name##_vt; \
        self.failed_key = copy_text(failed_key); \
        self.failed_value = copy_text(failed_value); \
    } \
    void _destructor(name & self) { free(self.failed_key, self.failed_value); }
QEL_CONFIG_VALUE_FAILURES(QEL_CONFIG_VALUE_FAILURE)
#undef QEL_CONFIG_VALUE_FAILURE

template <> void msg<void>(Missing_Config_Entries * ex) {
    serr | "The config file is missing " | ex->num_missing | "entr" | nosep | (ex->num_missing == 1 ? "y." : "ies.");
}

namespace {
void print_value_failure(const char * key, const char * verb, const char * value) {
    serr | "Config entry " | key | verb | value | ".";
}
} // namespace

template <> void msg<void>(Parse_Failure * ex) {
    print_value_failure(ex->failed_key, " could not be parsed. It has value ", ex->failed_value);
}
template <> void msg<void>(Validation_Failure * ex) {
    print_value_failure(ex->failed_key, " could not be validated. It has value ", ex->failed_value);
}

// ---- KVPairs

void _constructor(KVPairs & self) {
    self.size = 0;
    self.max_size = 0;
    self.data = nullptr;
}

void _constructor(KVPairs & self, size_t size) {
    self.size = 0;
    self.max_size = size;
    self.data = alloc<tuple2<char *>>(size);
    if (self.data == nullptr && size != 0) no_memory_for$(size, sizeof(tuple2<char *>));
}

void _destructor(KVPairs & self) {
    for (size_t i = 0; i < self.size; i += 1) free(self.data[i].first, self.data[i].second);
    free(self.data);
    _constructor(self);
}

void add_kv_pair(KVPairs & kv_pairs, const char * key, const char * value) {
    if (kv_pairs.max_size == 0) {
        free(kv_pairs.data);        // the array of a list made with capacity 0 is not kept
        kv_pairs.max_size = 1;
        kv_pairs.data = alloc<tuple2<char *>>(1);
    } else if (kv_pairs.size == kv_pairs.max_size) {
        tuple2<char *> * grown = alloc<tuple2<char *>>(kv_pairs.max_size * 2, T_realloc{kv_pairs.data});
        if (grown == nullptr) no_memory_for$(kv_pairs.max_size * 2, sizeof(tuple2<char *>));
        kv_pairs.max_size *= 2;
        kv_pairs.data = grown;
    }
    tuple2<char *> & pair = kv_pairs.data[kv_pairs.size];
    pair.first = copy_text(key);
    pair.second = copy_text(value);
    kv_pairs.size += 1;
}

// ---- the tabular reader

namespace {

// The next word of at most len - 1 characters that is not a comment, in buf; true when the input
// ended instead.  A word that begins with '#' makes the rest of its line a comment, however long
// the word is.
bool comments(ifstream & in, size_t len, char * buf) {
    bool ended = false;
    try_([&] {
        for (;;) {
            try_([&] { in | wdi((unsigned int)len, buf); },
                 catchResume<cstring_length>([&](cstring_length &) { return buf[0] == '#'; }));
            if (buf[0] != '#') return;
            in | nl;
        }
    }, catch_<end_of_file>([&](end_of_file &) { ended = true; }));
    return ended;
}

// Owns a list until it is handed on: a list that an exception leaves behind is released.
struct list_owner {
    KVPairs * list;
    ~list_owner() { delete_(list); }
    KVPairs * release() {
        KVPairs * l = list;
        list = nullptr;
        return l;
    }
};

} // namespace

KVPairs * parse_tabular_config_format(const char * config_file, size_t num_entries) {
    ifstream in;                                   // closed after the list is released
    list_owner list{new_<KVPairs>(num_entries)};
    try_([&] { open(in, config_file, "r"); },
         catch_<open_failure>([&](open_failure & e) {
             delete_(list.release());
             e.istream = nullptr;                  // the reader's stream does not outlive it
             rethrow();
         }));
    char key[64], value[256];
    for (;;) {
        if (comments(in, sizeof key, key)) break;
        bool ended = false;
        try_([&] { in | wdi(sizeof value, value); }, catch_<end_of_file>([&](end_of_file &) { ended = true; }));
        if (ended) break;                          // a key without a value at the end
        add_kv_pair(*list.list, key, value);
        in | nl;
    }
    close(in);
    return list.release();
}

// ---- parse_config

namespace {
// Which entries were found, in storage that an exception leaving parse_config releases.
struct found_set {
    bool * found;
    explicit found_set(size_t n) : found(alloc<bool>(n, __postfix_func_fill<bool>(0))) {}
    ~found_set() { free(found); }
};

template <typename E, typename... Args> [[noreturn]] void raise(list_owner & list, Args... args) {
    E except(args...);
    delete_(list.release());
    $throw(except);
    __builtin_unreachable();
}
} // namespace

void parse_config(const char * config_file, config_entry * entries, size_t num_entries,
                  KVPairs * (*parser)(const char * config_file, size_t num_entries)) {
    list_owner list{parser(config_file, num_entries)};
    found_set found(num_entries);
    size_t count = 0;
    for (size_t p = 0; p < list.list->size && count < num_entries; p += 1) {
        const char * key = list.list->data[p].first;
        const char * value = list.list->data[p].second;
        size_t e = 0;
        while (e < num_entries && strcmp(entries[e].key, key) != 0) e += 1;
        if (e == num_entries) continue;
        if (!entries[e].parse(value, entries[e].variable)) raise<Parse_Failure>(list, key, value);
        if (!entries[e].validate(entries[e].variable)) raise<Validation_Failure>(list, key, value);
        if (!found.found[e]) {
            found.found[e] = true;
            count += 1;
        }
    }
    if (count < num_entries) raise<Missing_Config_Entries>(list, (unsigned int)(num_entries - count));
}

} // namespace qel

bool null_validator(void *) { return true; }
