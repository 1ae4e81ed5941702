// Formatted floating, character and C-string output: tables of requests and texts per type and
// flag, the SI suffixes over their range, quoting, the numeric forms of bytes, and texts longer
// than the formatting buffer (built elsewhere, the buffer never written past).
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include "bits/float_text.hh"
#include "qel.hh"
#include "statements.hh"

using namespace qel;
using stream_test::memory_stream;
using stream_test::Row;

namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }

// The 80-bit long double of x86 prints in hex with four bits in its leading digit: 1.5 is 0xc.p-3,
// since 12 / 8 = 1.5. Elsewhere the row for long double expects 0x1.8p+0.
const bool x86 =
#if defined(__x86_64__)
    true;
#else
    false;
#endif

const Row rows[] = {
    {"the example of the README",
     [](ofstream & os) { os | eng(1500.0) | unit(0.5) | wd(0, 2, fix(3.14159)) | quote("id", '[', ']') | hex('A'); },
     "1.5e3 500m 3.14 [id] 0x41\n"},
    // plain notation and the forced decimal point
    {"whole numbers get a point", [](ofstream & os) { os | request(3.0) | nodp(3.0) | request(1.5) | request(1e6) | request(-0.0); },
     "3. 3 1.5 1e+06 -0.\n"},
    {"no point for infinities and nan",
     [](ofstream & os) { os | request((double)INFINITY) | request(-(double)INFINITY) | request((double)NAN) | wd(0, 0, fix(3.0)); },
     "inf -inf nan 3.\n"},
    {"the point keeps a padded width",
     [](ofstream & os) { os | "[" | wd(5, 3.0) | "][" | left(wd(5, 3.0)) | "][" | wd(5, 12345.0) | "][" | pad0(wd(5, 3.0)) | "]"; },
     "[   3.][3.   ][12345.][00003.]\n"},
    {"conversions and their flags",
     [](ofstream & os) {
         // In hex the forced point goes before the exponent, 0x1.p+0, not at the end of the text.
         // Zero fill goes after the sign, so -1.5 in width 7 is -0001.5.
         os | hex(1.0) | nodp(hex(1.0)) | sci(1500.0) | upcase(sci(1500.0)) | upcase(hex(1.0)) | wd(0, 2, fix(3.14159))
            | sign(1.5) | pad0(wd(7, sign(-1.5))) | "[" | left(wd(6, sign(1.5))) | "]";
     },
     "0x1.p+0 0x1p+0 1.500000e+03 1.500000E+03 0X1.P+0 3.14 +1.5 -0001.5 [+1.5  ]\n"},
    {"addresses are not taken from values", [](ofstream & os) {
         // In printf these letters take an address as their argument. Here the value must still
         // print as a plain number, never be used as a pointer.
         os | _Ostream_Manip<double>{2.0, 0, 0, 'n', {0}, 0, 0} | _Ostream_Manip<long double>{2.5L, 0, 0, 's', {0}, 0, 0}
            | _Ostream_Manip<double>{3.0, 0, 0, 'S', {0}, 0, 0};
     }, "2. 2.5 3.\n"},
    {"float makes a double request", [](ofstream & os) { os | wd(0, 3, fix(0.5f)) | request(2.0f); }, "0.500 2.\n"},
    // engineering notation
    {"engineering", [](ofstream & os) {
         // The exponent is a multiple of three and is not adjusted after rounding: 999.9999 rounds
         // up to 1000 and stays 1000e0 instead of turning into 1e3.
         os | eng(1500.0) | eng(0.5) | eng(-0.00123) | eng(0.0) | eng(1e30) | eng(999.9999) | eng(1.0) | eng(0.001);
     }, "1.5e3 500e-3 -1.23e-3 0e0 1e30 1000e0 1e0 1e-3\n"},
    {"engineering with SI suffixes", [](ofstream & os) {
         // 1e30 lies beyond the suffixes and falls back to an exponent. Where the exponent would
         // be 0 nothing is added, so zero is a bare 0.
         os | unit(1500.0) | unit(0.5) | unit(-0.00123) | unit(0.0) | unit(1e30) | unit(2e-6) | unit(3e9);
     }, "1.5K 500m -1.23m 0 1e30 2u 3G\n"},
    {"engineering widths", [](ofstream & os) {
         // The width counts the exponent or suffix too: 1.5e3 has five characters and gets three
         // blanks in a field of 8. A width that is too small cuts nothing off.
         os | "[" | wd(8, eng(1500.0)) | "][" | wd(8, unit(1500.0)) | "][" | left(wd(8, eng(1500.0))) | "]["
            | left(wd(8, unit(1500.0))) | "][" | wd(1, eng(1500.0)) | "][" | left(wd(0, eng(1500.0))) | "]["
            | wd(8, unit(15.0)) | "][" | wd(8, eng(0.001)) | "]";
     }, "[   1.5e3][    1.5K][1.5e3   ][1.5K    ][1.5e3][1.5e3][      15][    1e-3]\n"},
    {"engineering precision", [](ofstream & os) {
         _Ostream_Manip<double> f = eng(1234.5);
         f.flags.pc = 1;
         f.pc = -1;          // a negative precision is 3
         // The precision counts significant digits for eng, but digits after the point once fix is
         // applied: 2 and 1 both give 1.2e3.
         os | f | wd(0, 2, eng(1234.5)) | wd(0, 1, fix(eng(1234.5)));
     }, "1.23e3 1.2e3 1.2e3\n"},
    {"engineering beyond the double factor", [](ofstream & os) { os | eng(5e-310) | unit(5e-310) | eng(1e400L) | eng(1e-400L); },
     "500e-312 500e-312 10e399 100e-402\n"},
    {"engineering of infinities and nan", [](ofstream & os) {
         os | eng((double)INFINITY) | unit(-(double)INFINITY) | eng((double)NAN) | unit((long double)INFINITY) | "["
            | wd(6, eng((double)INFINITY)) | "]";
     }, "inf -inf nan inf [   inf]\n"},
    // long double: the same rules with its own formats
    {"long double", [](ofstream & os) {
         os | request(3.0L) | request(1.5L) | eng(1500.0L) | unit(0.5L) | wd(0, 3, fix(2.25L)) | sci(0.125L) | hex(1.5L);
     }, std::string("3. 1.5 1.5e3 500m 2.250 1.250000e-01 ") + (x86 ? "0xc.p-3" : "0x1.8p+0") + "\n"},
    // characters
    {"characters", [](ofstream & os) {
         // A single quote mark serves for both sides, and none at all means double quotes. The
         // marks count toward the width, so a quoted x in width 5 has two blanks left.
         os | "[" | wd(3, 'x') | "][" | left(wd(3, 'x')) | "][" | quote('x', '[', ']') | "][" | quote('x', '\'') | "]["
            | left(wd(5, quote('x'))) | "]";
     }, "[  x][x  ][[x]]['x'][\"x\"  ]\n"},
    {"a separator before a character, never after", [](ofstream & os) { os | 1 | wd(3, 'x') | 2 | quote('y') | 3; },
     "1   x2 \"y\"3\n"},
    {"numeric forms of characters", [](ofstream & os) {
         // Codes are taken as unsigned whether or not char is signed: '\xff' is 0377 and not a
         // negative number. The third item shows that left and sign have no effect on these forms,
         // as 0x78 stays at the right without a plus.
         os | hex('x') | nobase(hex('x')) | "[" | left(sign(wd(6, hex('x')))) | "]" | oct('\xff') | bin('\x05')
            | _Ostream_Manip<char>{'\xe9', 0, 0, 'd', {0}, 0, 0} | wd(0, 4, hex('x'));
     }, "0x78 78 [  0x78] 0377 0b101 233 0x0078\n"},
    {"decimal codes of characters and texts", [](ofstream & os) {
         // A text gives one number for each byte, parted by blanks. dec over hex keeps the text
         // and replaces the base, and precision 4 makes 0097 of 97.
         os | dec('A') | dec('\xe9') | "[" | wd(4, dec('x')) | "]" | dec("a\xff") | wd(0, 4, dec(hex("a")));
     }, "65 233 [ 120] 97 255 0097\n"},
    // C strings
    {"texts", [](ofstream & os) {
         // A precision cuts the text before the width is filled: two letters of "abc" in a field
         // of 5 leave three blanks.
         os | "[" | wd(5, "abc") | "][" | left(wd(5, "abc")) | "][" | wd(5, 2, "abc") | "][" | wd(7, quote("abc", '[', ']'))
            | "][" | wd(0, 3, quote("abc")) | "][" | left(wd(6, quote("abc", '\''))) | "]";
     }, "[  abc][abc  ][   ab][  [abc]][\"ab]['abc' ]\n"},
    {"empty and null texts", [](ofstream & os) {
         // An empty text still fills its width, hence three blanks between 1 and 2. A null one
         // writes nothing, not even its width of 4, and only the usual blank stands before 3. The
         // last empty text takes away the blank between 3 and 4.
         os | 1 | wd(3, "") | 2 | wd(4, (const char *)nullptr) | 3 | request("") | 4;
     }, "1   2 34\n"},
    {"texts keep no separator classes", [](ofstream & os) { os | 1 | request(")") | request("(") | 2; }, "1 ) ( 2\n"},
    {"numeric forms of texts", [](ofstream & os) { os | hex("ab") | 1 | oct("") | 2 | wd(0, 3, nobase(hex("\xff"))); },
     "0x61 0x62 1 2 0ff\n"},
    // texts longer than the formatting buffer
    {"wide fields", [](ofstream & os) {
         // Sixty characters need more than the 48 bytes that the Buffer test below hands to
         // float_text, so these rows take the way for long texts. The blanks are 60 less the
         // length of the number, 58 for "3." and 55 for "1.5e3".
         os | "[" | wd(60, 3.0) | "][" | left(wd(60, 3.0)) | "][" | left(wd(60, unit(1500.0))) | "][" | wd(60, eng(1500.0)) | "]";
     }, "[" + blanks(58) + "3.][3." + blanks(58) + "][1.5K" + blanks(56) + "][" + blanks(55) + "1.5e3]\n"},
    {"long precisions", [](ofstream & os) { os | wd(0, 60, fix(1.0)) | wd(0, 40, fix(0.5L)); },
     "1." + std::string(60, '0') + " 0.5" + std::string(39, '0') + "\n"},
    {"statement forms end", [](ofstream & os) {
         const basic_ostream_data * t = stream_tables<ofstream>::basic_ostream_table;
         _operator_bitor_stmt(t, &os, eng(1500.0));
         _operator_bitor_stmt(os, wd(2, 'c'));
         // An empty text still ends its statement, which gives the bare newline in the expected
         // text.
         _operator_bitor_stmt(os, request(""));
         _operator_bitor_stmt(os, request(0.5L));
     }, "1.5e3\n c\n\n0.5\n"},
};

class Text : public testing::TestWithParam<Row> {};
TEST_P(Text, Writes) { stream_test::expect_row(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Requests, Text, testing::ValuesIn(rows), stream_test::row_name<Row>);

TEST(Engineering, SuffixesOverTheirRange) {
    const char * suffix[] = {"y", "z", "a", "f", "p", "n", "u", "m", "", "K", "M", "G", "T", "P", "E", "Z", "Y"};
    memory_stream m;
    // Starts and ends one step outside the suffixes, so that -27 and 27 check the change to an
    // exponent.
    for (int e = -27; e <= 27; e += 3) {
        double v = 2.5 * pow(10.0, e);
        // The index runs from 0 for -24 through 8, the empty suffix, to 16 for 24. The range test
        // has to come first, as -27 and 27 would index outside the array.
        std::string exponent = e < -24 || e > 24 ? "e" + std::to_string(e) : suffix[(e + 24) / 3];
        // 250 is still below 1000, so the third value keeps the suffix of the first.
        m.os | unit(v) | eng(v) | unit(-v * 100);
        EXPECT_EQ(m.take(), "2.5" + exponent + " 2.5e" + std::to_string(e) + " -250" + exponent + "\n") << e;
    }
}

TEST(Text, FixedOfAHugeValueMatchesPrintf) {
    memory_stream m;
    char want[400];
    // In the "C" locale the apostrophe groups nothing, and the two numbers take 308 and 65
    // characters, which fit in want with the blank and the NUL.
    snprintf(want, sizeof want, "%'f %'.3Lf", 1e300, 0x1p200L);
    m.os | fix(1e300) | wd(0, 3, fix(0x1p200L));
    EXPECT_EQ(m.take(), std::string(want) + "\n");
}

// A quoted text of many megabytes: far more than a stack holds.
TEST(Text, QuotingAHugeText) {
    std::string text(12 << 20, 'q');
    // Different letters at the two ends reveal a text that has lost its first or last character.
    text[0] = 'a';
    text.back() = 'z';
    memory_stream m;
    m.os | quote(text.c_str(), '<', '>');
    std::string got = m.take();
    EXPECT_EQ(got.size(), text.size() + 3);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, megabytes of them, on
    // a mismatch.
    EXPECT_TRUE(got == "<" + text + ">\n");
}

// The formatting buffer: a text that does not fit is not written past it, and is built in full in
// a buffer of the size asked for.
TEST(Buffer, LongTextsStayInsideIt) {
    struct Case {
        _Ostream_Manip<double> f;
        bool fits;
    };
    const Case cases[] = {
        {wd(100, 1.5), false},
        {fix(1e300), false},
        {wd(0, 60, fix(1.0)), false},
        {left(wd(80, eng(1500.0))), false},
        {wd(80, unit(1500.0)), false},
        {wd(46, 1.5), true},        // 46 characters, a point's room and the NUL: exactly 48 bytes
        {wd(46, 3.0), true},        // the point takes the place of the dropped blank
        {wd(47, 1.5), false},
        {left(wd(44, unit(1500.0))), true},
    };
    const unsigned char guard = 0xa5;
    for (const Case & c : cases) {
        // The 48 bytes lent to float_text lie between two runs of 16 guard bytes, so a write just
        // before or after them shows.
        unsigned char area[16 + 48 + 16];
        memset(area, guard, sizeof area);
        detail::float_span s = detail::float_text((char *)area + 16, 48, c.f);
        // Checked before fits is looked at, because the guards must hold for texts that do not fit
        // as well.
        for (int i = 0; i < 16; i += 1) {
            ASSERT_EQ(area[i], guard) << c.f.wd;
            ASSERT_EQ(area[16 + 48 + i], guard) << c.f.wd;
        }
        EXPECT_EQ(s.fits, c.fits) << c.f.wd;
        std::string text;
        if (s.fits) {
            // The text need not begin at the first byte of the buffer, so start has to be added.
            text.assign((char *)area + 16 + s.start, s.len);
        } else {
            // The first call reports in need how many bytes it wants. The second gets exactly that
            // many, with 16 guard bytes behind them, and must then succeed.
            std::string big(s.need + 16, (char)guard);
            detail::float_span b = detail::float_text(big.data(), s.need, c.f);
            ASSERT_TRUE(b.fits);
            EXPECT_TRUE(big.compare(s.need, 16, std::string(16, (char)guard)) == 0);
            text.assign(big.data() + b.start, b.len);
        }
        // The same request sent through a stream must give the same text, whichever of the two
        // ways built it here.
        memory_stream m;
        m.os | c.f;
        EXPECT_EQ(text + "\n", m.take());
    }
}

} // namespace
