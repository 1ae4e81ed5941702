// Command-line options from a table: flags, numbers, a text, the generated usage text, and the
// arguments that are not options.  Try: options -v --count=3 --name x a b, and options --help.
#include <stdio.h>
#include <qel/qel.hh>

int qel_args_argc;          // the program's arguments, for the forms that take none
char ** qel_args_argv;

int main(int argc, char * argv[]) {
    qel_args_argc = argc;
    qel_args_argv = argv;
    bool verbose = false, colour = true;
    unsigned int count = 1;
    const char * name = "world";
    qel::qel_option opts[] = {
        {'v', "verbose", "print more", verbose},                       // a bool: a flag that sets it
        {'n', "count", "number of greetings\nmust be positive", count}, // qel::parse(const char *, unsigned &)
        {'\0', "name", "whom to greet", name},                          // the text itself, not a copy
        {'c', "colour", "yes or no", colour, qel::parse_yesno},          // a parse callback of one's choice
    };
    char ** left;
    qel::parse_args(opts, "[file...]", left);
    if (count == 0) qel::print_args_usage(opts, "[file...]", true);     // ends the program, status 1
    for (unsigned int i = 0; i < count; i += 1) printf("hello %s%s\n", name, verbose ? ", verbosely" : "");
    for (; *left != nullptr; left += 1) printf("file %s\n", *left);
    qel_main_returned = 1;
}
