// Enumerations on file streams: output as the label, through the character-string rule; input by
// the longest label, with one character of look-ahead; neither on a stream type that has only
// the basic tables.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "input_fixture.hh"
#include "qel.hh"

// Test enumerations: positions from 0, labels from a list, the operations translated code makes.
namespace hue {
template <class E> struct names;
template <class E> concept named = requires { names<E>::list; };
template <named E> const char * label(E e) { return names<E>::list[int(e)]; }
template <named E> int posn(E e) { return int(e); }
template <named E> int fromInstance(E e) { return int(e); }
template <named E> E succ_unsafe(E e) { return E(int(e) + 1); }
template <named E> E pred_unsafe(E e) { return E(int(e) - 1); }
} // namespace hue
#define HUE(E, ...) \
    namespace hue { \
    enum class E : int {}; \
    template <> struct names<E> { static constexpr const char * list[] = {__VA_ARGS__}; }; \
    } \
    template <> hue::E qel::fromInt_unsafe<hue::E>(int i) { return hue::E(i); } \
    template <> hue::E qel::lowerBound<hue::E>() { return hue::E(0); } \
    template <> hue::E qel::upperBound<hue::E>() { \
        return hue::E(sizeof hue::names<hue::E>::list / sizeof(const char *) - 1); \
    }
HUE(RGB, "Red", "Green", "Blue")
HUE(ShortFirst, "X", "XY")
HUE(LongFirst, "XY", "X")
HUE(Gap, "X", "XYZ")

namespace {

struct row {
    std::string text;
    const char * read;          // the label read, "" when nothing is stored
    const char * raised;        // under resuming handlers; under catch clauses the first
    const char * rest;
};

template <class E> void check(const char * name, const std::vector<row> & rows) {
    for (const row & r : rows) {
        for (bool resume : {true, false}) {
            SCOPED_TRACE(std::string(name) + " from \"" + r.text + "\"" + (resume ? " resumed" : " caught"));
            input in(r.text, backing::file);
            E e = qel::upperBound<E>(), before = e;
            expect_raised(resume, r.raised, [&] { *in.is | e; });
            if (*r.read) EXPECT_STREQ(label(e), r.read);
            else EXPECT_EQ(e, before);
            EXPECT_EQ(in.rest(), r.rest);
        }
    }
}

TEST(EnumerationInput, LongestLabel) {
    check<hue::RGB>("Red Green Blue", {
        {"  Green\n", "Green", "", "\n"},       // the longest label has 5 characters: no sixth is read
        {"Red,", "Red", "", ","},
        {"Redder", "Red", "", "der"},           // no word boundary
        {"Red\tx", "Red", "", "x"},             // white space after a label is consumed
        {"Blu", "", "missing_data", ""},        // the end before a label is complete
        {"Purple", "", "missing_data", "urple"},  // the P is consumed
        {"Gre en", "", "missing_data", "en"},
        {"   ", "", "end_of_file", ""},
        {"", "", "end_of_file", ""},
    });
    // The same labels given shortest first and longest first.
    const std::vector<row> x_xy = {
        {"XY", "XY", "", ""},
        {"X ", "X", "", ""},
        {"XZ", "X", "", "Z"},
        {"XYZ", "XY", "", "Z"},
        {"Y", "", "missing_data", ""},
    };
    check<hue::ShortFirst>("X XY", x_xy);
    check<hue::LongFirst>("XY X", x_xy);
    check<hue::Gap>("X XYZ", {
        {"XY ", "", "missing_data", ""},        // XYZ went past X and failed: X is not taken back
        {"XYQ", "", "missing_data", ""},
        {"XYZ", "XYZ", "", ""},
        {"X.", "X", "", "."},
    });
}

// After a missing_data at white space the end-of-file state is cleared: the next read goes on.
TEST(EnumerationInput, ReadsOnAfterAFailure) {
    input in("Bl Blue", backing::memory);
    hue::RGB e = hue::RGB(0);
    std::string raised;
    resuming(raised, [&] { *in.is | e | e; });
    EXPECT_EQ(raised, "missing_data");
    EXPECT_STREQ(label(e), "Blue");
}

std::string written(void (*write)(qel::ofstream &)) {
    FILE * file = tmpfile();
    {
        qel::ofstream os(file);
        write(os);
        qel::flush(os);
        rewind(file);
        std::string text;
        for (int c; (c = getc(file)) != EOF;) text += (char)c;
        return text;
    }
}

TEST(EnumerationOutput, LabelAsText) {
    EXPECT_EQ(written([](qel::ofstream & os) { os | 1 | hue::RGB(2) | 2 | "(" | hue::RGB(1) | ")"; }),
              "1 Blue 2 (Green)\n");
    EXPECT_EQ(written([](qel::ofstream & os) { os | "x =" | hue::Gap(1); }), "x =XYZ\n");
    EXPECT_EQ(written([](qel::ofstream & os) {
                  qel::_operator_bitor_stmt(qel::_operator_bitor(os, hue::RGB(0)), hue::RGB(1));
              }),
              "Red Green\n");
}

// A stream type with only the basic tables has no enumeration operators.
struct basic_only {};
} // namespace
template <> struct qel::stream_tables<basic_only> {
    static const basic_ostream_data * const basic_ostream_table;
    static const basic_istream_data * const basic_istream_table;
};
namespace {
template <class S, class E> concept enum_output = requires(S & s, E e) { qel::_operator_bitor(s, e); };
template <class S, class E> concept enum_input = requires(S & s, E & e) { qel::_operator_bitor(s, e); };
static_assert(enum_output<qel::ofstream, hue::RGB> && !enum_output<basic_only, hue::RGB>);
static_assert(enum_input<qel::ifstream, hue::RGB> && !enum_input<basic_only, hue::RGB>);
static_assert(enum_output<basic_only, int> && enum_input<basic_only, int &>);

} // namespace
