// The buffer streams' fatal reports, one scenario per argument.
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <string>
#include "qel.hh"

using qel::istrstream;
using qel::ostrstream;

namespace {

// Each scenario ends with the one statement its stream cannot carry out, so 0 means that statement
// came back; 2 means an unknown name.
int run(const std::string & what) {
    char buf[10];
    if (what == "tenth_byte") {
        ostrstream os(buf, sizeof buf);
        os | 123456789 | qel::nonl;
        qel::write(os);
        // Flushed now, since a program that aborts may lose buffered output. write also emptied
        // the buffer, so the next statement's ten digits are too many by themselves.
        fflush(::stdout);
        os | 1234567890;
    } else if (what == "zero_size") {
        ostrstream os(nullptr, 0);
        // Even an empty text needs a byte for the null, and the size is 0.
        qel::fmt(os, "%s", "");
    } else if (what == "newline_past_the_end") {
        ostrstream os(buf, sizeof buf);
        os | 123456789;        // the statement's newline needs the tenth byte
    } else if (what == "invalid_write") {
        ostrstream os(buf, sizeof buf);
        qel::fmt(os, "%lc", (wint_t)0xE9);      // no such character in the C locale
    } else if (what == "short_write") {
        ostrstream os(buf, sizeof buf);
        os | 1;
        // A FILE opened for reading refuses the two characters, "1" and its newline.
        qel::write(os, fopen("/dev/null", "r"));
    } else if (what == "read_past_the_end") {
        istrstream is("1  2 ");
        int a = 0, b = 0, c = 0;
        qel::fmt(is, "%d", &a);
        qel::fmt(is, "%d", &b);
        qel::sout | a | b;
        // Only a blank is left after the 2, so this scan has no number to read.
        qel::fmt(is, "%d", &c);
    } else if (what == "read_lines_past_the_end") {
        istrstream is("1\n2");
        int a = 0, b = 0, c = 0;
        is | a | b;
        qel::sout | a | b;
        is | c;
    } else {
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char * argv[]) {
    if (argc != 2) return 2;
    int status = run(argv[1]);
    qel_main_returned = 1;
    return status;
}
