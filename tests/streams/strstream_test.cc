// Buffer streams: every output statement writes on an ostrstream exactly what it writes on an
// ofstream; the buffer's sizes and write; istrstream's cursor, ungetc, eof and tables.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string>
#include "qel.hh"
#include "statements.hh"

using qel::istrstream;
using qel::ofstream;
using qel::ostrstream;
using stream_test::contents;

namespace {

// A row holds the same statement compiled once per stream type; plain function pointers suffice
// because the lambdas capture nothing. ofstream's output serves as the expected text, so a row
// stores none.
struct Row {
    const char * name;
    void (*on_file)(ofstream &);
    void (*on_buffer)(ostrstream &);
};
// One statement text, run on both stream types.
#define ROW(name, ...) {name, [](ofstream & os) { __VA_ARGS__; }, [](ostrstream & os) { __VA_ARGS__; }}

// ROW takes the statements as its variadic part, so their own commas survive the preprocessor.
// Each row has to print something and stay within 511 characters, as the test's buffer has 512
// bytes and one goes to the null. Names must stay distinct once their punctuation is replaced,
// since they become test names.
const Row rows[] = {
    ROW("every basic type", os | true | 'c' | (signed char)-5 | (unsigned char)200 | (short)-300
                                | (unsigned short)65535 | -7 | 4000000000U | -1L | ~0UL | -1LL | ~0ULL
                                | ((__int128)1 << 100) | ~(unsigned __int128)0 | 0.1f | 3.0 | -1.5L
                                | (1.0f + 2.0if) | (1.5 - 0.5i) | (2.0L + 0.0iL) | "text" | (const void *)0x10
                                | (const char *)nullptr | (double)NAN),
    ROW("separator classes", os | "x =" | 1 | ", " | 2.5 | "(" | 'c' | ")" | 1 | "," | 2 | "." | "[" | 3 | "]"
                                 | "!" | "a:" | 4 | "'q'" | 5 | "\xAB" | 1 | "\xBB" | ""),
    ROW("manipulators", os | qel::sepOff | 1 | 2 | qel::sepOn | 3 | 4 | qel::nosep | 5 | qel::sep | 6 | qel::nl;
        os | "line\n" | qel::sep | 7 | '\n' | qel::sep | 8 | qel::sepVal | 9 | qel::sepTupleVal | 10),
    ROW("newline state", os | 1 | qel::nonl; os | 2 | qel::nl; os | qel::nl; os | qel::nlOff; os | 3; os | 4;
        os | qel::nlOn | qel::nonl; os | qel::nonl; os | 5),
    ROW("separator texts", qel::sepSet(os, "--"); qel::sepSetTuple(os, "sixteen chars ok!"); os | 1 | 2
        | qel::sepTupleVal | 3; qel::sepSetCur$(os, qel::sepGetTuple(os)); os | 4 | 5),
    ROW("formatted integers", os | qel::hex(255) | qel::wd(8, 3, 7) | qel::left(qel::wd(6, qel::bin(5)))
                                  | qel::upcase(qel::hex(48879)) | qel::sign(qel::pad0(qel::wd(6, -42L)))
                                  | qel::oct((unsigned __int128)1 << 100)),
    ROW("formatted floating, characters and texts",
        os | qel::eng(1500.0) | qel::unit(0.5) | qel::wd(0, 2, qel::fix(3.14159)) | qel::quote("id", '[', ']')
           | qel::hex('A') | qel::sci(1500.0L) | qel::nodp(3.0) | "[" | qel::left(qel::wd(5, 3.0)) | "]"),
    ROW("strings and their requests",
        qel::string s("hello"); os | 1 | s | s(0, 0) | 2 | s(1, 3) | qel::left(qel::wd(8, s)) | "|"
                                   | qel::quote(s, '[', ']') | qel::wd(6, 2, s)),
    ROW("value and statement forms",
        qel::_operator_bitor_stmt(qel::_operator_bitor(qel::_operator_bitor(os, 1), "is"), qel::nl);
        qel::_operator_bitor_stmt(os, 2); qel::_operator_bitor_stmt(qel::_operator_bitor(os, qel::nonl), qel::nonl)),
};

class SameText : public testing::TestWithParam<Row> {};

TEST_P(SameText, OnBufferAsOnFile) {
    FILE * file = tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ofstream os(file);
        GetParam().on_file(os);
        std::string on_file = contents(file);
        char buf[512];
        ostrstream bs(buf, sizeof buf);
        GetParam().on_buffer(bs);
        // The length comes from cursor$, not from the null, so the comparison covers exactly the
        // characters the stream counted; the terminator is checked on its own.
        EXPECT_EQ(std::string(buf, bs.cursor$), on_file);
        EXPECT_EQ(buf[bs.cursor$], '\0');
        // Two empty outputs would compare equal, so a row that prints nothing must fail here.
        EXPECT_FALSE(on_file.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Output, SameText, testing::ValuesIn(rows), [](const testing::TestParamInfo<Row> & info) {
    // Test names may hold only letters, digits and underscores: "newline state" becomes
    // "newline_state". The cast keeps a negative char out of isalnum, which is undefined for it.
    std::string name = info.param.name;
    for (char & c : name)
        if (!isalnum((unsigned char)c)) c = '_';
    return name;
});

TEST(Ostrstream, BufferTakesOneCharacterLessThanItsSize) {
    char buf[10];
    ostrstream os(buf, sizeof buf);
    // Nine digits and the null fill all ten bytes. Without nonl the statement's newline would need
    // one more.
    os | 123456789 | qel::nonl;
    EXPECT_STREQ(buf, "123456789");
    EXPECT_EQ(os.cursor$, 9u);
    qel::clear(os);
    EXPECT_EQ(qel::fmt(os, "%s%c", "ab", 'c'), 3);      // through libc's formatter
    EXPECT_EQ(qel::fmt(os, "%s", "de"), 2);             // prepared
    // Each fmt returned its own count, 3 and then 2, while the second text went in at offset 3
    // behind the first. The null after "de" also cuts off digits left from 123456789, which could
    // otherwise show as "abcde6789".
    EXPECT_STREQ(buf, "abcde");
    EXPECT_TRUE(qel::getPrt$(os));
}

TEST(Ostrstream, WriteCopiesTheTextAndStartsAgain) {
    char buf[32];
    ostrstream os(buf, sizeof buf);
    FILE * file = tmpfile();
    qel::write(os, file);                               // nothing formatted: nothing written
    EXPECT_EQ(contents(file), "");
    os | 12 | 34;
    EXPECT_EQ(&qel::write(os, file), &os);
    EXPECT_EQ(os.cursor$, 0u);
    os | 5 | qel::nonl;
    qel::write(os, file);
    // The first write carried "12 34" with its statement's newline and set cursor$ to 0, so the
    // second carried only "5". Had the cursor stayed, the first line would be in the file twice.
    EXPECT_EQ(contents(file), "12 34\n5");
    fclose(file);
}

TEST(Ostrstream, TablesAreTheBasicOnesOnly) {
    static_assert(qel::basic_ostream<ostrstream> && !qel::ostream<ostrstream>);
    static_assert(qel::basic_istream<istrstream> && !qel::istream<istrstream>);
    const qel::basic_ostream_data & t = *qel::stream_tables<ostrstream>::basic_ostream_table;
    char buf[16];
    ostrstream os(buf, sizeof buf);
    // The call returns true while sepDefault$ is false afterwards, so the result is not the new
    // setting.
    EXPECT_TRUE(t.sepOff(&os));
    EXPECT_FALSE(os.sepDefault$);
    EXPECT_EQ(t.fmt(&os, "%d-%s", 7, "x"), 3);
    t.ends(&os);                                        // a newline, and the program goes on
    EXPECT_STREQ(buf, "7-x\n");
}

TEST(Istrstream, CursorMovesByWhatTheScanConsumed) {
    struct Case {
        const char * text;
        int first, second;
    } cases[] = {{"1 2", 1, 2}, {"1  2", 1, 2}, {"1\n2", 1, 2}, {"  -3\t\t+4 ", -3, 4}};
    for (const Case & c : cases) {
        istrstream is(c.text);
        int a = 0, b = 0;
        // %d skips leading white space, so the second scan gets the second number only if the
        // first moved the cursor by what it used. In the last case the first scan takes four
        // characters, two blanks and "-3", and the second starts at the tabs and reads +4.
        EXPECT_EQ(qel::fmt(is, "%d", &a), 1) << c.text;
        EXPECT_EQ(qel::fmt(is, "%d", &b), 1) << c.text;
        EXPECT_EQ(a, c.first) << c.text;
        EXPECT_EQ(b, c.second) << c.text;
    }
    // The first scan takes "12" and leaves the cursor at 2; the second meets 'a', converts
    // nothing, and must leave it there.
    istrstream is("12ab");
    int n = 0;
    EXPECT_EQ(qel::fmt(is, "%d", &n), 1);
    EXPECT_EQ(qel::fmt(is, "%d", &n), 0);               // a matching failure consumes nothing
    EXPECT_EQ(is.cursor$, 2u);
}

TEST(Istrstream, UngetcGivesBackTheCharacterBeforeTheCursor) {
    istrstream is("ab");
    char c = 0;
    qel::fmt(is, "%c", &c);
    EXPECT_EQ(&qel::ungetc('x', is), &is);              // not the character read: nothing
    EXPECT_EQ(is.cursor$, 1u);
    qel::ungetc(c, is);
    EXPECT_EQ(is.cursor$, 0u);
    qel::ungetc('a', is);                               // nothing before the start
    EXPECT_EQ(is.cursor$, 0u);
    const qel::basic_istream_data & t = *qel::stream_tables<istrstream>::basic_istream_table;
    char d = 0;
    // Reading both characters puts the cursor at 2 with 'b' in d, so giving d back leaves it at 1.
    t.fmt(&is, "%c%c", &c, &d);
    EXPECT_EQ(t.ungetc(d, &is), (void *)&is);
    EXPECT_EQ(is.cursor$, 1u);
    EXPECT_FALSE(t.eof(&is));
    t.clearerr(&is);
    // This takes the 'b' given back above and uses up the text, yet eof stays false: a reader of
    // an istrstream cannot find the end by asking eof.
    qel::fmt(is, "%c", &c);
    EXPECT_FALSE(qel::eof(is));                         // also at the end of the text
    EXPECT_FALSE(t.getANL$(&is));
    // The result is the value from before the call, false here; the next line sees the new one.
    EXPECT_FALSE(t.setANL$(&is, true));
    EXPECT_TRUE(qel::getANL$(is));
    qel::nlOff(is);
    EXPECT_FALSE(is.nlOnOff$);
}

// Every basic type, literal text and nl read from a text: what istrstream reads, printed, is what
// an ifstream over the same text reads, printed.
template <class S> std::string read_every_type(S & is) {
    // The variables start without values and get them from one statement, so the input's order
    // must match it. nl passes over whatever is left of the first line, and "x =" must then match
    // before last is read.
    bool b;
    char c1, c2;
    signed char sc;
    unsigned char uc;
    short s;
    unsigned short us;
    int i, last;
    unsigned int u;
    long l;
    unsigned long ul;
    long long ll;
    unsigned long long ull;
    __int128 i128;
    unsigned __int128 u128;
    float f;
    double d;
    long double ld;
    _Complex float cf;
    _Complex double cd;
    _Complex long double cld;
    is | b | c1 | c2 | sc | uc | s | us | i | u | l | ul | ll | ull | i128 | u128 | f | d | ld | cf | cd | cld | qel::nl
       | "x =" | last;
    char buf[512];
    ostrstream os(buf, sizeof buf);
    os | b | c1 | c2 | sc | uc | s | us | i | u | l | ul | ll | ull | i128 | u128 | f | d | ld | cf | cd | cld | last
       | qel::nonl;
    return buf;
}

TEST(Istrstream, ReadsStringsInPieces) {
    // Neither long word has a blank inside, so each must arrive whole however many pieces the read
    // takes.
    std::string w300(300, 'w'), w5000(5000, 'k');
    std::string text = "first 'two words' " + w300 + " " + w5000 + " key=value";
    istrstream is(text.c_str());
    qel::string a, b, c, d, e;
    is | a | quote(qel::wdi(b), '\'') | c | d | excl("=", qel::wdi(e));
    EXPECT_EQ(static_cast<std::string_view>(a), "first");
    EXPECT_EQ(static_cast<std::string_view>(b), "two words");
    EXPECT_EQ(static_cast<std::string_view>(c), w300);
    EXPECT_EQ(static_cast<std::string_view>(d), w5000);
    EXPECT_EQ(static_cast<std::string_view>(e), " key");      // a scan set keeps the blank
}

TEST(Istrstream, ReadsEveryBasicTypeAsAFileStream) {
    // The array is writable because fmemopen takes a non-const pointer. Some values print in
    // another form than they are read: 0x10 comes out as 16, and "3.5 -1", with a blank and no i,
    // is one complex number printed as 3.5-1.i.
    static char text[] = "falseab -5 200 -300 65535 -7 4000000000 -1 18446744073709551615 -1 0x10\n"
                         "-170141183460469231731687303715884105728 340282366920938463463374607431768211455\t"
                         "0.5 2.5 -1.5 1+2i 3.5 -1 0.25-0.5i rest of the line\nx = 42";
    istrstream is(text);
    std::string from_text = read_every_type(is);
    FILE * file = fmemopen(text, strlen(text), "r");
    qel::ifstream fs(file);
    EXPECT_EQ(from_text, read_every_type(fs));
    EXPECT_EQ(from_text, "falseab-5 200 -300 65535 -7 4000000000 -1 18446744073709551615 -1 16 "
                         "-170141183460469231731687303715884105728 340282366920938463463374607431768211455 "
                         "0.5 2.5 -1.5 1.+2.i 3.5-1.i 0.25-0.5i 42");
    // Reading 42 ran up to the terminating null and stopped on it, not past it.
    EXPECT_EQ(is.buf$[is.cursor$], '\0');
}

} // namespace
