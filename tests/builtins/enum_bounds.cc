// Checked enumeration steps and conversions, one scenario per argument; each prints what it got
// or dies with the check's message.
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include "enumerations.hh"

using shade::Colour;
using shade::Month;

int main(int argc, char ** argv) {
    std::string s = argc > 1 ? argv[1] : "";
    int n = argc > 2 ? atoi(argv[2]) : 0;
    int got = -1;
    if (s == "succ") got = int(qel::succ(Colour(n)));
    if (s == "pred") got = int(qel::pred(Colour(n)));
    if (s == "fromInt") got = int(qel::fromInt<Colour>(n));
    if (s == "month_succ") got = qel::succ(Month(n));
    if (s == "month_pred") got = qel::pred(Month(n));
    if (s == "month_fromInt") got = qel::fromInt<Month>(n);
    printf("%d\n", got);
}
