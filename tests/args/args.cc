// Option tables run through parse_args and the usage printers; QEL_ARGS names the table.  The
// program prints what the callbacks stored and where the remaining arguments begin.
//   PROGRAM_ARGS 2: defines qel_args_argc and qel_args_argv and sets them from main's arguments
//                1: defines only qel_args_argc       0: defines neither
//                3: defines both and leaves the vector null
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "qel.hh"

#if PROGRAM_ARGS >= 1
// Runs one option table per process: main saves its arguments in main_argc and main_argv, and run
// picks the table named by the environment. Each branch of run builds a local table whose records
// are bound to the file-level variables below, so what a callback stores outlives the table. Most
// branches hand the table to scan, which parses and then calls report to print those variables.
// The variables are never reset, so the printed state is their initial values plus what this one
// parse changed.
int qel_args_argc;
#endif
#if PROGRAM_ARGS >= 2
char ** qel_args_argv;
#endif

namespace {
using qel::qel_option;

// quiet starts true so that an option using parse_setfalse makes a visible change.
bool verbose = false, quiet = true;
int count = -1;
const char * text = "unset";

// Shows the order in which callbacks run and the text each receives.
bool show(const char * arg, const char *& value) {
    printf("text [%s]\n", arg);
    // Keeps the pointer without copying, so the text must outlive the final report.
    value = arg;
    return true;
}

int main_argc;
char ** main_argv;

void report(char ** left) {
    // Printed before the null test, so a run without a remaining list still shows the variables.
    printf("verbose %d quiet %d count %d text %s\n", verbose, quiet, count, text);
    if (left == nullptr) return;
    // The upper bound is included because main_argv[main_argc] is the null that ends the vector:
    // with 3 arguments and none remaining, the position is 3 of 3.
    if (left >= main_argv && left <= main_argv + main_argc) printf("left at %d of %d:", int(left - main_argv), main_argc);
    else printf("left elsewhere:");
    for (char ** p = left; *p != nullptr; p += 1) printf(" %s", *p);
    printf("\n");
}

template <size_t N> void scan(qel_option (&opts)[N]) {
    // Starts null so that report can tell a list that was never stored from an empty one.
    char ** left = nullptr;
    qel::parse_args(main_argc, main_argv, opts, "[file...]", left);
    report(left);
}

const char * const COUNT_HELP = "number of items\nmust be positive";

int run(const char * table) {
    if (strcmp(table, "demo") == 0) {
        qel_option opts[] = {{'v', "verbose", "print more", verbose}, {'n', "count", COUNT_HELP, count}};
        scan(opts);
    } else if (strcmp(table, "layout") == 0) {
        qel_option opts[] = {
            {'v', "verbose", "print more", verbose},
            {'x', nullptr, nullptr, quiet, qel::parse_setfalse},     // name columns only
            {'y', nullptr, "short only", count},                    // help in line without a long name
            {'\0', "long", "long only", text, show},
            {'\0', "empty", "", verbose},                           // an empty help is none
            {'b', "blank", "a\n\nb", count},                       // an empty line inside
            {'e', "end", "final newline\n", count},                 // adds nothing
            {'w', "wide", "a help text far longer than any terminal is wide, which a pipe never cuts", count},
        };
        scan(opts);
    } else if (strcmp(table, "narrow") == 0) {
        qel_option opts[] = {
            {'v', "verbosity", "abcdefghijklmnopqrstuvwxyz0123456789", count},   // cut after 20
            {'q', "quiet", "ab cd\nthe rest of it is long", quiet},
        };
        scan(opts);
    } else if (strcmp(table, "wide") == 0) {
        // A 42-character name and a 44-character help make 86 characters before any padding, more
        // than an 80-column line holds.
        qel_option opts[] = {{'l', "a-long-option-name-that-fills-the-terminal", "0123456789012345678901234567890123456789ABCD", count}};
        scan(opts);
    } else if (strcmp(table, "codes") == 0) {
        qel_option opts[] = {{'v', nullptr, "flag", verbose}, {'\0', "count", "a number", count}};
        char ** left = nullptr;
        qel::parse_args(main_argc, main_argv, opts, "[file...]", left);
        // Read after the parse, so a code that parse_args stored in the table would show here;
        // scan has no place for this print.
        printf("val %d %d\n", opts[0].val, opts[1].val);
        report(left);
    } else if (strcmp(table, "texts") == 0) {
        qel_option opts[] = {{'x', "text", "any text", text, show}, {'n', "count", "a number", count},
                             {'v', "verbose", "flag", verbose}};
        scan(opts);
    } else if (strcmp(table, "help") == 0) {
        // Each record changes a different variable, so the report tells which callback ran:
        // verbose 1 for the short one, quiet 0 for the long one.
        qel_option opts[] = {{'h', nullptr, "never set", verbose}, {'\0', "help", "mine", quiet, qel::parse_setfalse}};
        scan(opts);
    } else if (strcmp(table, "empty") == 0) {         // no C++ array has no element: the worker itself
        char ** left = nullptr;
        qel::parse_args$(main_argc, main_argv, nullptr, 0, "[file...]", &left);
        report(left);
    } else if (strcmp(table, "byte") == 0) {          // a short name above 127
        // Where char is signed these bytes are -23 and -75, so they match an argument byte only if
        // both sides are widened the same way.
        qel_option opts[] = {{'\xe9', nullptr, "", verbose}, {'\xb5', nullptr, "", count}};
        scan(opts);
    } else if (strcmp(table, "noleft") == 0) {
        qel_option opts[] = {{'n', "count", "a number", count}};
        qel::parse_args(main_argc, main_argv, opts, "");
        report(nullptr);
    } else if (strcmp(table, "program") == 0) {       // the form over the program's own arguments
        qel_option opts[] = {{'v', "verbose", "print more", verbose}, {'n', "count", "a number", count}};
        char ** left = nullptr;
        qel::parse_args(opts, "[file...]", left);
        report(left);
        // An empty list prints nothing after the colon in report, so it is named here; the null
        // test must come first.
        if (left != nullptr && left[0] == nullptr) printf("left is an empty list\n");
    } else if (strcmp(table, "dupshort") == 0) {
        qel_option opts[] = {{'a', "one", "", count}, {'b', "two", "", count}, {'a', "three", "", count}};
        scan(opts);
    } else if (strcmp(table, "duplong") == 0) {
        // Absent names repeat here too, '\0' three times and a null long name twice; the one real
        // clash is "two", at indexes 1 and 4.
        qel_option opts[] = {{'a', "one", "", count}, {'\0', "two", "", count}, {'\0', nullptr, "", count},
                             {'\0', nullptr, "", count}, {'c', "two", "", count}};
        scan(opts);
    } else if (strcmp(table, "badshort") == 0) {
        // A colon marks an option's argument in getopt's short option string, so it cannot be a
        // name there.
        qel_option opts[] = {{'a', "one", "", count}, {':', "two", "", count}};
        scan(opts);
    } else if (strcmp(table, "badlong") == 0) {
        // In getopt_long's syntax '=' ends the name and starts the value.
        qel_option opts[] = {{'a', "x=y", "", count}};
        scan(opts);
    } else if (strcmp(table, "badval") == 0) {       // a short-only option must carry its own code
        qel_option opts[] = {{'a', nullptr, "", count}};
        // Construction gives val the short name, so the mismatch can only be made afterwards.
        opts[0].val = 'b';
        scan(opts);
    } else if (strncmp(table, "usage", 5) == 0) {     // usage-{array,pointer}-{argv,program}-{error,out}
        qel_option opts[] = {{'v', "verbose", "print more", verbose}};
        bool error = strstr(table, "-error") != nullptr;
        bool with_argv = strstr(table, "-argv") != nullptr;
        if (strstr(table, "-array") != nullptr) {
            if (with_argv) qel::print_args_usage(main_argc, main_argv, opts, "synopsis", error);
            qel::print_args_usage(opts, "synopsis", error);
        }
        // An array argument would let the size be deduced; this form takes the count, 1,
        // explicitly.
        if (with_argv) qel::print_args_usage(main_argc, main_argv, opts, 1, "synopsis", error);
        qel::print_args_usage(opts, 1, "synopsis", error);
    } else {
        // An unset QEL_ARGS arrives as an empty name and ends here too, with status 2.
        printf("no table %s\n", table);
        return 2;
    }
    return 0;
}
} // namespace

int main(int argc, char * argv[]) {
    main_argc = argc;
    main_argv = argv;
#if PROGRAM_ARGS == 1 || PROGRAM_ARGS == 2
    // Must precede run, whose "program" table parses without being given main's arguments.
    qel_args_argc = argc;
#endif
#if PROGRAM_ARGS == 2
    qel_args_argv = argv;
#endif
    const char * table = getenv("QEL_ARGS");
    int status = run(table != nullptr ? table : "");
    // Reached only if run returns; a table that ends the process inside it leaves this as it was.
    qel_main_returned = 1;
    return status;
}
