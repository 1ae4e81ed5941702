// Command-line options: the table checks, the getopt_long scan, the usage text and the value
// parsers.  Everything is written with fprintf on libc's streams; nothing is kept between calls.
#include "parseargs.hh"
#include <ctype.h>
#include <errno.h>
#include <getopt.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include "interpose.hh"
#include "limits.hh"

namespace qel {
namespace {

// ---- the usage text

// Offset of the first newline, or the largest int when there is none.
int next_newline(const char * str) {
    const char * nl = strchr(str, '\n');
    return nl != nullptr ? int(nl - str) : MAX<int>;
}

bool has_text(const char * s) { return s != nullptr && s[0] != '\0'; }

// One row: the name columns (8 + width characters), then the help text in pieces of at most
// hwidth characters, each starting three blanks after the name columns.
void printopt(FILE * out, int width, int max, char sn, const char * ln, const char * help) {
    int hwidth = max - width - 11;
    if (hwidth <= 0) hwidth = max;
    bool has_ln = has_text(ln), has_help = has_text(help);
    if (sn != '\0') fprintf(out, "  -%c", sn);
    else fprintf(out, "    ");
    fprintf(out, sn != '\0' && has_ln ? ", " : "  ");
    if (has_ln) fprintf(out, "--%-*s", width, ln);
    else if (has_help) fprintf(out, "  %-*s", width, "");
    if (has_help) {
        for (;;) {
            int nextnl = next_newline(help);
            size_t len = strlen(help);
            int real = nextnl < hwidth ? nextnl : hwidth;
            if ((size_t)real > len) real = int(len);
            fprintf(out, "   %.*s", real, help);
            help += real;
            if (nextnl == real) help += 1;      // the piece ended at a newline: consumed
            if (*help == '\0') break;
            fprintf(out, "\n%*s", width + 8, "");
        }
    }
    fprintf(out, "\n");
}

// The terminal's width when out is one; a terminal that reports no columns counts as none
// (a zero width could place no help text at all).
int output_width(FILE * out) {
    int max_width = 1000000;
    int fd = fileno(out);
    if (isatty(fd)) {
        struct winsize size;
        if (ioctl(fd, TIOCGWINSZ, &size) < 0) qel::abortf("ioctl error: (%d) %s\n", errno, strerror(errno));
        if (size.ws_col != 0) max_width = size.ws_col;
    }
    return max_width;
}

[[noreturn]] void usage(const char * cmd, qel_option * options, size_t opt_count, const char * help, FILE * out) {
    int width = 0;
    for (size_t i = 0; i < opt_count; i += 1) {
        if (options[i].long_name == nullptr) continue;
        int len = int(strlen(options[i].long_name));
        if (len > width) width = len;
    }
    int max_width = output_width(out);
    fprintf(out, "Usage:\n  %s %s\n", cmd, help);
    for (size_t i = 0; i < opt_count; i += 1)
        printopt(out, width, max_width, options[i].short_name, options[i].long_name, options[i].help);
    fprintf(out, "  -%c, --%-*s   %s\n", 'h', width, "help", "print this help message");
    ::exit(out == ::stdout ? 0 : 1);
}

// The program's argument vector when it defines one and has set it, else null.
char ** program_argv() { return &qel_args_argv != nullptr ? qel_args_argv : nullptr; }

// ---- parse_args

bool is_flag(const qel_option & o) {
    return o.parse == untyped_callback$<bool>(parse_settrue) || o.parse == untyped_callback$<bool>(parse_setfalse);
}

// Names the scan cannot tell apart, and names that would change the meaning of the option string
// or the long-option table.
void check_args(qel_option * options, size_t opt_count) {
    for (size_t i = 0; i < opt_count; i += 1) {
        char sn = options[i].short_name;
        if (sn != '\0' && strchr(":?-+;", sn) != nullptr)
            qel::abortf("Parse Args error: option %zu has short name '%c', which cannot name an option", i, sn);
        const char * ln = options[i].long_name;
        if (ln != nullptr && strchr(ln, '=') != nullptr)
            qel::abortf("Parse Args error: option %zu has long name '%s', which cannot hold '='", i, ln);
    }
    for (size_t i = 0; i < opt_count; i += 1) {
        for (size_t j = 0; j < opt_count; j += 1) {
            if (j == i) continue;
            const qel_option & a = options[i];
            const qel_option & b = options[j];
            if (a.short_name != '\0' && a.short_name == b.short_name)
                qel::abortf("Parse Args error: two options have short name '%c' (%zu & %zu)", a.short_name, i, j);
            if (a.long_name != nullptr && b.long_name != nullptr && strcmp(a.long_name, b.long_name) == 0)
                qel::abortf("Parse Args error: two options have long name '%s' (%zu & %zu)", a.long_name, i, j);
        }
    }
}

// An argument list that holds no argument, for a program that has not given its own.
char * no_arguments[] = {nullptr};

} // namespace

void parse_args$(int argc, char * argv[], qel_option * options, size_t opt_count, const char * usage_text,
                 char *** left) {
    check_args(options, opt_count);

    // The option string: each short name, with ':' for one that takes an argument, then 'h'.
    char optstring[3 * opt_count + 2];
    size_t len = 0;
    int maxv = 'h';
    for (size_t i = 0; i < opt_count; i += 1) {
        unsigned char sn = (unsigned char)options[i].short_name;
        if (sn == '\0') continue;
        if (sn > maxv) maxv = sn;
        optstring[len++] = char(sn);
        if (!is_flag(options[i])) optstring[len++] = ':';
    }
    optstring[len++] = 'h';
    optstring[len] = '\0';

    // The long options: an option without a short name gets a code above every short name.
    struct option optarr[opt_count + 2];
    size_t nlong = 0;
    for (size_t i = 0; i < opt_count; i += 1) {
        qel_option & o = options[i];
        if (o.long_name == nullptr) continue;
        int code = o.short_name != '\0' ? (unsigned char)o.short_name : (maxv += 1);
        o.val = code;
        optarr[nlong++] = {o.long_name, is_flag(o) ? no_argument : required_argument, nullptr, code};
    }
    optarr[nlong++] = {"help", no_argument, nullptr, 'h'};
    optarr[nlong] = {nullptr, 0, nullptr, 0};

    for (;;) {
        int idx = 0;
        int c = getopt_long(argc, argv, optstring, optarr, &idx);
        // getopt_long hands a short name back as a plain char: take its byte value.
        if (c < -1) c = (unsigned char)c;
        if (c == 'h') usage(argv[0], options, opt_count, usage_text, ::stdout);
        if (c == -1) {
            // optind is past the list when the list holds not even the program name
            if (left != nullptr) *left = &argv[optind < argc ? optind : argc];
            return;
        }
        if (c == '?') usage(argv[0], options, opt_count, usage_text, ::stderr);
        qel_option * o = nullptr;
        for (size_t i = 0; i < opt_count && o == nullptr; i += 1)
            if (options[i].val == c) o = &options[i];
        if (o == nullptr) qel::abortf("Internal parse arg error\n");
        const char * arg = optarg != nullptr ? optarg : "";
        if (arg[0] == '=') arg += 1;
        if (!o->parse(arg, o->variable)) {
            fprintf(::stderr, "Argument '%s' for option %c could not be parsed\n\n", arg, (char)c);
            usage(argv[0], options, opt_count, usage_text, ::stderr);
        }
    }
}

void parse_args$(qel_option * options, size_t opt_count, const char * usage_text, char *** left) {
    if (&qel_args_argc != nullptr && program_argv() != nullptr) parse_args$(qel_args_argc, qel_args_argv, options, opt_count, usage_text, left);
    else parse_args$(0, no_arguments, options, opt_count, usage_text, left);
}

void print_args_usage(qel_option * options, size_t opt_count, const char * usage_text, bool error) {
    char ** argv = program_argv();
    const char * cmd = argv != nullptr && argv[0] != nullptr ? argv[0] : program_invocation_name;
    usage(cmd, options, opt_count, usage_text, error ? ::stderr : ::stdout);
}

void print_args_usage(int, char * argv[], qel_option * options, size_t opt_count, const char * usage_text,
                      bool error) {
    usage(argv[0], options, opt_count, usage_text, error ? ::stderr : ::stdout);
}

// ---- value parsers

bool parse_yesno(const char * arg, bool & value) {
    if (strcmp(arg, "yes") == 0 || strcmp(arg, "Y") == 0 || strcmp(arg, "y") == 0) value = true;
    else if (strcmp(arg, "no") == 0 || strcmp(arg, "N") == 0 || strcmp(arg, "n") == 0) value = false;
    else return false;
    return true;
}

bool parse_truefalse(const char * arg, bool & value) {
    if (strcmp(arg, "true") == 0) value = true;
    else if (strcmp(arg, "false") == 0) value = false;
    else return false;
    return true;
}

bool parse_settrue(const char *, bool & value) {
    value = true;
    return true;
}

bool parse_setfalse(const char *, bool & value) {
    value = false;
    return true;
}

bool parse(const char * arg, const char *& value) {
    value = arg;
    return true;
}

bool parse(const char * arg, int & value) {
    char * end;
    errno = 0;
    long long r = strtoll(arg, &end, 0);
    if (errno != 0 || *end != '\0' || r > MAX<int> || r < MIN<int>) return false;
    value = int(r);
    return true;
}

namespace {
// strtoull without its sign and its empty text: the text must begin, after blanks, with a digit,
// and must end with the number.  Failure sets errno and gives 0.
unsigned long long strict_strtoull(const char * arg, int base) {
    errno = 0;
    const char * p = arg;
    while (isspace((unsigned char)*p)) p += 1;
    if (!isdigit((unsigned char)*p)) {
        errno = EINVAL;
        return 0;
    }
    char * end;
    unsigned long long r = strtoull(arg, &end, base);
    if (*end != '\0') errno = EINVAL;
    return errno != 0 ? 0 : r;
}

template <typename T> bool parse_unsigned(const char * arg, T & value) {
    unsigned long long r = strict_strtoull(arg, 0);
    if (errno != 0 || r > MAX<T>) return false;
    value = T(r);
    return true;
}
} // namespace

bool parse(const char * arg, unsigned int & value) { return parse_unsigned(arg, value); }
bool parse(const char * arg, unsigned long & value) { return parse_unsigned(arg, value); }
bool parse(const char * arg, unsigned long long & value) { return parse_unsigned(arg, value); }

bool parse(const char * arg, double & value) {
    char * end;
    double r = strtod(arg, &end);
    if (*end != '\0') return false;
    value = r;
    return true;
}

} // namespace qel
