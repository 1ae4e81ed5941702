// Tuple and range output: the tuple separator between elements, the regular one around and after
// a tuple however it is left, ranges in both directions without a statement end, and that both
// need a stream type with the full output table.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <tuple>
#include <vector>
#include "qel.hh"
#include "statements.hh"

using namespace qel;
using stream_test::contents;
using stream_test::Row;
using stream_test::written;

namespace {

// An element whose output raises.
struct fails {};
ofstream & _operator_bitor(ofstream &, const fails &) { throw 7; }

const Row rows[] = {
    {"a tuple alone", [](ofstream & os) { os | std::tuple{1, 2, 3}; }, "1, 2, 3\n"},
    {"the regular separator around a tuple", [](ofstream & os) { os | 0 | std::tuple{1, 2} | 3 | 4; }, "0 1, 2 3 4\n"},
    {"texts keep their separator classes", [](ofstream & os) { os | std::tuple{"a", ")b", "(", "c"}; }, "a)b, (c\n"},
    {"own tuple separator", [](ofstream & os) {
         sepSetTuple(os, "; ");
         os | std::tuple{1, 2.5, 'c', "d"};   // characters are never separated
     }, "1; 2.5cd\n"},
    {"nested tuples", [](ofstream & os) { os | std::tuple{1, std::tuple{2, 3}, 4} | 5 | std::tuple{6, std::tuple{7, 8}}; },
     "1, 2, 3, 4 5 6, 7, 8\n"},
    {"the language's pair", [](ofstream & os) { os | qel::div(7, 2) | tuple2<int, const char *>{1, "a"}; }, "3, 1 1, a\n"},
    {"requests as elements", [](ofstream & os) { os | std::tuple{hex(255), wd(3, 7)}; }, "0xff,   7\n"},
    {"value and statement forms", [](ofstream & os) {
         _operator_bitor_stmt(_operator_bitor(os, 1, 2), 3, 4);
         _operator_bitor_stmt(os, std::tuple{5, 6});
         _operator_bitor(os, 7, "x", 8);
     }, "1, 2 3, 4\n5, 6\n7, x, 8"},
    // after each failed tuple the regular separator is current again: " " before 2 and before 5
    {"left by an exception", [](ofstream & os) {
         try {
             os | std::tuple{1, fails{}};
         } catch (int) {
         }
         try {
             os | std::tuple{2, std::tuple{3, fails{}}, 4};
         } catch (int) {
         }
         os | 5 | 6;
     }, "1 2, 3 5 6\n"},
    {"write", [](ofstream & os) {
         std::vector<int> v{1, 2, 3};
         write(v.begin(), v.end(), os);
         write_reverse(v.begin(), v.end(), os);
     }, "1 2 3 3 2 1"},
    {"write of texts", [](ofstream & os) {
         const char * words[] = {"a", ",", "b"};
         write(words, words + 3, os);
         os | nl;
     }, "a, b\n"},
};

class Statement : public testing::TestWithParam<Row> {};
TEST_P(Statement, Writes) { EXPECT_EQ(written(GetParam().statements), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Tuples, Statement, testing::ValuesIn(rows), stream_test::row_name<Row>);

TEST(Range, EmptyRangeLeavesTheStreamAlone) {
    FILE * file = tmpfile();
    ofstream os(file);
    os | 1 | nonl;
    auto state = [&] { return std::tuple{os.sepDefault$, os.sepOnOff$, os.nlOnOff$, os.prt$, os.sawNL$, os.sepCur$}; };
    auto before = state();
    int none[1] = {0};
    write(none, none, os);
    write_reverse(none, none, os);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(contents(file), "1");
}

// A stream type with only the basic table: the tuple and range operations do not apply to it.
struct basic_only : ofstream {
    using stream_base$ = basic_only;
    using ofstream::ofstream;
};
} // namespace

template <> struct qel::stream_tables<basic_only> {
    static const basic_ostream_data * const basic_ostream_table;
};
const basic_ostream_data * const qel::stream_tables<basic_only>::basic_ostream_table =
    stream_tables<ofstream>::basic_ostream_table;

namespace {
template <class S> concept tuples_print = requires(S & os) {
    _operator_bitor(os, 1, 2);
    _operator_bitor(os, std::tuple{1, 2});
    os | std::tuple{1, 2};
};
template <class S> concept ranges_print = requires(S & os, int * p) {
    write(p, p, os);
    write_reverse(p, p, os);
};
static_assert(tuples_print<ofstream> && ranges_print<ofstream>);
static_assert(!tuples_print<basic_only> && !ranges_print<basic_only>, "tuples and ranges need the full table");

TEST(StreamType, BasicTableStillPrintsElements) {
    FILE * file = tmpfile();
    basic_only os(file);
    os | 1 | hex(2);
    EXPECT_EQ(contents(file), "1 0x2\n");
}
} // namespace
