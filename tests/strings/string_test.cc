// The string type: index rules, views against copies through every construction and assignment,
// concatenation and repetition, comparison, search, replacement, translation and C arrays.
#include <gtest/gtest.h>
#include <ctype.h>
#include <limits.h>
#include <string>
#include <string_view>
#include "qel.hh"

namespace {
using qel::string;

// Copying into a std::string gives a result that stays valid after s changes or a temporary s is
// gone.
std::string text(const string & s) { return std::string(static_cast<std::string_view>(s)); }
// Strings that write through to one another are linked in a ring through shareSet_next. The walk
// starts after a and ends when it comes back to a, so a ring of one gives false, and so would
// asking about a itself.
bool shares_set(const string & a, const string & b) {
    for (const qel::string_res * m = a.inner->shareSet_next; m != a.inner; m = m->shareSet_next)
        if (m == b.inner) return true;
    return false;
}

TEST(String, SubstringIndexRules) {
    string s("abcdef");
    // A negative start counts from the end: -2 is index 4 of the six characters. A negative length
    // runs backwards with the start as its last character, so (2, -2) takes indexes 1 and 2, "bc",
    // and (-1, -3) takes 3 to 5, "def". A request that falls outside, such as (0, -2), gives an
    // empty string that is not tied to s.
    const struct {
        long start, len;
        const char * text;
        bool view;
    } cases[] = {
        {1, 3, "bcd", true},   {-2, 2, "ef", true}, {2, -2, "bc", true}, {-1, -3, "def", true},
        {4, 10, "ef", true},   {0, 0, "", true},    {6, 1, "", false},   {-7, 2, "", false},
        {0, -2, "", false},
        // extreme lengths and starts: cut to the text or empty, never an overflow
        {1, LONG_MAX, "bcdef", true}, {-1, LONG_MAX, "f", true}, {5, LONG_MIN, "", false},
        {LONG_MIN, -10, "", false}, {LONG_MAX, -3, "", false},
    };
    for (auto & c : cases) {
        // This has to be auto: a variable declared as string would be an independent copy, and
        // shares_set would then be false for the rows that expect a view.
        auto v = s(c.start, c.len);
        EXPECT_EQ(text(v), c.text) << c.start << "," << c.len;
        EXPECT_EQ(shares_set(s, v), c.view) << c.start << "," << c.len;
    }
    // With a start alone, the length itself (6) still counts as inside and gives an empty view,
    // while 7 and -7 are outside.
    const struct {
        long start;
        const char * text;
        bool view;
    } suffixes[] = {{-2, "ef", true}, {6, "", true}, {0, "abcdef", true}, {-6, "abcdef", true}, {7, "", false}, {-7, "", false}};
    for (auto & c : suffixes) {
        auto v = s(c.start);
        EXPECT_EQ(text(v), c.text) << c.start;
        EXPECT_EQ(shares_set(s, v), c.view) << c.start;
    }
    // an empty view inside the text inserts; one at its end stays outside it
    s(3, 0) = "--";
    EXPECT_EQ(text(s), "abc--def");
    // The insertion made s 8 characters long, so 8 is its end and the last start that gives a
    // view.
    auto end = s(8);
    end = "gh";
    EXPECT_EQ(text(s), "abc--def");
    EXPECT_EQ(text(end), "gh");
}

// Which forms write through and which give independent values.
TEST(String, ViewsAndCopies) {
    string s("abcdef");
    // The new text may differ in length from the part it replaces: three characters become two and
    // s shrinks from six to five.
    s(1, 3) = "XY";
    EXPECT_EQ(text(s), "aXYef");
    s[0] = 'Z';
    EXPECT_EQ(text(s), "ZXYef");
    s(-2) = string("!");
    EXPECT_EQ(text(s), "ZXY!");
    s(1, 2)(0, 1) = "q";                  // a view of a view is in the same set
    EXPECT_EQ(text(s), "ZqY!");

    s = "abcdef";
    const struct {
        const char * how;
        string (*make)(string & s);
    } copies[] = {
        {"initialised from a view", [](string & s) -> string { string t = s(1, 3); return t; }},
        {"constructed from a view", [](string & s) -> string { string t(s(1, 3)); return t; }},
        {"copy of the string", [](string & s) -> string { string t = s; return t; }},
        {"maxlen copy", [](string & s) -> string { return string(s, 3); }},
        {"from a const string", [](string & s) -> string { const string & c = s; return c(1, 3); }},
        {"const suffix", [](string & s) -> string { const string & c = s; return c(2); }},
    };
    for (auto & c : copies) {
        string t = c.make(s);
        // Two kinds of write are tried, the whole text and then one character, since either could
        // reach s if t still shared its characters.
        t = "changed";
        t[0] = 'C';
        EXPECT_EQ(text(s), "abcdef") << c.how;
        EXPECT_EQ(text(t), "Changed") << c.how;
    }
    string t;
    // Here t already exists, so this tests assignment and not initialisation. Changing s
    // afterwards shows that t holds its own text.
    t = s(1, 3);                          // assignment copies the text
    s = "uvwxyz";
    EXPECT_EQ(text(t), "bcd");
    auto v = s(1, 3);                     // auto keeps the view
    v = "-";
    EXPECT_EQ(text(s), "u-yz");
    // Unlike a plain initialisation from s, this makes a string that writes through: assigning to
    // whole changes s. It also replaces the range that v covered, which leaves v empty.
    string whole = qel::__postfix_func_share(s);
    whole = "W";
    EXPECT_EQ(text(s), "W");
    EXPECT_EQ(text(v), "");
    const string & cs = s;
    EXPECT_EQ(cs[0], 'W');
    char c = s[0];
    EXPECT_EQ(c, 'W');
    EXPECT_TRUE(s[0] == 'W');
}

TEST(String, ConcatenationAndRepetition) {
    string ab("ab"), cd("cd");
    // The named calls are needed where both operands are built-in types: in C++ "ab" + 'c' would
    // move a pointer and 'a' + 'b' would add two ints.
    const struct {
        string value;
        const char * text;
    } cases[] = {
        {ab + 'c', "abc"},
        {'x' + cd, "xcd"},
        {ab + cd, "abcd"},
        {"x" + ab, "xab"},
        {ab + "yz", "abyz"},
        {qel::_operator_add("ab", 'c'), "abc"},
        {qel::_operator_add('x', "yz"), "xyz"},
        {qel::_operator_add("ab", "cd"), "abcd"},
        {qel::_operator_add('a', 'b'), "ab"},
        {ab * 3, "ababab"},
        {ab * 0, ""},
        {ab * -2, ""},
        {qel::_operator_multiply('x', 3), "xxx"},
        {qel::_operator_multiply("ab", 2), "abab"},
        {string("") * LLONG_MAX, ""},                  // at once: nothing is appended that often
        {qel::_operator_multiply("", LLONG_MAX), ""},
        {ab(0, 1) + ab(1, 1) + ab, "abab"},
    };
    for (auto & c : cases) EXPECT_EQ(text(c.value), c.text);
    EXPECT_EQ(text(ab), "ab");
    string s("xy");
    // The text grows in place: "xyxy", "xyxyz", "xyxyzcd", "xyxyzcd!", then one character of ab
    // and two of "0123". The number given to append limits how many characters are taken.
    s *= 2;
    s += 'z';
    s += cd;
    s += "!";
    qel::append(s, ab, 1);
    qel::append(s, "0123", 2);
    EXPECT_EQ(text(s), "xyxyzcd!a01");
    string empty;
    // The size limit concerns the result, not the count: an empty text stays empty, while
    // strings.cc uses the same count on "abc" as a scenario that ends the program.
    empty *= LLONG_MAX;
    EXPECT_EQ(text(empty), "");
}

TEST(String, ComparisonAndLength) {
    string abc("abc"), abd("abd");
    // The texts first differ at index 2, so a limit of 2 finds them equal and a limit of 3 reaches
    // the difference.
    EXPECT_EQ(qel::strncmp(abc, abd, 2), 0);
    EXPECT_LT(qel::strncmp(abc, abd, 3), 0);
    EXPECT_GT(qel::strncmp("abd", abc, 3), 0);
    EXPECT_EQ(qel::strncmp(abc, "abx", 2), 0);
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE(abc != abd);
    EXPECT_TRUE(abc < abd);
    EXPECT_TRUE(string("ab") < abc);
    EXPECT_TRUE(abd >= "abc");
    EXPECT_EQ(qel::len(abc), 3u);
    EXPECT_EQ(qel::len("hello"), 5u);
    EXPECT_EQ(qel::strnlen(abc, 2), 2u);
    EXPECT_EQ(qel::strnlen(abc, 9), 3u);
}

TEST(String, CArrays) {
    string abc("abc");
    const struct {
        size_t n;
        const char * out;      // the bytes written, the rest stays '#'
    } cases[] = {{4, "abc\0#"}, {9, "abc\0#"}, {3, "ab\0##"}, {1, "\0####"}, {0, "#####"}};
    // At most n - 1 characters are copied and then a NUL, so n = 3 gives "ab". Unlike the C
    // function, it does not pad: with n = 9 only four bytes change, where padding would run past
    // the 5-byte buf.
    for (auto & c : cases) {
        char buf[5];
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(qel::strncpy(buf, abc, c.n), buf);
        EXPECT_EQ(std::string(buf, 5), std::string(c.out, 5)) << c.n;
    }
    char * p = nullptr;
    // The characters go into a newly allocated block that the caller frees, sized for the text and
    // its NUL: 2 + 1 = 3 bytes.
    qel::_operator_assign(p, abc(1, 2));
    EXPECT_STREQ(p, "bc");
    EXPECT_EQ(malloc_size(p), 3u);
    free(p);
    // An empty string still yields a block holding just the NUL, not a null pointer.
    qel::_constructor(p, string(""));
    EXPECT_STREQ(p, "");
    free(p);
    std::string_view sv = "view text";
    string fromView = sv;
    EXPECT_EQ(text(fromView), "view text");
    fromView = std::string_view("other");
    EXPECT_EQ(static_cast<std::string_view>(fromView), "other");
    string fromNothing{std::string_view{}};     // a view with no data at all
    EXPECT_EQ(text(fromNothing), "");
    fromView = std::string_view{};
    EXPECT_EQ(text(fromView), "");
}

TEST(String, Numbers) {
    _Complex double z = 1.0 + 2.0i;
    const struct {
        string value;
        const char * text;
    } cases[] = {{string(-42L), "-42"}, {string(7), "7"}, {string(7u), "7"}, {string(0.1), "0.1"},
                 {string(z), "1+2i"}, {string('c'), "c"}};
    for (auto & c : cases) EXPECT_EQ(text(c.value), c.text);
    string s;
    s = 42;
    EXPECT_EQ(text(s), "42");
    s = 2.5;
    EXPECT_EQ(text(s), "2.5");
    // This is the largest 64-bit unsigned value; passing through a signed type would print -1.
    s = 18446744073709551615ull;
    EXPECT_EQ(text(s), "18446744073709551615");
}

TEST(String, Search) {
    string s("hello world"), key("o"), wor("xworldx");
    EXPECT_EQ(qel::find(s, 'o'), 4u);
    EXPECT_EQ(qel::find(s, key), 4u);
    EXPECT_EQ(qel::find(s, "world"), 6u);
    EXPECT_EQ(qel::find(s, "worlds", 5), 6u);
    // Not found is reported as the length of s, here 11. Searches with a start still return an
    // index counted from the beginning of s, such as 7 for a start of 5.
    EXPECT_EQ(qel::find(s, "zz"), 11u);
    EXPECT_EQ(qel::find(s, 5, 'o'), 7u);
    EXPECT_EQ(qel::find(s, 5, "o"), 7u);
    EXPECT_EQ(qel::find(s, 8, "or", 2), 11u);
    // the range search: key's klen bytes from kstart within s's len bytes from start
    const struct {
        // The key is cut from "xworldx", so (1, 5) is "world". A match must fit wholly in the
        // range: with len 10 the final d is left out and the result is 11. A start equal to the
        // length of s (11) or of the key (7) gives 0, and an empty key matches at start.
        size_t start, len, kstart, klen, result;
    } ranges[] = {
        {0, 11, 1, 5, 6},   {6, 5, 1, 5, 6},    {6, 5, 1, 9, 11},    {0, 10, 1, 5, 11}, {7, 4, 1, 5, 11},
        {11, 3, 0, 1, 0},   {0, 11, 7, 1, 0},   {3, 8, 2, 1, 4},   {2, 9, 1, 0, 2},
    };
    for (auto & r : ranges)
        EXPECT_EQ(qel::find(s, r.start, r.len, wor, r.kstart, r.klen), r.result)
            << r.start << " " << r.len << " " << r.kstart << " " << r.klen;
    EXPECT_TRUE(qel::startsWith(s, "hell"));
    EXPECT_TRUE(qel::startsWith(s, string("hello")));
    EXPECT_FALSE(qel::startsWith(s, "help", 4));
    EXPECT_TRUE(qel::endsWith(s, "world"));
    EXPECT_TRUE(qel::endsWith(s, string("")));
    EXPECT_FALSE(qel::endsWith(s, "word", 4));

    qel::charclass blank(" "), vowels(string("aeiou")), ab("ab", 2);
    // exclude counts the leading characters that are not in the class and include those that are.
    // Both return the full length when nothing stops them.
    EXPECT_EQ(qel::exclude(s, blank), 5u);
    EXPECT_EQ(qel::exclude(s, vowels), 1u);
    EXPECT_EQ(qel::include(string("abba!"), ab), 4u);
    EXPECT_EQ(qel::include(string("123abc"), isdigit), 3u);
    EXPECT_EQ(qel::exclude(string("abc1"), isdigit), 3u);
    EXPECT_EQ(qel::exclude(string("abc"), isdigit), 3u);
    // the predicates see bytes 0-255, not negative chars
    EXPECT_EQ(qel::include(string("\xe9\xff"), [](int c) { return c >= 0x80 ? 1 : 0; }), 2u);
}

TEST(String, ReplaceAndTranslate) {
    // Matches are taken from left to right without overlap: in "aaa" the first "aa" becomes "b"
    // and one "a" remains. Inserted text is not searched again, so "XX" ends as "XXXX", and an
    // empty from changes nothing.
    const struct {
        const char *s, *from, *to, *result;
    } cases[] = {
        {"aXbXc", "X", "--", "a--b--c"}, {"abc", "z", "y", "abc"}, {"", "", "", ""},
        {"XX", "X", "XX", "XXXX"},       {"aaa", "aa", "b", "ba"}, {"abc", "abc", "", ""},
        {"abc", "", "Q", "abc"},
    };
    for (auto & c : cases) {
        string s(c.s);
        EXPECT_EQ(text(qel::replace(s, string(c.from), string(c.to))), c.result) << c.s << " " << c.from;
        EXPECT_EQ(text(s), c.s);
    }
    // a million occurrences: one pass, no recursion
    std::string many(1000000, 'X');
    string big(many.data(), many.size());
    string r = qel::replace(big, string("X"), string("ab"));
    ASSERT_EQ(qel::len(r), 2000000u);
    EXPECT_EQ(text(r(0, 4)), "abab");
    EXPECT_EQ(text(r(-2)), "ab");

    string abc("abc");
    EXPECT_EQ(text(qel::translate(abc, toupper)), "ABC");
    EXPECT_EQ(text(abc), "abc");
    std::string long_text(1000, 'q');
    EXPECT_EQ(text(qel::translate(string(long_text.c_str()), toupper)), std::string(1000, 'Q'));
}

} // namespace
