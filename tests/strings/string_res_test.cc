// string_res: edits through share sets, lazy and eager copies, appending, repetition, the number
// texts and the queries.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "qel.hh"

namespace {
using qel::COPY_VALUE;
using qel::SHARE_EDITS;
using qel::string_res;
using qel::string_sharectx;
using qel::VbyteHeap;

std::string text(const string_res & s) { return std::string(s.Handle.s, s.Handle.lnth); }
void expect_sound(std::initializer_list<const string_res *> values) {
    // The message streams fault, which would be bad for a null pointer, but gtest evaluates that
    // part only when the comparison fails, and then fault is not null.
    for (const string_res * s : values) {
        const char * fault = qel::DEBUG_string_res_fault(*s);
        EXPECT_EQ(fault, nullptr) << fault << " in \"" << text(*s) << "\"";
    }
}

class StringRes : public ::testing::Test {
protected:
    // Must stay before heap: members are initialised in order of declaration, and heap is to be
    // the one in use after this context was entered.
    string_sharectx ctx{qel::NEW_SHARING};
    VbyteHeap * heap = qel::DEBUG_string_heap();
};

// s = abcdef with members u = bc, v = cd, w = ef, x = de.
struct Set {
    string_res s{"abcdef"};
    // The numbers are a start and a length. u is [1,3), v [2,4), w [4,6) and x [3,5), so v
    // overlaps u and x by one character each and only touches w.
    string_res u{s, SHARE_EDITS, 1, 2}, v{s, SHARE_EDITS, 2, 2}, w{s, SHARE_EDITS, 4, 2}, x{s, SHARE_EDITS, 3, 2};
    // The same range as s but a separate member, so it shows what happens to a member that spans
    // an edit of another one.
    string_res whole{s, SHARE_EDITS};
    std::vector<std::string> texts() const { return {text(s), text(u), text(v), text(w), text(x), text(whole)}; }
};

TEST_F(StringRes, EditsMoveCutAndStretchMembers) {
    using T = std::vector<std::string>;
    for (bool shared : {true, false}) {
        string_sharectx mode(shared ? qel::NEW_SHARING : qel::NO_SHARING);
        {
            Set a;
            // Replaces [2,4) with three characters. u loses its "c" and x its "d", w starts where
            // the edit ends and only shifts by one, and s and whole cover the range and grow to
            // seven.
            a.v = "ZZZ";
            EXPECT_EQ(a.texts(), (T{"abZZZef", "b", "ZZZ", "ef", "e", "abZZZef"})) << shared;
            expect_sound({&a.s, &a.u, &a.v, &a.w, &a.x});
        }
        {
            Set b;
            // Replaces [0,6), the range of all members, with two characters. whole covers it
            // exactly and so follows the new text, while the shorter members end up empty.
            b.s = "XY";
            EXPECT_EQ(b.texts(), (T{"XY", "", "", "", "", "XY"})) << shared;
            // Empty members still have a position. u and x ended before the old end and sit at the
            // start of "XY"; w reached the old end and sits behind it, at 2.
            EXPECT_EQ(b.u.Handle.s, b.s.Handle.s);
            EXPECT_EQ(b.x.Handle.s, b.s.Handle.s);
            EXPECT_EQ(b.w.Handle.s, b.s.Handle.s + 2);
            expect_sound({&b.s, &b.u, &b.v, &b.w, &b.x});
        }
    }
}

TEST_F(StringRes, LazyCopiesShareBytesUntilAnEdit) {
    string_res s("hello");
    // An unchanged EndVbyte is the proof used here that an operation took no new bytes from the
    // heap.
    char * end = heap->EndVbyte;
    string_res c(s, COPY_VALUE);
    EXPECT_EQ(c.Handle.s, s.Handle.s);
    EXPECT_EQ(heap->EndVbyte, end);
    // c has the same bytes but is in another share set, so the edit of s must give s other bytes
    // and leave these alone.
    s = "world";
    EXPECT_EQ(text(c), "hello");
    EXPECT_EQ(text(s), "world");

    // assigning a same-heap value to a value alone copies nothing; a C string is new text
    string_res t("hello"), lazy(t, COPY_VALUE), target("xx");
    // Read again after the three values were made, since each new text moves it.
    end = heap->EndVbyte;
    target = lazy;
    EXPECT_EQ(target.Handle.s, lazy.Handle.s);
    EXPECT_EQ(heap->EndVbyte, end);
    // An equal text is not recognised as such: the five bytes are placed at the old end of the
    // heap.
    target = "hello";
    EXPECT_EQ(target.Handle.s, end);
    EXPECT_EQ(heap->EndVbyte, end + 5);
    expect_sound({&s, &c, &t, &lazy, &target});
}

TEST_F(StringRes, EmptyValueWithAMember) {
    string_res s;
    string_res m(s, SHARE_EDITS);
    // m is at [0,0), right where the empty s is edited, so it counts as starting at the end of the
    // range and moves behind the three new characters.
    s = "abc";
    EXPECT_EQ(text(m), "");
    EXPECT_EQ(m.Handle.s, s.Handle.s + 3);
    expect_sound({&s, &m});
}

TEST_F(StringRes, NoSharingCopiesAtOnce) {
    // Made before the context changes, so its text lies in the fixture's heap and the copy c2 has
    // to cross from one heap to another.
    string_res shared("shared text");
    string_sharectx none(qel::NO_SHARING);
    string_res d;
    EXPECT_TRUE(d.shareSet_owns_ulink);
    // An empty value is expected to have a buffer of 10 bytes, while the 25 characters below get
    // exactly 25.
    EXPECT_EQ(d.Handle.ulink->CurrSize, 10);
    string_res e("0123456789012345678901234");
    EXPECT_EQ(e.Handle.ulink->CurrSize, 25);
    string_res c(e, COPY_VALUE), c2(shared, COPY_VALUE);
    EXPECT_NE(c.Handle.ulink, e.Handle.ulink);
    EXPECT_NE(c2.Handle.ulink, shared.Handle.ulink);
    EXPECT_EQ(text(c), text(e));
    EXPECT_EQ(text(c2), "shared text");
    expect_sound({&d, &e, &c, &c2});
}

TEST_F(StringRes, PrivateHeapEditsInPlace) {
    string_sharectx none(qel::NO_SHARING);
    string_res s("abcdefghij");
    // Kept to show that the first edit, three characters for three, leaves the buffer where it is.
    char * buffer = s.Handle.ulink->StartVbyte;
    {
        string_res sub(s, SHARE_EDITS, 2, 3);
        sub = "xyz";
        EXPECT_EQ(text(s), "abxyzfghij");
        EXPECT_EQ(s.Handle.ulink->StartVbyte, buffer);
        // Ten characters become eleven, and the buffer is expected to hold 20 bytes afterwards.
        sub = "xyzw";
        EXPECT_EQ(text(s), "abxyzwfghij");
        EXPECT_EQ(s.Handle.ulink->CurrSize, 20);
        expect_sound({&s, &sub});
    }
}

// An edit in a private heap can reorder its members (one emptied at the edit's start, one moved
// behind the new text): the ring is put in order again, so that a collection keeps every text.
TEST_F(StringRes, PrivateHeapEditsKeepTheRingInOrder) {
    string_sharectx none(qel::NO_SHARING);
    string_res s("abcdefgh");
    // The ranges are m [1,5), p6 [2,6) and p5 [3,4), so p6 starts before p5.
    string_res m(s, SHARE_EDITS, 1, 4), p6(s, SHARE_EDITS, 2, 4), p5(s, SHARE_EDITS, 3, 1);
    // p5 lay inside m and is emptied at 1; p6 keeps its "f", now at 6 behind the five new
    // characters. Their order is thus reversed.
    m = "XYZWV";
    expect_sound({&s, &m, &p5, &p6});
    // The texts are compared after a collection, which is where a ring left in the old order would
    // show.
    qel::DEBUG_string_collect(s.Handle.ulink, 0);
    EXPECT_EQ(text(s), "aXYZWVfgh");
    EXPECT_EQ(text(p6), "f");
    EXPECT_EQ(text(p5), "");
    expect_sound({&s, &m, &p5, &p6});
}

// Assigning a value one of its own views: the bytes are copied, as a view is itself moved by the
// edit.
TEST_F(StringRes, AssignFromAMemberOfTheSet) {
    for (bool shared : {true, false}) {
        string_sharectx mode(shared ? qel::NEW_SHARING : qel::NO_SHARING);
        string_res s("abcdef");
        string_res other(s, SHARE_EDITS, 1, 2);
        string_res tail(s, SHARE_EDITS, 2, 4);
        // Replaces [0,6) with "cdef". other ended inside and is empty at 0; tail, the source,
        // reached the end and is empty at 4. Its four bytes must therefore be taken before the
        // members move.
        s = tail;
        EXPECT_EQ(text(s), "cdef") << shared;
        EXPECT_EQ(text(other), "");
        EXPECT_EQ(text(tail), "");
        expect_sound({&s, &other, &tail});
        // The source is the value being lengthened, here with two empty members in its set.
        s += s;
        EXPECT_EQ(text(s), "cdefcdef");
        expect_sound({&s, &other, &tail});
    }
}

// The members of a set with a gap between them (the value that spanned it is gone): the edit's
// allocation compacts, which closes the gap, and the new span is built from the positions after it.
TEST_F(StringRes, EditThatCompactsASetWithAGap) {
    // On the heap, so that it can be destroyed while u and w live on. Afterwards no value covers
    // "bcde".
    auto * s = new string_res("abcdef");
    string_res u(*s, SHARE_EDITS, 0, 1), w(*s, SHARE_EDITS, 5, 1);
    delete s;
    // Leaves three bytes before a collection is due. Dropping the filler does not give its bytes
    // back by itself, so the edit of u is what runs out of room.
    std::string fill(qel::DEBUG_string_bytes_avail_until_gc(heap) - 3, '.');
    { string_res filler(fill.data(), fill.size()); }
    u = "XY";
    EXPECT_EQ(qel::DEBUG_string_num_compactions(heap), 1u);
    EXPECT_EQ(text(u), "XY");
    EXPECT_EQ(text(w), "f");
    expect_sound({&u, &w});
}

// Unrelated texts made between the steps of a sequence, so that no value ends at the heap's end.
std::vector<string_res *> noise;
// The values are kept in noise and not dropped at once, so they go on occupying the heap between
// the steps; the loop over the cases deletes them.
void step(bool on) {
    if (on) noise.push_back(new string_res("unrelated"));
}

// Appending to a value with other members in its set changes that value alone, wherever its
// text lies: the same sequence gives the same texts with or without unrelated texts made between
// its steps.
TEST_F(StringRes, AppendToAValueWithMembersIgnoresHeapPosition) {
    struct Case {
        const char * name;
        std::vector<std::string> (*run)(bool noise);
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"view inside",
         [](bool on) -> std::vector<std::string> {
             string_res s("abc");
             step(on);
             string_res v(s, SHARE_EDITS, 1, 1);
             step(on);
             s += "x";
             step(on);
             v = "Q";
             return {text(s), text(v)};
         },
         {"abcx", "Q"}},
        {"empty view at the end",
         [](bool on) -> std::vector<std::string> {
             string_res s("abc");
             string_res e(s, SHARE_EDITS, 3, 0);
             step(on);
             s += "x";
             step(on);
             e = "E";
             return {text(s), text(e)};
         },
         {"abcx", "E"}},
        {"view containing it",
         [](bool on) -> std::vector<std::string> {
             string_res t("abcdef");
             string_res s(t, SHARE_EDITS, 1, 2);
             step(on);
             s += "x";
             step(on);
             return {text(t), text(s)};
         },
         {"abcdef", "bcx"}},
        {"whole view",
         [](bool on) -> std::vector<std::string> {
             string_res s("abc");
             string_res all(s, SHARE_EDITS);
             step(on);
             s += "x";
             step(on);
             all = "Z";
             return {text(s), text(all)};
         },
         {"abcx", "Z"}},
        {"empty value",
         [](bool on) -> std::vector<std::string> {
             string_res s;
             string_res m(s, SHARE_EDITS);
             step(on);
             s += "ab";
             step(on);
             return {text(s), text(m)};
         },
         {"ab", ""}},
    };
    for (bool shared : {true, false}) {
        string_sharectx mode(shared ? qel::NEW_SHARING : qel::NO_SHARING);
        for (const Case & c : cases) {
            for (bool on : {false, true}) EXPECT_EQ(c.run(on), c.expect) << c.name << (on ? " with" : " without") << " noise";
            for (string_res * n : noise) delete n;
            noise.clear();
        }
    }
}

// The appended value goes to the heap's end; the other members keep their places.  Once it lies
// behind all of them it grows in place.
TEST_F(StringRes, AppendToAMemberMovesItAlone) {
    string_res s("abc");
    string_res v(s, SHARE_EDITS, 1, 1), e(s, SHARE_EDITS, 3, 0);
    char *vs = v.Handle.s, *es = e.Handle.s;
    s += "x";
    EXPECT_EQ(s.Handle.s + 4, heap->EndVbyte);
    EXPECT_EQ(v.Handle.s, vs);
    EXPECT_EQ(e.Handle.s, es);
    char * at = s.Handle.s;
    s += "yz";
    EXPECT_EQ(s.Handle.s, at);
    EXPECT_EQ(text(s), "abcxyz");
    EXPECT_EQ(text(v), "b");
    expect_sound({&s, &v, &e});
}

TEST_F(StringRes, AppendToAValueAlone) {
    string_res s("abc");
    char * at = s.Handle.s;
    s += "de";                                // ends at the heap's end: stays
    EXPECT_EQ(s.Handle.s, at);
    string_res other("zz");
    s += "f";                                 // does not: moves to the end
    EXPECT_NE(s.Handle.s, at);
    // Six characters that finish at EndVbyte: the whole text was moved, not just the added "f".
    EXPECT_EQ(s.Handle.s + 6, heap->EndVbyte);
    EXPECT_EQ(text(s), "abcdef");

    string_res t("ghij");
    // Two copies, not members of t's set, over neighbouring bytes of one text: head ends where
    // rest begins.
    string_res head(t, COPY_VALUE, 0, 2), rest(t, COPY_VALUE, 2, 2);
    char * end = heap->EndVbyte;
    // Here the appended bytes are the ones that follow, so a longer length is enough, even though
    // head does not end at the heap's end.
    head += rest;                             // the bytes already follow: nothing is copied
    EXPECT_EQ(heap->EndVbyte, end);
    EXPECT_EQ(text(head), "ghij");
    expect_sound({&s, &other, &t, &head, &rest});
}

TEST_F(StringRes, RepetitionAndCharacterAssignment) {
    const struct {
        const char * from;
        unsigned long factor;
        const char * to;
    } cases[] = {{"ab", 3, "ababab"}, {"ab", 0, ""}, {"", 5, ""}, {"x", 1, "x"}};
    // Factor 0 empties the value, and an empty value stays empty under a factor of 5.
    for (bool shared : {true, false}) {
        string_sharectx mode(shared ? qel::NEW_SHARING : qel::NO_SHARING);
        for (auto & c : cases) {
            string_res s(c.from);
            s *= c.factor;
            EXPECT_EQ(text(s), c.to) << c.from << " * " << c.factor;
        }
        string_res s("abcd");
        string_res view(s, SHARE_EDITS, 1, 2);
        // The index counts from the view's start: 1 in a view that starts at 1 is position 2 of s,
        // so "c" is replaced.
        qel::assignAt(view, 1, 'X');
        EXPECT_EQ(text(s), "abXd");
        EXPECT_EQ(s[2], 'X');
        expect_sound({&s, &view});
    }
}

TEST_F(StringRes, NumberTexts) {
    _Complex double z1 = 1.0 + 2.0i, z2 = 1.0 - 2.0i;
    _Complex long double z3 = 3.0L + 0.25il;
    // The largest 64-bit value checks that an unsigned long is not printed as -1. In a complex
    // text the plus is written whatever the sign of the imaginary part, which gives "1+-2i".
    const struct {
        string_res value;
        const char * text;
    } cases[] = {
        {string_res(-42L), "-42"},
        {string_res(18446744073709551615UL), "18446744073709551615"},
        {string_res(0.1), "0.1"},
        {string_res(0.5L), "0.5"},
        {string_res(z1), "1+2i"},
        {string_res(z2), "1+-2i"},
        {string_res(z3), "3+0.25i"},
    };
    for (auto & c : cases) EXPECT_EQ(text(c.value), c.text);
    string_res s("old");
    s = 'c';
    EXPECT_EQ(text(s), "c");
    // A long is assigned as its decimal digits, unlike the char above, which is taken as a
    // character.
    qel::_operator_assign(s, 7L);
    EXPECT_EQ(text(s), "7");
}

TEST_F(StringRes, Queries) {
    string_res hello("hello world"), empty, aaab("aaab");
    // "Not found" is reported as the length, 11 here, and a start beyond the end gives the same
    // answer. The "o" is at 4 and 7, so a search from 5 finds 7.
    EXPECT_EQ(qel::findFrom(hello, 20, "o"), 11);
    EXPECT_EQ(qel::findFrom(hello, 5, "o"), 7);
    EXPECT_EQ(qel::findFrom(hello, 5, 'o'), 7);
    EXPECT_EQ(qel::findFrom(hello, 11, 'o'), 11);
    EXPECT_EQ(qel::find(hello, "world"), 6);
    EXPECT_EQ(qel::find(hello, "worlds"), 11);
    EXPECT_EQ(qel::find(hello, ""), 0);
    EXPECT_EQ(qel::find(hello, aaab), 11);
    EXPECT_TRUE(qel::includes(hello, ""));
    // An empty value does not include the empty text, although it does end with it, as checked
    // below.
    EXPECT_FALSE(qel::includes(empty, ""));
    EXPECT_TRUE(qel::includes(hello, "lo w"));
    EXPECT_TRUE(qel::startsWith(hello, "hell"));
    EXPECT_FALSE(qel::startsWith(aaab, "aaabb"));
    EXPECT_TRUE(qel::endsWith(hello, "world"));
    EXPECT_TRUE(qel::endsWith(empty, ""));
    // The length 2 takes in the literal's closing NUL, so the last two characters "ab" are
    // compared with "b" and a NUL.
    EXPECT_FALSE(qel::endsWith(aaab, "b", 2));

    // A text that is a prefix of the other one counts as smaller.
    EXPECT_EQ(qel::strcmp$("ab", 2, "abc", 3), -1);
    EXPECT_GT(qel::strcmp$("abd", 3, "abc", 3), 0);
    EXPECT_EQ(qel::strcmp$("abc", 3, "abc", 3), 0);

    qel::charclass_res blank(" "), a("a"), none("xyz");
    // exclude gives the length of the leading run outside the class, include that of the run
    // inside it: the space is at 5, and "aaab" starts with three "a". A run that meets no stop
    // gives the full length.
    EXPECT_EQ(qel::exclude(hello, blank), 5);
    EXPECT_EQ(qel::include(aaab, a), 3);
    EXPECT_EQ(qel::exclude(aaab, none), 4);
    EXPECT_EQ(qel::include(hello, none), 0);
    EXPECT_EQ(qel::include(aaab, qel::charclass_res(aaab)), 4);
    EXPECT_TRUE(qel::test(a, 'a'));
    EXPECT_FALSE(qel::test(a, 'b'));
}

TEST(StringResDeath, Checks) {
    // The second argument is a regular expression matched against what the dying child process
    // prints, here the failed condition.
    EXPECT_DEATH(string_sharectx(static_cast<qel::StringSharectx_Mode>(2)), "mode == NO_SHARING");
    string_res s("abc");
    // Start 2 and length 2 end at 4, beyond the three characters of s.
    EXPECT_DEATH(string_res(s, SHARE_EDITS, 2, 2), "start <= end && end <= s2.Handle.lnth");
}

} // namespace
