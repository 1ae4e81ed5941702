// String input on file streams (in memory and real files): words of any length in pieces, quoted
// fields, fields that a request describes, end of file, and a program's own handlers.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include "qel.hh"
#include "../streams/input_fixture.hh"

namespace {
using qel::string;

std::string text(const string & s) { return std::string(static_cast<std::string_view>(s)); }
std::string text(const qel::string_res & s) { return std::string(s.Handle.s, s.Handle.lnth); }
const backing both[] = {backing::memory, backing::file};

// Each row: the input, a read into a string that held "old", its text and what the stream keeps.
struct Row {
    const char * name;
    std::string input;
    void (*read)(qel::ifstream & is, string & s);
    std::string value;
    std::string rest;
};

TEST(StringInput, Table) {
    std::string w300(300, 'w'), w5000(5000, 'k');
    const Row rows[] = {
        {"word", "  hello world", [](qel::ifstream & is, string & s) { is | s; }, "hello", " world"},
        {"long word", w5000 + " x", [](qel::ifstream & is, string & s) { is | s; }, w5000, " x"},
        {"quoted", "  'a b' rest", [](qel::ifstream & is, string & s) { is | quote(qel::wdi(s), '\''); }, "a b", " rest"},
        {"no opening quote", "  abc", [](qel::ifstream & is, string & s) { is | quote(qel::wdi(s), '\''); }, "", "abc"},
        {"own closing quote", "[x y] z", [](qel::ifstream & is, string & s) { is | quote(qel::wdi(s), '[', ']'); }, "x y", " z"},
        {"percent quote", "%50%", [](qel::ifstream & is, string & s) { is | quote(qel::wdi(s), '%'); }, "50", ""},
        {"long quoted", "\"" + w300 + "\"!", [](qel::ifstream & is, string & s) { is | quote(qel::wdi(s)); }, w300, "!"},
        {"general word", w300 + " y", [](qel::ifstream & is, string & s) { is | qel::wdi(s); }, w300, " y"},
        {"ignored", w300 + " y", [](qel::ifstream & is, string & s) { is | ignore(qel::wdi(s)); }, "old", " y"},
        {"ignored quote", "'q' y", [](qel::ifstream & is, string & s) { is | ignore(quote(qel::wdi(s), '\'')); }, "old", " y"},
        {"width", "abcdefgh", [](qel::ifstream & is, string & s) { is | qel::wdi(3, s); }, "abc", "defgh"},
        {"line", "one two\nthree", [](qel::ifstream & is, string & s) { is | getline(qel::wdi(s)); }, "one two", "three"},
        {"long line", w300 + " " + w300 + "\n.", [](qel::ifstream & is, string & s) { is | getline(qel::wdi(s)); },
         w300 + " " + w300, "."},
        {"exclusion", "key=value", [](qel::ifstream & is, string & s) { is | excl("=", qel::wdi(s)); }, "key", "=value"},
        {"scan set", "aabba1", [](qel::ifstream & is, string & s) { is | incl("ab", qel::wdi(s)); }, "aabba", "1"},
        {"empty first piece", "=x", [](qel::ifstream & is, string & s) { is | excl("=", qel::wdi(s)); }, "", "=x"},
    };
    for (const Row & r : rows) {
        for (backing b : both) {
            input in(r.input, b);
            string s("old");
            std::string raised;
            catching(raised, [&] { r.read(*in.is, s); });
            EXPECT_TRUE(text(s) == r.value) << r.name << ": " << text(s).substr(0, 40) << " of " << qel::len(s);
            std::string rest = in.rest();
            EXPECT_TRUE(rest == r.rest) << r.name << ": " << rest.substr(0, 40) << " of " << rest.size();
            EXPECT_EQ(raised, "") << r.name;
            EXPECT_EQ(qel::DEBUG_string_res_fault(*s.inner), nullptr) << r.name;
        }
    }
}

TEST(StringInput, StringResTargets) {
    input in("first 'second one' third", backing::memory);
    qel::string_res a("x"), b, c;
    *in.is | a | quote(qel::wdi(b), '\'') | qel::wdi(c);
    EXPECT_EQ(text(a), "first");
    EXPECT_EQ(text(b), "second one");
    EXPECT_EQ(text(c), "third");
}

// A word far longer than the heap: many pieces, several collections of a small heap.
TEST(StringInput, LongWordAcrossCollections) {
    qel::string_sharectx ctx(qel::NEW_SHARING);
    qel::VbyteHeap * heap = qel::DEBUG_string_heap();
    std::string word;
    for (int i = 0; i < 100000; i += 1) word += (char)('a' + i % 26);
    for (backing b : both) {
        input in(word + "\n", b);
        string s("old");
        string other("other text");
        *in.is | s;
        EXPECT_EQ(text(s), word);
        EXPECT_EQ(text(other), "other text");
        EXPECT_EQ(qel::DEBUG_string_res_fault(*s.inner), nullptr);
        EXPECT_EQ(qel::DEBUG_string_heap_fault(heap), nullptr);
    }
    EXPECT_GE(qel::DEBUG_string_num_compactions(heap), 2u);
}

// End of file before or inside a read: what is raised, what the target holds; the heap stays
// sound and nothing is left allocated.
TEST(StringInput, EndOfFile) {
    std::string u100(100, 'u');
    const struct {
        const char * name;
        std::string input;
        void (*read)(qel::ifstream & is, string & s);
        const char * raised;
        std::string value;
    } rows[] = {
        {"word", "   ", [](qel::ifstream & is, string & s) { is | s; }, "end_of_file", "old"},
        // the general read stores its first piece, empty here, however the read ends
        {"line", "", [](qel::ifstream & is, string & s) { is | getline(qel::wdi(s)); }, "end_of_file", ""},
        // the quoted read looks at the end of file before it reads
        {"quote", "", [](qel::ifstream & is, string & s) { is | quote(qel::wdi(s)); }, "", "old"},
        {"quote after the end", "", [](qel::ifstream & is, string & s) { string w; is | quote(qel::wdi(w)) | quote(qel::wdi(s)); },
         "end_of_file", "old"},
        {"unclosed quote", "\"" + u100, [](qel::ifstream & is, string & s) { is | quote(qel::wdi(s)); }, "", u100},
    };
    // under a catch clause the raise ends the read; under a resuming handler the read carries on
    for (auto run : {catching, resuming}) {
      for (auto & r : rows) {
        for (backing b : both) {
            size_t before = malloc_unfreed();
            {
                input in(r.input, b);
                string s("old");
                std::string raised;
                run(raised, [&] { r.read(*in.is, s); });
                EXPECT_EQ(raised, r.raised) << r.name;
                EXPECT_EQ(text(s), r.value) << r.name;
                EXPECT_EQ(qel::DEBUG_string_res_fault(*s.inner), nullptr) << r.name;
                EXPECT_EQ(qel::DEBUG_string_heap_fault(qel::DEBUG_string_heap()), nullptr) << r.name;
            }
            EXPECT_EQ(malloc_unfreed(), before) << r.name;
        }
      }
    }
}

// A program's resumption handler for cstring_length is found before the reader's own catch: the
// read ends after the first piece, which the target holds; the rest stays in the stream.  Strings
// the handler makes in the same heap disturb nothing.
TEST(StringInput, ProgramHandlesTheLengthReport) {
    std::string word(10000, 'z');
    for (backing b : both) {
        input in(word + " tail", b);
        string s("old"), field("old");
        int seen = 0;
        qel::try_([&] { *in.is | s; },
                  qel::catchResume<qel::cstring_length>([&](qel::cstring_length &) {
                      seen += 1;
                      for (int i = 0; i < 200; i += 1) {
                          string noise(std::string(50, 'n').c_str());
                          noise += noise;
                      }
                  }));
        EXPECT_EQ(seen, 1);
        ASSERT_GT(qel::len(s), 0u);
        EXPECT_LT(qel::len(s), word.size());
        EXPECT_EQ(text(s), std::string(qel::len(s), 'z'));
        EXPECT_EQ(in.rest(), std::string(word.size() - qel::len(s), 'z') + " tail");
        EXPECT_EQ(qel::DEBUG_string_res_fault(*s.inner), nullptr);

        input in2(std::string(300, 'g') + " tail", b);
        seen = 0;
        qel::try_([&] { *in2.is | qel::wdi(field); },
                  qel::catchResume<qel::cstring_length>([&](qel::cstring_length &) { seen += 1; }));
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(text(field), std::string(127, 'g'));
    }
}

} // namespace
