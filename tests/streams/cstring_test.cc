// C-string and manipulated input: tables of requests on texts with the buffer read, the
// exceptions raised and the text left; the exception paths under resuming handlers and under
// catch clauses; a guarded grid of requests that shows no byte written outside a buffer; and the
// same readers on a second stream type that has only the basic table.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdarg.h>
#include <string.h>
#include <string>
#include <vector>
#include "bits/scanf23.hh"
#include "input_fixture.hh"
#include "qel.hh"
#include "stream_core.hh"

using namespace qel;

namespace {

// A request of any kind, made for a buffer of the row's size.
using request = std::function<void(ifstream &, char *)>;

struct row {
    std::string text;
    int size;                   // of the buffer
    request read;
    const char * stored;        // the buffer afterwards ("#" when untouched)
    const char * raised;
    const char * rest;
};

void check(const char * name, const std::vector<row> & rows) {
    for (const row & r : rows) {
        for (bool resume : {true, false}) {
            SCOPED_TRACE(std::string(name) + " on \"" + r.text + "\"" + (resume ? " resumed" : " caught"));
            input in(r.text, backing::memory);
            std::string buffer(64, '#');
            buffer[r.size] = '\0';
            expect_raised(resume, r.raised, [&] { r.read(*in.is, buffer.data()); });
            if (*r.stored == '#') EXPECT_EQ(buffer[0], '#');
            else EXPECT_STREQ(buffer.c_str(), r.stored);
            EXPECT_EQ(in.rest(), r.rest);
        }
    }
}

template <class Build> request with(Build build) {
    return [build](ifstream & is, char * s) { is | build(s); };
}

TEST(CStringInput, Words) {
    check("wdi", {
        {"hello world", 6, with([](char * s) { return wdi(6, s); }), "hello", "", " world"},
        {"hello world", 5, with([](char * s) { return wdi(5, s); }), "hell", "cstring_length", "o world"},
        {"  hi there", 5, with([](char * s) { return wdi(5, s); }), "hi", "", " there"},   // the blanks count
        {"abcd", 5, with([](char * s) { return wdi(5, s); }), "abcd", "", ""},
        {"", 5, with([](char * s) { return wdi(5, s); }), "#", "end_of_file", ""},
        {"hello world", 6, with([](char * s) { return ignore(wdi(6, s)); }), "#", "", " world"},
        {"hello world", 10, with([](char * s) { return wdi(10, 3, s); }), "hel", "", "lo world"},
    });
}

TEST(CStringInput, SetsAndDelimiters) {
    check("sets", {
        {"aab1", 10, with([](char * s) { return incl("ab", wdi(10, s)); }), "aab", "", "1"},
        {"xyab", 10, with([](char * s) { return excl("ab", wdi(10, s)); }), "xy", "", "ab"},
        {"aab1", 10, with([](char * s) { return excl("ab", wdi(10, s)); }), "", "", "aab1"},
        {" ab", 10, with([](char * s) { return incl("ab", wdi(10, s)); }), "", "", " ab"},   // no blank skipped
        {"abcd", 4, with([](char * s) { return incl("a-c", wdi(4, s)); }), "abc", "", "d"},
        {"abcab", 4, with([](char * s) { return incl("a-c", wdi(4, s)); }), "abc", "cstring_length", "ab"},
        {"xy z", 3, with([](char * s) { return excl(" ", wdi(3, s)); }), "xy", "", " z"},
        {"xyz", 3, with([](char * s) { return excl(" ", wdi(3, s)); }), "xy", "cstring_length", "z"},
        {"abab", 3, with([](char * s) { return ignore(incl("ab", wdi(3, s))); }), "#", "", "ab"},
        // the report judges the next character by the set the scan read, ranges and '^' included
        {"xy^z", 3, with([](char * s) { return excl("^a", wdi(3, s)); }), "xy", "", "^z"},
        {"xyz", 3, with([](char * s) { return excl("^a", wdi(3, s)); }), "xy", "cstring_length", "z"},
        {"b-c", 3, with([](char * s) { return incl("]a-c", wdi(3, s)); }), "b", "", "-c"},
    });
    check("delimiters", {
        {"abc:def", 10, with([](char * s) { return getline(wdi(10, s), ':'); }), "abc", "", "def"},
        {":def", 10, with([](char * s) { return getline(wdi(10, s), ':'); }), "", "", "def"},
        {"a b\nc", 10, with([](char * s) { return getline(wdi(10, s)); }), "a b", "", "c"},
        {"abc:d", 4, with([](char * s) { return getline(wdi(4, s), ':'); }), "abc", "", "d"},
        {"abcd:", 4, with([](char * s) { return getline(wdi(4, s), ':'); }), "abc", "cstring_length", "d:"},
        {"abc", 10, with([](char * s) { return getline(wdi(10, s), ':'); }), "abc", "", ""},
        // the length report off: the field ends at the width, a character that is no delimiter stays
        {"abcd:", 10, with([](char * s) { return getline(wdi(10, 3, s), ':'); }), "abc", "", "d:"},
        {"abc:d", 10, with([](char * s) { return getline(wdi(10, 3, s), ':'); }), "abc", "", "d"},
        {"abcd:e", 4, with([](char * s) { return ignore(getline(wdi(4, s), ':')); }), "#", "", "d:e"},
    });
}

TEST(CStringInput, Quotes) {
    check("quote", {
        {" \"a b\"rest", 10, with([](char * s) { return quote(wdi(10, s)); }), "a b", "", "rest"},
        {"\"\"x", 10, with([](char * s) { return quote(wdi(10, s)); }), "", "", "x"},
        {"xyz", 10, with([](char * s) { return quote(wdi(10, s)); }), "", "", "xyz"},
        {"\"abc", 10, with([](char * s) { return quote(wdi(10, s)); }), "abc", "", ""},
        {"[a b]c", 10, with([](char * s) { return quote(wdi(10, s), '[', ']'); }), "a b", "", "c"},
        {"%ab%c", 10, with([](char * s) { return quote(wdi(10, s), '%'); }), "ab", "", "c"},
        {"\"abcdef\"", 4, with([](char * s) { return quote(wdi(4, s)); }), "abc", "cstring_length", "def\""},
        {"", 10, with([](char * s) { return quote(wdi(10, s)); }), "#", "", ""},
    });
}

TEST(CStringInput, Skips) {
    check("skip", {
        {"a\nbc", 1, [](ifstream & is, char *) { is | skip(3); }, "#", "", "c"},
        {"   x", 1, [](ifstream & is, char *) { is | skip(" "); }, "#", "", "x"},
        {"ab", 1, [](ifstream & is, char *) { is | skip(5); }, "#", "", ""},       // past the end: nothing
        {"x", 1, [](ifstream & is, char *) { is | skip(" "); }, "#", "", "x"},
    });
}

// end_of_file before the read (the stream is already at its end) and after it (nothing read).
TEST(CStringInput, EndOfFileBeforeAndAfter) {
    for (bool resume : {true, false}) {
        input in("5", backing::file);
        int v = 0;
        *in.is | v;                         // at the end now
        char buf[8] = "#";
        std::string raised;
        auto read = [&] { *in.is | wdi(sizeof buf, buf); };
        resume ? resuming(raised, read) : catching(raised, read);
        EXPECT_EQ(raised, resume ? "end_of_file end_of_file" : "end_of_file");
        EXPECT_STREQ(buf, "#");
        raised.clear();
        auto skipping = [&] { *in.is | skip(2) | quote(wdi(sizeof buf, buf)); };
        resume ? resuming(raised, skipping) : catching(raised, skipping);
        EXPECT_EQ(raised, resume ? "end_of_file end_of_file" : "end_of_file");
    }
}

// A field that runs to the end is delivered and the end-of-file state cleared: the next read meets
// the end afresh.
TEST(CStringInput, FieldAtTheEnd) {
    input in("word", backing::file);
    char a[8], b[8] = "#";
    *in.is | wdi(sizeof a, a);
    EXPECT_STREQ(a, "word");
    EXPECT_FALSE(eof(*in.is));
    std::string raised;
    resuming(raised, [&] { *in.is | wdi(sizeof b, b); });
    EXPECT_EQ(raised, "end_of_file");
    EXPECT_STREQ(b, "#");
}

// A long word read in pieces, as the string readers do: each cstring_length leaves the rest.
TEST(CStringInput, LongWordInPieces) {
    input in("abcdefghij klm", backing::memory);
    std::string word;
    char piece[4];
    bool more = true;
    while (more) {
        more = false;
        qel::try_([&] { *in.is | wdi(sizeof piece, piece); },
                  qel::catch_<cstring_length>([&](cstring_length &) { more = true; }));
        word += piece;
    }
    EXPECT_EQ(word, "abcdefghij");
    EXPECT_EQ(in.rest(), " klm");
}

TEST(CStringInput, WidthBuilder) {
    char buf[4];
    EXPECT_EQ(wdi(4, buf).wd, 4);
    EXPECT_EQ(wdi(0x80000000u, buf).wd, INT_MAX);   // not negative
    EXPECT_EQ(wdi(UINT_MAX, buf).wd, INT_MAX);      // not -1, no width
    _Istream_Cwidth f = wdi(10, 4, buf);
    EXPECT_EQ(f.wd, 4);
    EXPECT_TRUE(f.flags.rwd);
    std::string raised;
    resuming(raised, [&] { f = wdi(1, buf); });     // resumed: the request is made all the same
    EXPECT_EQ(raised, "cstring_length");
    EXPECT_EQ(f.wd, 1);
    raised.clear();
    catching(raised, [&] { f = wdi(0, buf); });
    EXPECT_EQ(raised, "cstring_length");
}

// Manipulated values: a width, or read and dropped; nothing raised.
TEST(ManipulatedInput, Values) {
    struct {
        const char * text;
        std::function<void(ifstream &, int &, char &, double &)> read;
        int i;
        char c;
        double d;
        const char * rest;
    } const rows[] = {
        {"12345", [](ifstream & is, int & i, char &, double &) { is | wdi(2, i); }, 12, '#', 0, "345"},
        {"12345", [](ifstream & is, int & i, char &, double &) { is | ignore(wdi(2, i)); }, -1, '#', 0, "345"},
        {" 0x1f9", [](ifstream & is, int & i, char &, double &) { is | wdi(4, i); }, 31, '#', 0, "9"},
        {"x", [](ifstream & is, int & i, char &, double &) { is | wdi(3, i); }, -1, '#', 0, "x"},
        {"\nab", [](ifstream & is, int &, char & c, double &) { is | _Istream_Manip<char>{c, -1, false}; }, -1, '\n', 0, "ab"},
        {"abcdef", [](ifstream & is, int &, char & c, double &) { is | wdi(5, c); }, -1, 'a', 0, "bcdef"},   // one char
        {"abcdef", [](ifstream & is, int &, char & c, double &) { is | ignore(wdi(3, c)); }, -1, '#', 0, "def"},
        {"1.2345", [](ifstream & is, int &, char &, double & d) { is | wdi(3, d); }, -1, '#', 1.2, "345"},
        {"2.5 7", [](ifstream & is, int & i, char &, double & d) { is | ignore(d) | i; }, 7, '#', 0, ""},
        // every negative width is no width
        {"123", [](ifstream & is, int & i, char &, double &) { is | _Istream_Manip<int>{i, -5, false}; }, 123, '#', 0, ""},
    };
    for (auto & r : rows) {
        SCOPED_TRACE(r.text);
        input in(r.text, backing::memory);
        int i = -1;
        char c = '#';
        double d = 0;
        std::string raised;
        EXPECT_TRUE(resuming(raised, [&] { r.read(*in.is, i, c, d); }));
        EXPECT_EQ(raised, "");
        EXPECT_EQ(i, r.i);
        EXPECT_EQ(c, r.c);
        EXPECT_EQ(d, r.d);
        EXPECT_EQ(in.rest(), r.rest);
    }
    input in("18446744073709551615 1.5 2.5 9", backing::memory);
    unsigned long long u = 0;
    _Complex double z = 0;
    *in.is | wdi(20, u) | wdi(3, z);
    EXPECT_EQ(u, ULLONG_MAX);
    EXPECT_EQ(__real__ z, 1.5);
    EXPECT_EQ(__imag__ z, 2.5);
    *in.is | ignore(z);
    EXPECT_EQ(in.rest(), "");
}

// Every kind of C-string request, at the widths 1 to 12, with and without rwd, on texts of 0 to
// 20 characters, read again and again into a buffer between guard bytes: after every read the
// guards are intact and nothing was written past the buffer's size.
TEST(CStringInput, GuardedGrid) {
    enum kind { word, set, exclusion, delimiter, fixed, quoted, kinds };
    const char * const patterns[] = {"ab ab:xa\"b\nbbaa :\"", "\"aaaa bbbb:::: xx\" y", "::ab\n\n  a:b\"\"ab"};
    constexpr int guard = 16;
    int reads = 0;
    for (const char * pattern : patterns) {
        for (int k = 0; k < kinds; k += 1) {
            for (int w = 1; w <= 12; w += 1) {
                for (int how = 0; how < 3; how += 1) {      // stored, stored with rwd, ignored
                    bool rwd = how == 1, ignored = how == 2;
                    if (!rwd && w < 2) continue;            // no room for a character: an assertion
                    int size = rwd ? w + 1 : w;
                    for (int len = 0; len <= 20; len += 1) {
                        std::string text(pattern, (size_t)len);
                        SCOPED_TRACE("kind " + std::to_string(k) + " width " + std::to_string(w) + " how " +
                                     std::to_string(how) + " on \"" + text + "\"");
                        std::vector<unsigned char> memory((size_t)size + 2 * guard, 0xEE);
                        char * buffer = reinterpret_cast<char *>(memory.data() + guard);
                        memset(buffer, 'U', (size_t)size);
                        _Istream_Cwidth f = rwd ? wdi((unsigned)size, (unsigned)w, buffer) : wdi((unsigned)w, buffer);
                        if (ignored) f.flags.ignore = 1;
                        input in(text, backing::memory);
                        for (int n = 0; n < 24; n += 1) {
                            std::string raised;
                            resuming(raised, [&] {
                                switch (k) {
                                case word: *in.is | _Istream_Cstr{f}; break;
                                case set: *in.is | incl("ab", f); break;
                                case exclusion: *in.is | excl(" :", f); break;
                                case delimiter: *in.is | getline(f, ':'); break;
                                case fixed: {
                                    _Istream_Cstr c = getline(f, ':');
                                    c.cstr.delimiters[2] = 1;
                                    *in.is | c;
                                    break;
                                }
                                case quoted: *in.is | quote(f); break;
                                }
                            });
                            reads += 1;
                            for (int g = 0; g < guard; g += 1) {
                                ASSERT_EQ(memory[(size_t)g], 0xEE) << "before the buffer, read " << n;
                                ASSERT_EQ(memory[(size_t)(guard + size + g)], 0xEE) << "after the buffer, read " << n;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(reads, 50000);
}

// A second stream type, over a text, with only the basic input table: the readers are generic.
struct text_stream {
    const char * text;
    size_t cursor = 0;
    bool ended = false;         // a read met the end of the text
    bool nlOnOff$ = false;
};
int vscan(text_stream & ts, const char * format, va_list args) {
    size_t consumed;
    int count = isoc23_vsscanf(ts.text + ts.cursor, consumed, format, args);
    ts.cursor += consumed;
    ts.ended = ts.ended || ts.text[ts.cursor] == '\0';
    return count;
}
text_stream & unget_char(char c, text_stream & ts) {
    if (ts.cursor > 0 && ts.text[ts.cursor - 1] == c) ts.cursor -= 1;
    ts.ended = false;
    return ts;
}
bool at_end(text_stream & ts) { return ts.ended; }
void clear_end(text_stream & ts) { ts.ended = false; }
constexpr basic_istream_data text_stream_data =
    stream_core::basic_istream_table<text_stream, vscan, unget_char, at_end, clear_end>();
} // namespace
template <> struct qel::stream_tables<text_stream> {
    static const basic_istream_data * const basic_istream_table;
};
const basic_istream_data * const qel::stream_tables<text_stream>::basic_istream_table = &text_stream_data;
namespace {

TEST(CStringInput, OnAnotherStreamType) {
    text_stream ts{"alpha beta:gamma7 x = 42"};
    char a[8], b[8], c[8];
    int i = 0, j = 0;
    ts | wdi(sizeof a, a) | getline(wdi(sizeof b, b), ':') | incl("a-z", wdi(sizeof c, c)) | wdi(1, j) | " x =" | i;
    EXPECT_STREQ(a, "alpha");
    EXPECT_STREQ(b, " beta");
    EXPECT_STREQ(c, "gamma");
    EXPECT_EQ(j, 7);
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(at_end(ts));
}

} // namespace
