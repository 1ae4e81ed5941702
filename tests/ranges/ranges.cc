// Walks the range list given as the argument and prints each value, then what com holds after
// the end.
#include <stdio.h>
#include "qel.hh"

int main(int argc, char ** argv) {
    if (argc != 2) return 64;
    qel::RangeIter it(argv[1]);
    while (qel::moveNext(it)) {
        printf("%d ", it.com);
        fflush(stdout);   // the values before an error must show
    }
    printf("end %d\n", it.com);
}
