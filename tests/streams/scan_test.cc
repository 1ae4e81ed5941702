// The scan layer against glibc's own scanf: for formats without %i every outcome must be glibc's
// (count, stored bytes, characters consumed, end-of-file indicator, errno), on a FILE and on a
// text; %i must be glibc's %i wherever the text has no binary prefix, and read the binary prefix
// by the table below.  QEL_SEED=n varies the generated inputs.
#include <gtest/gtest.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <random>
#include <string>
#include <vector>
#include "bits/scanf23.hh"

namespace {

constexpr int slots = 3, slot_size = 256;   // more than the longest input

// What one scan did.
struct result {
    int count;
    long consumed;
    int eof;                    // of the FILE; -1 for a text
    int error;
    alignas(16) unsigned char stored[slots][slot_size];

    bool operator==(const result & o) const {
        return count == o.count && consumed == o.consumed && (eof < 0 || o.eof < 0 || eof == o.eof) &&
               error == o.error && memcmp(stored, o.stored, sizeof stored) == 0;
    }
};

std::string show(const result & r) {
    char line[128];
    snprintf(line, sizeof line, "count %d consumed %ld eof %d errno %d", r.count, r.consumed, r.eof, r.error);
    std::string s = line;
    for (int i = 0; i < slots; i += 1) {
        s += " |";
        for (int j = 0; j < 24; j += 1) {
            snprintf(line, sizeof line, " %02x", r.stored[i][j]);
            s += line;
        }
    }
    return s;
}

enum class how { glibc_file, layer_file, layer_text };

int call(how h, FILE * file, const char * text, long & consumed, const char * format, ...) {
    va_list args;
    va_start(args, format);
    int count = 0;
    size_t used = 0;
    switch (h) {
    case how::glibc_file: count = vfscanf(file, format, args); break;
    case how::layer_file: count = qel::isoc23_vfscanf(file, format, args); break;
    case how::layer_text: count = qel::isoc23_vsscanf(text, used, format, args); break;
    }
    va_end(args);
    consumed = (long)used;
    return count;
}

result run(how h, const std::string & input, const char * format) {
    result r;
    memset(r.stored, 0xa5, sizeof r.stored);
    FILE * file = nullptr;
    if (h != how::layer_text) {
        // fmemopen refuses an empty buffer: a lone NUL that the size leaves out reads as empty.
        file = fmemopen((void *)input.c_str(), input.size(), "r");
        EXPECT_NE(file, nullptr);
    }
    errno = 0;
    r.count = call(h, file, input.c_str(), r.consumed, format, r.stored[0], r.stored[1], r.stored[2]);
    r.error = errno;
    r.eof = -1;
    if (file != nullptr) {
        r.consumed = ftell(file);
        r.eof = feof(file) != 0;
        fclose(file);
    }
    return r;
}

// Short texts over the characters that numbers, words and sets are made of.
std::vector<std::string> generated_inputs(unsigned count) {
    unsigned seed = getenv("QEL_SEED") ? (unsigned)strtoul(getenv("QEL_SEED"), nullptr, 0) : 20261226;
    std::mt19937 random(seed);
    static const char alphabet[] = "0123456789abcdefxXpPiInNtTyYlL.+-() \t\n,%]^";
    std::vector<std::string> inputs = {
        "", " ", "42", "  42  ", "-0", "+", "-", "0x", "0X1f", "-0x1F", "0xg", "017", "09", "(nil)", "(nix", "(ni",
        "99999999999999999999", "-9223372036854775808", "-9223372036854775809", "9223372036854775807",
        "18446744073709551615", "18446744073709551616", "-18446744073709551616", "4294967296", "256", "-129",
        "1e5", "1e", "1e+", "1e-x", ".5", ".", "-.", "1.2.3", "1e5e", "1e400", "-1e400", "1e-400", "4.9e-324",
        "0x1p3", "0x1.8P1", "0x.p1", "0x.", "0xp1", "0x1p", "inf", "INF", "-inf", "infinity", "infinit", "infix",
        "nan", "NaN(12)", "-nan", "nax", "na", "hello world", "abc]def", "a-c", "%x", " %", "x", " x", ",5",
        "5,2.5", "1 2 3", "\n\t 7", std::string(150, '1'), "0." + std::string(150, '0') + "1",
    };
    while (inputs.size() < count) {
        std::string s;
        for (unsigned n = random() % 9; n > 0; n -= 1) s += alphabet[random() % (sizeof alphabet - 1)];
        inputs.push_back(s);
    }
    return inputs;
}

// Formats with every directive kind except %i; each names at most three targets.
const char * const parity_formats[] = {
    "%d%n", "%3d%n", "%1d%n", "%hhd%n", "%hd%n", "%ld%n", "%lld%n", "%u%n", "%2u%n", "%hhu%n", "%o%n", "%x%n",
    "%2x%n", "%X%n", "%llx%n", "%p%n", "%6p%n", "%*d%n", "%*x%n", "%0d%n", "%f%n", "%lf%n", "%Lf%n", "%3lf%n",
    "%5le%n", "%la%n", "%LG%n", "%*lf%n", "%2f%n", "%s%n", "%3s%n", "%*s%n", "%c%n", "%3c%n", "%*2c%n",
    "%[a-c]%n", "%2[^ x]%n", "%*[0-9]%n", "%[]a-]%n", "%[^]x]%n", "%[c-a]%n", "%[a-c-e]%n", "%%%n", " %%%n",
    "x%n", " x%n", "%d %d%n", "%d,%lf%n", "%*s %n", " %n", " ", "%hhn%n", "%5%", "%d%", "%q%n", "%[abc",
    "%lf%lf%n", "%d%s", "%c%c%c",
};

// The layer on a FILE and on a text against glibc on a FILE; a difference is reported.
bool same_as_glibc(const std::string & input, const char * format) {
    result expected = run(how::glibc_file, input, format);
    result file = run(how::layer_file, input, format);
    result text = run(how::layer_text, input, format);
    if (expected == file && expected == text) return true;
    ADD_FAILURE() << "format \"" << format << "\" input \"" << input << "\"\n  glibc " << show(expected)
                  << "\n  file  " << show(file) << "\n  text  " << show(text);
    return false;
}

TEST(ScanLayer, ParityWithGlibcWithoutI) {
    std::vector<std::string> inputs = generated_inputs(1500);
    int mismatches = 0;
    for (const char * format : parity_formats) {
        for (const std::string & input : inputs) {
            if (!same_as_glibc(input, format) && ++mismatches == 20) return;
        }
    }
}

// %i where glibc 2.36 agrees with the C23 rules: texts without a binary prefix.
TEST(ScanLayer, IntegerParityWithoutBinaryPrefix) {
    const char * const formats[] = {"%i%n", "%1i%n", "%2i%n", "%3i%n", "%hhi%n", "%hi%n", "%li%n", "%lli%n",
                                    "%*i%n", "%*2i%n", "%i %i%n", "%i,%i%n", " %i%n"};
    int mismatches = 0;
    for (const std::string & input : generated_inputs(1500)) {
        if (input.find_first_of("bB") != std::string::npos) continue;
        for (const char * format : formats) {
            if (!same_as_glibc(input, format) && ++mismatches == 20) return;
        }
    }
}

// U reads the text that i reads and converts it as strtoull does.
TEST(ScanLayer, UnsignedIntegerReadsTheTextOfI) {
    struct {
        const char * unsigned_format, * signed_format;
        int bytes;
    } const pairs[] = {{"%llU", "%lli", 8}, {"%3llU", "%3lli", 8}, {"%lU", "%li", 8}, {"%hhU", "%hhi", 1}};
    int mismatches = 0;
    for (const std::string & input : generated_inputs(1500)) {
        if (input.find_first_of("bB") != std::string::npos) continue;
        for (auto & p : pairs) {
            result text_of_i = run(how::glibc_file, input, p.signed_format);
            result file = run(how::layer_file, input, p.unsigned_format);
            result text = run(how::layer_text, input, p.unsigned_format);
            result expected = text_of_i;
            if (expected.count == 1) {
                std::string field = input.substr(0, (size_t)text_of_i.consumed);
                errno = 0;
                unsigned long long v = strtoull(field.c_str(), nullptr, 0);
                expected.error = errno;
                memcpy(expected.stored[0], &v, (size_t)p.bytes);
            }
            if (expected == file && expected == text) continue;
            ADD_FAILURE() << "format \"" << p.unsigned_format << "\" input \"" << input << "\"\n  expected "
                          << show(expected) << "\n  file  " << show(file) << "\n  text  " << show(text);
            if (++mismatches == 20) return;
        }
    }
}

// The binary prefix: signs, widths that cut the prefix, a prefix with no digit, the range.
TEST(ScanLayer, BinaryPrefixOfI) {
    const std::string ones(64, '1'), one_then_zeros = "1" + std::string(64, '0');
    struct {
        const char * format;
        std::string input;
        int count;
        long long value;        // of the first target, read as the format's type
        long consumed;
        int error;
    } const rows[] = {
        {"%i", "0b101", 1, 5, 5, 0},
        {"%i", "0B101", 1, 5, 5, 0},
        {"%i", "-0b101", 1, -5, 6, 0},
        {"%i", "+0b11 ", 1, 3, 5, 0},
        {"%i", " \n0b1x", 1, 1, 5, 0},
        {"%i", "0b", 1, 0, 2, 0},               // as with 0x: the 0 is the number, the letter is taken
        {"%i", "0b2", 1, 0, 2, 0},
        {"%i", "0b12", 1, 1, 3, 0},
        {"%1i", "0b1", 1, 0, 1, 0},             // the width ends before the letter
        {"%2i", "0b1", 1, 0, 2, 0},             // ... after it
        {"%3i", "0b11", 1, 1, 3, 0},
        {"%2i", "-0b1", 1, 0, 2, 0},
        {"%3i", "-0b11", 1, 0, 3, 0},
        {"%4i", "-0b11", 1, -1, 4, 0},
        {"%1i", "-0b1", 0, -7, 1, 0},           // a sign alone is no number
        {"%*i", "0b11", 0, -7, 4, 0},
        {"%hhi", "0b111111111", 1, -1, 11, 0},  // 511 stored in a byte
        {"%lli", "0b" + ones, 1, LLONG_MAX, 66, ERANGE},
        {"%lli", "-0b1" + std::string(63, '0'), 1, LLONG_MIN, 67, 0},
        {"%llU", "0b" + ones, 1, -1, 66, 0},
        {"%llU", "0b" + one_then_zeros, 1, -1, 67, ERANGE},
        {"%llU", "-0b1", 1, -1, 4, 0},
        {"%d", "0b1", 1, 0, 1, 0},              // only i takes the prefix
        {"%x", "0b1", 1, 0xb1, 3, 0},
        {"%i", "0xb1", 1, 0xb1, 4, 0},
        {"%i", "b1", 0, -7, 0, 0},
    };
    for (auto & r : rows) {
        for (how h : {how::layer_file, how::layer_text}) {
            std::string format = std::string(r.format) + "%n";
            result got = run(h, r.input, format.c_str());
            long long value = -7;
            if (got.count == 1) {
                if (strstr(r.format, "hh")) value = (signed char)got.stored[0][0];
                else if (strstr(r.format, "ll")) memcpy(&value, got.stored[0], sizeof value);
                else value = *(int *)got.stored[0];
            }
            SCOPED_TRACE(std::string(r.format) + " on \"" + r.input + (h == how::layer_file ? "\" (file)" : "\" (text)"));
            EXPECT_EQ(got.count, r.count);
            EXPECT_EQ(value, r.value);
            EXPECT_EQ(got.consumed, r.consumed);
            EXPECT_EQ(got.error, r.error);
        }
    }
}

}  // namespace
