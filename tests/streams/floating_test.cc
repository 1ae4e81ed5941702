// The floating rule's fast way (std::to_chars) against libc's conversions: the same text for many
// doubles, floats and imaginary parts, ties at the last digit, boundaries and extremes included.
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "qel.hh"
#include "bits/random.hh"
#include "statements.hh"

namespace {

// libc's text of the rule: the conversion, then a point after a whole number.
std::string by_printf(const char * format, double v) {
    char buf[64];
    snprintf(buf, sizeof buf, format, v);
    std::string text = buf;
    if (isfinite(v) && text.find_first_of(".eEpP") == std::string::npos) text += '.';
    return text;
}

struct random_bits {
    unsigned long s;
    unsigned long long next() { return qel::splitmix64(s); }
};

TEST(Floating, SameTextAsPrintf) {
    const char * seed_text = getenv("QEL_TEST_SEED");
    random_bits r{seed_text ? strtoull(seed_text, nullptr, 0) : 0xf1a7};
    SCOPED_TRACE(testing::Message() << "QEL_TEST_SEED=" << r.s);
    std::vector<double> values = {0.0, -0.0, 1.0, 3.0, 0.1, 0.5, 1e15, 1e16, 1e-5, 1e-4, 123456789012345.0,
                                  999999999999999.5, 0.000099999999999999995, 1e21, 1e22, 1.5e300,
                                  DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_MAX, 4.9e-324, 2.2250738585072009e-308,
                                  // exact ties at the 15th digit: printf rounds them to even
                                  1234567890123.125, 1234567890123.375, 2345678901234.625, 0.5000000000000005,
                                  8.5, 1000000.5, 0.1234567890123455, 100000000000000.5, 999999.5};
    for (int i = 0; i < 40000; i += 1) {
        unsigned long long bits = r.next();
        double v;
        if (i % 2 == 0) {
            memcpy(&v, &bits, sizeof v);        // any bit pattern: every exponent
        } else {
            v = (double)(long long)(bits >> (bits & 63)) / pow(10.0, (double)(bits % 23));   // short decimals
            if (bits & 1) v = -v;
        }
        values.push_back(v);
    }
    stream_test::memory_stream m;
    for (double v : values) {
        if (!isfinite(v)) continue;
        float f = (float)v;
        m.os | v | f | (_Complex double)(1.0 + v * 1.0i);
        std::string want = by_printf("%.15g", v) + " " + by_printf("%g", (double)f) + " 1." + by_printf("%+.15g", v) + "i\n";
        std::string got = m.take();
        if (got != want) {
            ADD_FAILURE() << "value " << by_printf("%.17g", v) << "\n  got  " << got << "  want " << want;
            return;
        }
    }
}

} // namespace
