// Configuration files read by the tabular reader and parse_config, run as a child: the pairs
// or the variables on stdout, each exception's type and fields on stdout and its printer's
// sentence on stderr.  main returns, so a list, text or stream left allocated shows as the
// heap's unfreed-storage warning, and a text freed twice as the allocator's report.
//   config read FILE [CAPACITY]    the reader's pairs, size and capacity
//   config entries FILE [N]        port, name and debug through parse_config (N entries of them)
//   config own                     parse_config over a parser of the program's own
//   config printers                the three printers and the names of the exception types
//   config unhandled FILE          a Parse_Failure that no clause catches
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "qel.hh"

namespace {
using namespace qel;

char name[32] = "unset";
bool copy_name(const char * text, char (&value)[32]) {
    if (strlen(text) >= sizeof value) return false;
    strcpy(value, text);
    return true;
}

void print_pairs(KVPairs & list) {
    for (size_t i = 0; i < list.size; i += 1) printf("[%s] [%s]\n", list.data[i].first, list.data[i].second);
    printf("size %zu max %zu\n", list.size, list.max_size);
}

// Runs body; reports the exception that ends it.
template <typename F> void reporting(F body) {
    try_(body,
         catch_<Missing_Config_Entries>([](Missing_Config_Entries & e) {
             printf("%s %u\n", e.virtual_table->msg(&e), e.num_missing);
             msg<void>(&e);
         }),
         catch_<Parse_Failure>([](Parse_Failure & e) {
             printf("%s [%s] [%s]\n", e.virtual_table->msg(&e), e.failed_key, e.failed_value);
             msg<void>(&e);
         }),
         catch_<Validation_Failure>([](Validation_Failure & e) {
             printf("%s [%s] [%s]\n", e.virtual_table->msg(&e), e.failed_key, e.failed_value);
             msg<void>(&e);
         }),
         catch_<open_failure>([](open_failure & e) { printf("open_failure, stream %s\n", e.istream ? "set" : "null"); }),
         catch_<cstring_length>([](cstring_length &) { printf("cstring_length\n"); }));
}

int port = -1;
bool debug = false;

void entries(const char * file, size_t n) {
    config_entry table[] = {{"port", port, is_positive}, {"name", name, copy_name}, {"debug", debug, parse_yesno}};
    reporting([&] { parse_config(file, table, n); });
    printf("port %d name %s debug %d\n", port, name, debug);
}

// A reader of the program's own: the pairs of its "file" name, a list of key=value words.
KVPairs * own_parser(const char * spec, size_t) {
    KVPairs * list = new_<KVPairs>();
    char buf[256];
    snprintf(buf, sizeof buf, "%s", spec);
    for (char * word = strtok(buf, " "); word != nullptr; word = strtok(nullptr, " ")) {
        char * eq = strchr(word, '=');
        *eq = '\0';
        add_kv_pair(*list, word, eq + 1);
    }
    return list;
}

void printers() {
    for (unsigned int n : {0u, 1u, 3u}) {
        Missing_Config_Entries m(n);
        msg<void>(&m);
    }
    Parse_Failure p("key", "");
    msg<void>(&p);
    Validation_Failure v("port", "-5");
    msg<void>(&v);
    // caught by the root type, the table's msg names the type
    for (int i = 0; i < 3; i += 1) {
        try_([&] {
            if (i == 0) { Missing_Config_Entries e(2); $throw(e); }
            if (i == 1) { Parse_Failure e("a", "b"); $throw(e); }
            Validation_Failure e("c", "d");
            $throw(e);
        }, catch_<exception_t>([](exception_t & e) { printf("caught %s\n", e.virtual_table->msg(&e)); }));
    }
}
} // namespace

int main(int argc, char * argv[]) {
    const char * what = argc > 1 ? argv[1] : "";
    if (strcmp(what, "read") == 0) {
        size_t cap = argc > 3 ? strtoul(argv[3], nullptr, 10) : 4;
        reporting([&] {
            KVPairs * list = parse_tabular_config_format(argv[2], cap);
            print_pairs(*list);
            delete_(list);
        });
    } else if (strcmp(what, "entries") == 0) {
        entries(argv[2], argc > 3 ? strtoul(argv[3], nullptr, 10) : 3);
    } else if (strcmp(what, "own") == 0) {
        config_entry table[] = {{"port", port, is_positive}, {"name", name, copy_name}};
        reporting([&] { parse_config("port=1 other=x name=beta port=7", table, 2, own_parser); });
        printf("port %d name %s\n", port, name);
        reporting([&] { parse_config("name=gamma port=-7", table, 2, own_parser); });
        printf("port %d name %s\n", port, name);
    } else if (strcmp(what, "printers") == 0) {
        printers();
    } else if (strcmp(what, "unhandled") == 0) {
        config_entry table[] = {{"port", port}};
        parse_config(argv[2], table, 1);
    } else {
        return 2;
    }
    qel_main_returned = 1;
    return 0;
}
