// Command-line options: the option table, parse_args over getopt_long, the usage text, and the
// ready-made parse callbacks (which also serve configuration entries, parseconfig.hh).
//
// A program describes each option as a qel_option; the table is a C++ array, whose dimension
// travels with its type:
//     bool verbose = false;  int count = 1;
//     qel::qel_option opts[] = {
//         {'v', "verbose", "print more", verbose},             // a bool: a flag, set true
//         {'n', "count", "number of items", count},            // parse(const char *, int &)
//         {'\0', "mode", "yes or no", yes, qel::parse_yesno},  // a callback of one's own choice
//     };
//     char ** left;
//     qel::parse_args(argc, argv, opts, "[file...]", left);
// The usage text and the messages are written with fprintf on libc's stdout and stderr.
#pragma once
#include <stddef.h>
#include <stdio.h>
#include <type_traits>
#include "bits/defs.hh"

// The program's arguments, for the forms of parse_args and print_args_usage that take none.  A
// program that wants them defines both at global scope and sets them first thing in main:
//     int qel_args_argc;  char ** qel_args_argv;
//     int main(int argc, char * argv[]) { qel_args_argc = argc; qel_args_argv = argv; ... }
// The library's references are weak: a program need not define them.
extern "C" {
#ifdef qel_EXPORTS
__attribute__((weak)) extern int qel_args_argc;
__attribute__((weak)) extern char ** qel_args_argv;
#else
extern int qel_args_argc;
extern char ** qel_args_argv;
#endif
}

namespace qel {

// Converts text and stores the value through variable; false rejects the text.
using parse_callback = bool (*)(const char * text, void * variable);

// ---- ready-made parse callbacks: on false the variable is untouched

// "yes", "Y", "y" and "no", "N", "n", exactly.
QEL_API bool parse_yesno(const char * arg, bool & value);
// "true" and "false", exactly.
QEL_API bool parse_truefalse(const char * arg, bool & value);
// Any text (null included): a flag.  parse_args gives an option with one of these no argument.
QEL_API bool parse_settrue(const char * arg, bool & value);
QEL_API bool parse_setfalse(const char * arg, bool & value);
// The pointer itself, not a copy.
QEL_API bool parse(const char * arg, const char *& value);
// Numbers in C's notations (base prefixes 0x and 0); the whole text must be the number.  The
// unsigned forms take no sign.  The double form accepts what strtod reads, overflow included.
// The one list of the number types, also named by the compile-time refusals below.
#define QEL_PARSE_NUMBER_TYPES(X) X(int) X(unsigned int) X(unsigned long) X(unsigned long long) X(double)
#define QEL_PARSE_DECLARATION$(T) QEL_API bool parse(const char * arg, T & value);
QEL_PARSE_NUMBER_TYPES(QEL_PARSE_DECLARATION$)
#undef QEL_PARSE_DECLARATION$
// "int, unsigned int, ..., double, ": the number types as the refusals print them.
#define QEL_PARSE_TYPE_TEXT$(T) #T ", "
#define QEL_PARSE_NUMBER_TYPES_TEXT$ QEL_PARSE_NUMBER_TYPES(QEL_PARSE_TYPE_TEXT$)

template <typename T> using typed_parse_callback = bool (*)(const char * text, T & variable);

// The parse callback as stored in a table: the same function, seen through the untyped pointer
// (a reference is passed as an address), so that parse_args can tell the flags by address.  The
// step through void (*)() is the compiler's sign that the change of type is meant.
template <typename T> inline parse_callback untyped_callback$(typed_parse_callback<T> parse) {
    return reinterpret_cast<parse_callback>(reinterpret_cast<void (*)()>(parse));
}
// The callback a variable's type selects: a bool is a flag set true, any other type takes
// qel::parse for it.
template <typename T>
concept has_default_callback$ =
    std::is_same_v<T, bool> || requires { static_cast<typed_parse_callback<T>>(&parse); };
template <has_default_callback$ T> inline parse_callback default_callback$() {
    if constexpr (std::is_same_v<T, bool>) return untyped_callback$<bool>(parse_settrue);
    else return untyped_callback$<T>(parse);
}
// False for every T: a static_assert on it fails only where a refusing constructor is used, and
// the compiler's note names T.
template <typename T> constexpr bool refused$ = false;

// One option: val is the code getopt_long returns for it (parse_args assigns it to options with a
// long name; one with only a short name keeps the short name's code, which the constructors set).
struct qel_option {
    int val;
    char short_name;            // '\0': none
    const char * long_name;     // null: none
    const char * help;          // may be null or empty, may hold newlines
    void * variable;
    parse_callback parse;

    template <typename T>
    qel_option(char short_name, const char * long_name, const char * help, T & variable,
               typed_parse_callback<std::type_identity_t<T>> parse)
        : val((unsigned char)short_name), short_name(short_name), long_name(long_name), help(help),
          variable(&variable), parse(untyped_callback$<T>(parse)) {}
    template <has_default_callback$ T>
    qel_option(char short_name, const char * long_name, const char * help, T & variable)
        : val((unsigned char)short_name), short_name(short_name), long_name(long_name), help(help),
          variable(&variable), parse(default_callback$<T>()) {}
    // A variable type that no ready-made parser reads: one error that names the parsers, not the
    // compiler's list of every constructor that does not fit.
    template <typename T>
        requires(!has_default_callback$<T>)
    qel_option(char, const char *, const char *, T &) {
        static_assert(refused$<T>, "qel::qel_option: no ready-made parser reads a variable of this type; "
                                   "they read " QEL_PARSE_NUMBER_TYPES_TEXT$ "const char * (the text itself) "
                                   "and bool (a flag): name a parse callback, bool (const char *, T &)");
    }
};

// ---- parse_args
// Scans the arguments with getopt_long and hands each option's argument to its callback.  Ends
// the process with the usage text for -h and --help (status 0), an unknown option, a missing
// argument or a rejected argument (status 1); aborts on an inconsistent table.  left receives
// the first argument that is not an option.  The forms without argc and argv use qel_args_argc
// and qel_args_argv when the program defines both, else an empty argument list.
QEL_API void parse_args$(int argc, char * argv[], qel_option * options, size_t opt_count, const char * usage,
                         char *** left);
QEL_API void parse_args$(qel_option * options, size_t opt_count, const char * usage, char *** left);

template <size_t N>
void parse_args(int argc, char * argv[], qel_option (&options)[N], const char * usage, char **& left) {
    parse_args$(argc, argv, options, N, usage, &left);
}
template <size_t N> void parse_args(int argc, char * argv[], qel_option (&options)[N], const char * usage) {
    parse_args$(argc, argv, options, N, usage, nullptr);
}
template <size_t N> void parse_args(qel_option (&options)[N], const char * usage, char **& left) {
    parse_args$(options, N, usage, &left);
}
template <size_t N> void parse_args(qel_option (&options)[N], const char * usage) {
    parse_args$(options, N, usage, nullptr);
}

// ---- the usage text
// Prints it on stderr when error, else stdout, and exits with status 1, resp. 0.  The program name
// is argv[0], or for the forms without argv element 0 of qel_args_argv (the invocation name when
// the program has not set it).
[[noreturn]] QEL_API void print_args_usage(qel_option * options, size_t opt_count, const char * usage, bool error);
[[noreturn]] QEL_API void print_args_usage(int argc, char * argv[], qel_option * options, size_t opt_count,
                                           const char * usage, bool error);
template <size_t N>
[[noreturn]] void print_args_usage(qel_option (&options)[N], const char * usage, bool error) {
    print_args_usage(options, N, usage, error);
}
template <size_t N>
[[noreturn]] void print_args_usage(int argc, char * argv[], qel_option (&options)[N], const char * usage,
                                   bool error) {
    print_args_usage(argc, argv, options, N, usage, error);
}

} // namespace qel
