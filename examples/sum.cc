// Reading a file to its end: sum [FILE] adds up the whole numbers of FILE (standard input when
// none is given), skips every field that is not a number, and prints what it read.
//
// Every read raises: at the end of the input end_of_file, for a field that is not a number
// missing_data (the field stays in the stream, less a sign or 0x the scan took before it failed),
// for a number too large for an int data_range.
// The streams raise them by resumption; with no resumption handler they arrive as termination
// exceptions, which these catch clauses take.  Without a clause for end_of_file, the read at the
// end of the input would end the program; so would a read of the rest of a bad field in a catch
// clause, since the input may end just after the sign the scan took ("1 -" and a newline).
#include <qel/qel.hh>

int main(int argc, char * argv[]) {
    qel::ifstream file;
    if (argc > 1) {
        bool opened = true;
        qel::try_([&] { qel::open(file, argv[1]); },
                  qel::catch_<qel::open_failure>([&](qel::open_failure &) { opened = false; }));
        if (!opened) {
            qel::serr | "sum: cannot open" | argv[1];
            return 1;
        }
    }
    qel::ifstream & in = argc > 1 ? file : qel::sin;
    long sum = 0;
    int count = 0, bad = 0;
    bool skip = false;          // what is left of a field that is no number waits in the stream
    for (bool more = true; more;) {
        qel::try_([&] {
                      if (skip) {   // read in the block: after a lone sign the input may end here
                          skip = false;
                          qel::string field;
                          in | field;
                          qel::serr | "skipped" | qel::quote(field);
                      }
                      int n;
                      in | n;
                      sum += n;
                      count += 1;
                  },
                  qel::catch_<qel::end_of_file>([&](qel::end_of_file &) { more = false; }),
                  qel::catch_<qel::missing_data>([&](qel::missing_data &) {
                      skip = true;
                      bad += 1;
                  }),
                  qel::catch_<qel::data_range>([&](qel::data_range &) {  // its digits are read
                      qel::serr | "skipped a number too large";
                      bad += 1;
                  }));
    }
    qel::sout | count | "numbers, sum" | sum | "," | bad | "fields skipped";
    qel_main_returned = 1;
    return 0;
}
