// The output operators, separators, manipulators and statement ends: a table of statements on a
// fresh file stream and the exact text each one writes.
#include <gtest/gtest.h>
#include <locale.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "qel.hh"
#include "statements.hh"

using qel::ofstream;

namespace {

using stream_test::contents;
using stream_test::written;

ofstream & boom(ofstream &) { throw 42; }
ofstream & raise(ofstream & os) {
    qel::write_failure e;
    qel::_constructor(e, os);
    qel::$throw(e);
    return os;
}

struct printed_on_unwind {
    ofstream & os;
    ~printed_on_unwind() { os | "cleanup"; }
};

struct Row {
    const char * name;
    void (*statements)(ofstream &);
    const char * expected;
};

const Row rows[] = {
    {"three ints", [](ofstream & os) { os | 1 | 2 | 3; }, "1 2 3\n"},
    {"separators off", [](ofstream & os) { os | qel::sepOff | 1 | 2 | 3; }, "123\n"},
    {"empty text joins", [](ofstream & os) { os | 1 | "" | 2; }, "12\n"},
    {"null text", [](ofstream & os) { os | 1 | (const char *)nullptr | 2; }, "10p 2\n"},
    {"chars unseparated", [](ofstream & os) { os | 'a' | 'b' | 3; }, "ab3\n"},
    {"sep after newline text", [](ofstream & os) { os | "line\n" | qel::sep | 4; }, "line\n4\n"},
    {"sep after newline char", [](ofstream & os) { os | 'a' | '\n' | qel::sep | 1; }, "a\n1\n"},
    {"whole doubles get a point", [](ofstream & os) { os | 3.0 | 1e20 | 1.5 | -0.0; }, "3. 1e+20 1.5 -0.\n"},
    {"no point for nan and inf", [](ofstream & os) { os | (double)NAN | (double)INFINITY | -(double)INFINITY; },
     "nan inf -inf\n"},
    {"float and long double", [](ofstream & os) { os | 0.1f | 2.0f | 1.5L | 3.0L; }, "0.1 2. 1.5 3.\n"},
    {"complex", [](ofstream & os) { os | (1.0 + 2.0i) | (1.5f - 0.5if) | (2.0L + 0.0iL); }, "1.+2.i 1.5-0.5i 2.+0.i\n"},
    {"u128 chunks", [](ofstream & os) {
         unsigned __int128 e19 = 10000000000000000000ULL;
         os | e19 | (e19 + 1) | ~(unsigned __int128)0;
     }, "10000000000000000000 10000000000000000001 340282366920938463463374607431768211455\n"},
    {"i128 extremes", [](ofstream & os) {
         __int128 min = (__int128)((unsigned __int128)1 << 127);
         os | min | (min + 1) * -1 | (__int128)-7 | (__int128)0;
     }, "-170141183460469231731687303715884105728 170141183460469231731687303715884105727 -7 0\n"},
    {"integer widths", [](ofstream & os) {
         os | (signed char)-5 | (unsigned char)200 | (short)-300 | (unsigned short)65535 | -1L | ~0UL | -1LL | ~0ULL | 4000000000U;
     }, "-5 200 -300 65535 -1 18446744073709551615 -1 18446744073709551615 4000000000\n"},
    {"bool and pointers", [](ofstream & os) { os | true | false | (const void *)nullptr | (void *)0x10; }, "true false (nil) 0x10\n"},
    {"road of a statement", [](ofstream & os) { os | "x =" | 1 | ", " | 2.5 | "(" | 'c' | ")"; }, "x =1, 2.5 (c)\n"},
    {"punctuation classes", [](ofstream & os) { os | 1 | "," | 2 | "." | "[" | 3 | "]" | "!" | "a:" | 4 | "'q'" | 5; },
     "1, 2. [3]! a:4'q'5\n"},
    {"latin-1 marks", [](ofstream & os) { os | "\xAB" | 1 | "\xBB" | "\xA1" | 2 | "\xA2"; }, "\xAB" "1\xBB \xA1" "2\xA2\n"},
    {"sepOn shows after the next write", [](ofstream & os) { os | qel::sepOff | 1 | qel::sepOn | 2 | 3; }, "12 3\n"},
    {"sep and nosep", [](ofstream & os) { os | qel::sepOff | 1 | qel::sep | 2 | qel::sepOn | qel::nosep | 3 | 4; }, "1 23 4\n"},
    {"sepVal", [](ofstream & os) { os | 1 | qel::sepVal | 2; }, "1 2\n"},
    {"separator texts", [](ofstream & os) {
         qel::sepSet(os, "--");
         qel::sepSetTuple(os, "; ");
         os | 1 | 2 | qel::sepTupleVal | 3 | qel::sepVal | 4;
     }, "1--2; 3------4\n"},
    {"nl ends a line once", [](ofstream & os) { os | 1 | qel::nl; os | qel::nl; os | 2 | qel::nl | 3; }, "1\n\n2\n3\n"},
    {"nonl alone prints nothing", [](ofstream & os) { os | qel::nonl; }, ""},
    {"nonl joins statements", [](ofstream & os) { os | 1 | qel::nonl; os | 2; }, "1 2\n"},
    {"nlOff joins statements", [](ofstream & os) { os | qel::nlOff; os | 1; os | 2; os | qel::nlOn; os | 3; }, "1 2 3\n"},
    {"value and statement forms", [](ofstream & os) {
         qel::_operator_bitor_stmt(qel::_operator_bitor(qel::_operator_bitor(os, 1), "is"), qel::nl);
         qel::_operator_bitor_stmt(os, 2);
         qel::_operator_bitor_stmt(qel::_operator_bitor(os, qel::nonl), qel::nonl);
     }, "1 is\n2\n"},
    {"no end when left by an exception", [](ofstream & os) {
         try {
             os | 1 | boom;
         } catch (int) {
         }
     }, "1"},
    {"no end when left by a termination exception", [](ofstream & os) {
         qel::try_([&] { os | 1 | raise; }, qel::catch_<qel::write_failure>([&](qel::write_failure &) { os | "caught"; }));
     }, "1 caught\n"},
    {"end inside a handler and during unwinding", [](ofstream & os) {
         try {
             printed_on_unwind p{os};
             throw 1;
         } catch (int) {
             os | "caught";
         }
     }, "cleanup\ncaught\n"},
    {"end once per statement", [](ofstream & os) { ofstream & s = (os | 1 | 2); s | 3; }, "1 2\n3\n"},
};

class Statement : public testing::TestWithParam<Row> {};

// A stream type of its own, whose table is ofstream's but counts the separator questions: the
// generic operators and manipulators reach a stream only through its type's table.
struct other_stream : ofstream {
    using stream_base$ = other_stream;
    using ofstream::ofstream;
};
int separator_questions;
qel::basic_ostream_data counting_table() {
    qel::basic_ostream_data t = *qel::stream_tables<ofstream>::basic_ostream_table;
    t.sepPrt$ = [](void * os) {
        separator_questions += 1;
        return qel::sepPrt$(*static_cast<ofstream *>(os));
    };
    return t;
}
const qel::basic_ostream_data other_table = counting_table();
} // namespace

template <> struct qel::stream_tables<other_stream> {
    static const qel::basic_ostream_data * const basic_ostream_table;
};
const qel::basic_ostream_data * const qel::stream_tables<other_stream>::basic_ostream_table = &other_table;

namespace {
TEST(StreamType, GenericOperatorsUseItsTable) {
    FILE * file = tmpfile();
    other_stream os(file);
    os | 1 | "and" | 2 | qel::nl;
    EXPECT_EQ(separator_questions, 4);     // "and" asks before and after itself
    EXPECT_EQ(contents(file), "1 and 2\n");
}

// A stream type built from the shared core alone: the separator fields and a sink of its own.
struct string_sink {
    bool sepDefault$, sepOnOff$, nlOnOff$, prt$, sawNL$;
    const char * sepCur$;
    char separator$[16], tupleSeparator$[16];
    std::string text;
    string_sink() { qel::stream_core::init_separators(*this); }
};
int vfmt(string_sink & s, const char * format, va_list args) {
    char buf[256];
    int len = vsnprintf(buf, sizeof buf, format, args);
    s.text.append(buf, (size_t)len);
    qel::stream_core::written(s);
    return len;
}
void ends(string_sink & s) { qel::stream_core::end_line(s); }
constexpr qel::basic_ostream_data sink_data = qel::stream_core::basic_ostream_table<string_sink, ends, vfmt>();
} // namespace

template <> struct qel::stream_tables<string_sink> {
    static const qel::basic_ostream_data * const basic_ostream_table;
};
const qel::basic_ostream_data * const qel::stream_tables<string_sink>::basic_ostream_table = &sink_data;

namespace {
// Statements that reach every part of the separator and newline state, on any stream type.
template <class S> void every_rule(S & os) {
    using qel::operator|;       // the sink is no type of namespace qel
    const qel::basic_ostream_data & t = *qel::stream_tables<S>::basic_ostream_table;
    os | "x =" | 1 | ", " | 2.5 | "(" | 'c' | ")" | -7LL | true | (const char *)nullptr;
    os | qel::sepOff | 1 | 2 | qel::sepOn | 3 | 4 | qel::nosep | 5 | qel::nl;
    os | "line\n" | qel::sep | 6 | '\n' | qel::sep | 7 | "" | 8;
    os | qel::nlOff;
    os | 9;
    os | qel::nlOn | qel::nonl;
    t.sepSet(&os, "--");
    t.sepSetTuple(&os, "this is longer than fifteen");
    os | 10 | 11 | qel::sepTupleVal | 12 | qel::sepVal | (1.0 + 2.0i);
    EXPECT_TRUE(t.getANL$(&os));
    EXPECT_STREQ(t.sepGetTuple(&os), "this is longer ");
    EXPECT_FALSE(t.getPrt$(&os));
}

TEST(StreamType, BuiltFromTheSharedCoreWritesAsAFileStream) {
    string_sink sink;
    every_rule(sink);
    std::string on_file = written([](ofstream & os) { every_rule(os); });
    EXPECT_EQ(sink.text, on_file);
    EXPECT_EQ(on_file, "x =1, 2.5 (c) -7 true0p\n123 45\nline\n6\n78\n9--10--11--this is longer 12------1.+2.i\n");
}

// After the program changes the locale, numbers are written as their formats give them there:
// grouped, with the locale's own separator (three bytes in fr_FR, so the 33 digits of a long
// double grouped take more than the usual formatting buffer).  Needs localedef and the locale
// sources to make the locale; skipped where they are missing.
TEST(Locale, NumbersAsTheFormatsGive) {
    char dir[] = "/tmp/qel-locale-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string make = std::string("localedef -i fr_FR -f UTF-8 ") + dir + "/fr_FR.UTF-8 >/dev/null 2>&1";
    int made = system(make.c_str());
    setenv("LOCPATH", dir, 1);
    bool switched = made == 0 && setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    std::string expected;
    char buf[256];
    if (switched) {
        auto add = [&](const std::string & text) { expected += expected.empty() ? text : " " + text; };
        snprintf(buf, sizeof buf, "%'d", 1234567), add(buf);
        snprintf(buf, sizeof buf, "%'lld", -12345678901LL), add(buf);
        snprintf(buf, sizeof buf, "%'hu", (unsigned short)65535), add(buf);
        // The locale's ',' is a decimal point: no '.' is added after it; a whole number gets one.
        snprintf(buf, sizeof buf, "%'.*lg", 15, 1234567.25), add(buf);
        snprintf(buf, sizeof buf, "%'.*Lg", 33, -1e32L), add(std::string(buf) + ".");
        add("12345678901234567890123");                                                // never grouped
        expected += "\n";
    }
    std::string text = switched ? written([](ofstream & os) {
        os | 1234567 | -12345678901LL | (unsigned short)65535 | 1234567.25 | -1e32L
           | ((unsigned __int128)1234567890123456789ULL * 10000 + 123);
    }) : "";
    setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    system((std::string("rm -rf ") + dir).c_str());
    if (!switched) GTEST_SKIP() << "no fr_FR locale could be made";
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.find("\xE2\x80\xAF"), std::string::npos);     // the grouping really happened
}

// A std::string or std::string_view item is the C string of its characters: the same separators,
// and the text ends at a NUL.  A long view is copied to the heap, a short one to the stack.
TEST(Items, StdStringsAsCStrings) {
    std::string got = written([](ofstream & os) {
        static const std::string long_text(300, 'z'), with_nul("ab\0cd", 5);
        os | std::string("x =") | 1 | std::string_view("(y)-", 3) | std::string() | with_nul | 2 | long_text;
    });
    EXPECT_EQ(got, written([](ofstream & os) { os | "x =" | 1 | "(y)" | "" | "ab" | 2 | std::string(300, 'z').c_str(); }));
    EXPECT_EQ(got, "x =1 (y)ab 2 " + std::string(300, 'z') + "\n");
}

// Manipulator application in its table form, as code compiled once for every stream type calls
// it: the statement form ends the statement only when something is pending.
TEST(TableForms, ManipulatorApplication) {
    std::string text = written([](ofstream & os) {
        const qel::basic_ostream_data * t = qel::stream_tables<ofstream>::basic_ostream_table;
        qel::_operator_bitor_stmt(t, qel::_operator_bitor(t, &os, 1), qel::nl);
        qel::_operator_bitor(t, &os, 2);
        qel::_operator_bitor_stmt(t, &os, qel::nonl);
        qel::_operator_bitor_stmt(t, &os, 3);
        qel::_operator_bitor_stmt(t, qel::_operator_bitor(t, &os, qel::sepOff), 4);
        qel::_operator_bitor(t, &os, 5);
        qel::_operator_bitor_stmt(t, qel::_operator_bitor(t, &os, 6), qel::sepOn);
    });
    EXPECT_EQ(text, "1\n2 3\n4\n56\n");
}

// Items printed through ofstream's own table may go straight into its FILE; through any other
// table they take the slots.  Both ways must give the same text and leave the same state after
// every item, also where the FILE cannot take the text at once (a small buffer that fills, a
// line-buffered FILE) and with separators that do not fit before a number.
using table_item = void (*)(const qel::basic_ostream_data *, void *);
const table_item items[] = {
    [](auto t, void * os) { qel::_operator_bitor(t, os, 1); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, (signed char)-128); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, (unsigned char)255); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, (short)-32768); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, -9223372036854775807LL - 1); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, ~0UL); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, 0U); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, true); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, false); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, 2.5); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, -0.0); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, 1e300); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, 0.1f); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, 1.0L / 3); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, (double)NAN); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, 1.0 - 2.0i); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, "x ="); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, ", "); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, "text"); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, "("); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, "a line\n"); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, "q"); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, ""); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, (const char *)nullptr); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, 'c'); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, '\0'); },
    [](auto t, void * os) { qel::_operator_bitor(t, os, '\n'); },
    [](auto t, void * os) { qel::sep(t, os); },
    [](auto t, void * os) { qel::_operator_bitor_stmt(t, os, 7); },
    [](auto t, void * os) { qel::nl(t, os); },
    [](auto t, void * os) { qel::sepOff(t, os); },
    [](auto t, void * os) { qel::sepOn(t, os); },
    [](auto t, void * os) { t->sepSetCur$(os, "<a separator longer than any room before a number>"); },
    [](auto t, void * os) { t->sepSet(os, ""); t->sepSetCur$(os, t->sepGet(os)); },
    [](auto t, void * os) { t->sepSet(os, "fifteen chars.."); },
    [](auto t, void * os) { qel::nlOff(t, os); },
};

std::string state_of(const ofstream & os) {
    return std::to_string(os.sepDefault$) + std::to_string(os.sepOnOff$) + std::to_string(os.nlOnOff$)
         + std::to_string(os.prt$) + std::to_string(os.sawNL$) + "[" + os.sepCur$ + "]";
}

enum class buffering { full, small, line };

// Every item after every item in a few orders; the text and the state after each.
std::string print_items(const qel::basic_ostream_data * t, buffering b, std::vector<std::string> & states) {
    FILE * file = tmpfile();
    static char small[40];
    if (b == buffering::small) setvbuf(file, small, _IOFBF, sizeof small);
    if (b == buffering::line) setvbuf(file, nullptr, _IOLBF, 0);
    ofstream os(file);
    constexpr size_t n = sizeof items / sizeof items[0];
    for (size_t step : {1, 3, 7, 11}) {
        for (size_t k = 0; k < n * 3; k += 1) {
            items[(k * step) % n](t, &os);
            states.push_back(state_of(os));
        }
    }
    std::string text = contents(file);
    qel::_destructor(os);      // before the small buffer is used by another FILE
    return text;
}

TEST(StreamType, OwnTableAndSlotsWriteTheSame) {
    const qel::basic_ostream_data * own = qel::stream_tables<ofstream>::basic_ostream_table;
    const qel::basic_ostream_data slots = *own;      // another table: the operators take its slots
    for (buffering b : {buffering::full, buffering::small, buffering::line}) {
        std::vector<std::string> direct_states, slot_states;
        std::string direct = print_items(own, b, direct_states);
        std::string slot = print_items(&slots, b, slot_states);
        EXPECT_EQ(direct, slot) << "buffering " << (int)b;
        EXPECT_EQ(direct_states, slot_states) << "buffering " << (int)b;
        EXPECT_GT(direct.size(), 1000u);
    }
    // ofstream's full table is its own as well.
    std::vector<std::string> ignored;
    EXPECT_EQ(print_items(&qel::stream_tables<ofstream>::ostream_table->basic, buffering::full, ignored),
              print_items(&slots, buffering::full, ignored));
}

TEST_P(Statement, Writes) { EXPECT_EQ(written(GetParam().statements), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Output, Statement, testing::ValuesIn(rows), stream_test::row_name<Row>);

} // namespace
