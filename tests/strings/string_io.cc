// String output scenarios on the standard streams, one per argument.
#include <stdio.h>
#include <string.h>
#include "qel.hh"

using qel::sout;
using qel::string;

int main(int argc, char ** argv) {
    if (argc < 2) return 2;
    const char * what = argv[1];
    string abc("abc"), def("def"), empty;
    if (strcmp(what, "plain") == 0) {
        sout | abc | def;
        sout | 1 | abc(0, 0) | 2;                 // an empty view: no separator, no stray byte
        sout | "x" | empty | "y";
        sout | empty;
        sout | string("ab\0cd", 5) | abc(1);      // up to the NUL
        qel::_operator_bitor_stmt(sout, *abc.inner);
        qel::_operator_bitor(sout, def);
        qel::_operator_bitor_stmt(sout, abc);
    } else if (strcmp(what, "marks") == 0) {
        // a non-empty string gets the separator whatever its first and last characters, unlike
        // the C string with the same text
        string colon(":"), open("("), close(")");
        sout | 1 | colon | 2;
        sout | 1 | ":" | 2;
        sout | 1 | open | 2 | close | 3;
        sout | 1 | "(" | 2 | ")" | 3;
    } else if (strcmp(what, "requests") == 0) {
        sout | wd(5, abc) | qel::nonl;
        sout | "|" | left(wd(5, abc)) | "|";
        sout | quote(abc, '[', ']') | quote(abc(1, 2)) | quote(wd(6, def), '\'');
        sout | wd(5, 2, abc) | qel::hex(string("AB"));
        qel::_operator_bitor_stmt(sout, wd(4, abc));
    } else if (strcmp(what, "huge_request") == 0) {
        // a 16 MiB text under a width and a quote: no copy of it on the stack
        size_t n = 16u << 20;
        char * bytes = (char *)malloc(n);
        memset(bytes, 'h', n);
        string big(bytes, n);
        free(bytes);
        qel::ofstream null("/dev/null", "w");
        null | wd(10, big) | quote(big);
        sout | "printed" | qel::len(big);
    }
    qel_main_returned = 1;
    return 0;
}
