// Rational operations that end the program, one per argument: every way to a zero denominator,
// and the values narrow cannot approximate.
#include <math.h>
#include <string.h>
#include "qel.hh"

using Q = qel::rational<int>;
using L = qel::rational<long>;

int main(int argc, char ** argv) {
    if (argc < 2) return 2;
    const char * s = argv[1];
    Q half(1, 2);
    if (strcmp(s, "construct") == 0) Q(5, 0);
    else if (strcmp(s, "construct_zero_over_zero") == 0) Q(0, 0);
    else if (strcmp(s, "divide") == 0) half / Q(0);
    else if (strcmp(s, "divide_assign") == 0) half /= Q(0);
    else if (strcmp(s, "set_denominator") == 0) qel::denominator(half, 0);
    else if (strcmp(s, "negative_power_of_zero") == 0) qel::_operator_exponential(Q(0), -1);
    else if (strcmp(s, "power_past_width") == 0) qel::_operator_exponential(L(1, 2), 64);
    else if (strcmp(s, "power_assign") == 0) {
        Q zero(0);
        qel::_operator_expassign(zero, -1);
    } else if (strcmp(s, "sum_wraps_to_zero") == 0) Q(1, 65536) + Q(1, 131072);  // 2^16 * 2^17 wraps to 0
    else if (strcmp(s, "input") == 0) qel::sin | half;  // the numbers on standard input
    else if (strcmp(s, "narrow_nan") == 0) qel::narrow(nan(""), 10);
    else if (strcmp(s, "narrow_infinity") == 0) qel::narrow(-HUGE_VAL, 10l);
    else if (strcmp(s, "narrow_too_large") == 0) qel::narrow(9223372036854775808.0, 10l);
    else if (strcmp(s, "narrow_negative_unsigned") == 0) qel::narrow(-0.5, 10u);
    else return 2;
    qel::sout | "returned";
    return 0;
}
