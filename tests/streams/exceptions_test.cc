// The I/O exception types and the file-stream operations that raise them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include "qel.hh"

using qel::ifstream;
using qel::ofstream;

namespace {

// The directory is meant not to exist, so opening fails in any mode. A missing file in an existing
// directory would not do, since mode "w" would create it.
const char missing[] = "/nonexistent-dir/qel-missing-file";

TEST(IoExceptions, NamesAndTypeIds) {
    struct Row {
        // Each row ties the type id, the table and the message of one exception to its name. The
        // msg member is a lambda without captures, so it converts to a plain function pointer.
        const __qelvir_type_info * id;
        const void * table;
        const char * (*msg)();
        const char * name;
    };
// One name yields all four members by pasting and stringizing: ROW(end_of_file) uses
// __qeltid_end_of_file, end_of_file_vt and "end_of_file". The expansion ends in a comma, so the
// uses below are written without one.
#define ROW(name) {&qel::__qeltid_##name, &qel::name##_vt, [] { qel::name e; return qel::name##_vt.msg(&e); }, #name},
    const Row rows[] = {ROW(end_of_file) ROW(missing_data) ROW(cstring_length) ROW(data_range) ROW(open_failure)
                            ROW(close_failure) ROW(write_failure) ROW(read_failure)};
#undef ROW
    // RTLD_NOLOAD gives a handle only when the library is already in the process, so the lookups
    // reach the copy in use. The assertion must come before dlsym, because a null handle is
    // RTLD_DEFAULT on Linux and would search the whole program instead.
    void * library = dlopen("libqel.so.1", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    for (const Row & r : rows) {
        // The library itself exports each type id and table, whatever it raises yet.
        EXPECT_NE(dlsym(library, ("__qeltid_" + std::string(r.name)).c_str()), nullptr) << r.name;
        EXPECT_NE(dlsym(library, (std::string(r.name) + "_vt").c_str()), nullptr) << r.name;
        EXPECT_STREQ(r.msg(), r.name);
        EXPECT_EQ(r.id->parent, &__qeltid_exception_t) << r.name;
        // The first word of a table is the pointer to its type id, so the table is read here as an
        // array of such pointers.
        EXPECT_EQ(*(const __qelvir_type_info * const *)r.table, r.id) << r.name;
    }
    // The table records the size of the exception object: one pointer for end_of_file, three for
    // open_failure, which also carries a stream and a tag.
    EXPECT_EQ(qel::end_of_file_vt.size, sizeof(void *));
    EXPECT_EQ(qel::open_failure_vt.size, sizeof(qel::open_failure));
    EXPECT_EQ(sizeof(qel::open_failure), 3 * sizeof(void *));
}

TEST(IoExceptions, OpenFailureResumed) {
    ofstream os(tmpfile());
    // Both separators are moved off their defaults first, so that the checks at the end show that
    // even a failed open resets them to " " and ", ".
    qel::sepSet(os, "x");
    qel::sepSetTuple(os, "y");
    int tag = -1;
    bool named = false, resumed = false;
    qel::try_([&] {
        // A resumption handler returns to the point of the raise, so open itself returns and the
        // next statement runs. The stream is then left without a usable file, which fail reports.
        qel::open(os, missing, "w");
        resumed = true;
    }, qel::catchResume<qel::open_failure>([&](qel::open_failure & e) {
        // The tag tells which stream pointer is meaningful: 1 goes with ostream here, 0 with
        // istream in the tests below.
        tag = e.tag;
        named = e.ostream == &os;
    }));
    EXPECT_TRUE(resumed);
    EXPECT_EQ(tag, 1);
    EXPECT_TRUE(named);
    EXPECT_TRUE(qel::fail(os));
    EXPECT_STREQ(qel::sepGet(os), " ");
    EXPECT_STREQ(qel::sepGetTuple(os), ", ");
}

TEST(IoExceptions, OpenFailureCaught) {
    ifstream is;
    int tag = -1;
    bool named = false, reached = false;
    qel::try_([&] {
        ifstream other(missing, "r");           // unhandled as a resumption: raised again, caught here
        reached = true;
    }, qel::catch_<qel::open_failure>([&](qel::open_failure & e) { tag = e.tag; }));
    // The stream in the first block never finishes construction and cannot be named outside it, so
    // the identity of the raising stream is checked with a second open on a stream that outlives
    // the block.
    qel::try_([&] { qel::open(is, missing); },
              qel::catch_<qel::open_failure>([&](qel::open_failure & e) { named = e.istream == &is; }));
    EXPECT_FALSE(reached);
    EXPECT_EQ(tag, 0);
    EXPECT_TRUE(named);
    EXPECT_TRUE(qel::fail(is));
}

TEST(IoExceptions, CloseFailureForgetsTheFile) {
    FILE * f = tmpfile();
    ofstream os(f);
    // Closing the descriptor underneath leaves the FILE with text it can no longer deliver, so
    // fclose fails when it flushes. Without pending text there would be no write to fail.
    os | "pending" | qel::nonl;                 // buffered: fclose must write it
    ::close(fileno(f));                         // and cannot
    int caught = 0;
    qel::try_([&] { qel::close(os); }, qel::catch_<qel::close_failure>([&](qel::close_failure & e) {
        // Adds 1 only if both the tag and the stream are right, so a final count of 1 checks the
        // number of raises and their contents together.
        caught += e.tag == 1 && e.ostream == &os;
    }));
    EXPECT_EQ(caught, 1);
    // After fclose the FILE may not be used again, even when fclose failed. The stream therefore
    // has to drop the pointer although it raises, and the second close below relies on this.
    EXPECT_EQ(os.file$, nullptr);
    qel::close(os);                             // nothing left to close
    EXPECT_TRUE(qel::fail(os));
}

TEST(IoExceptions, WriteFailures) {
    int caught = 0;
    ofstream closed;
    qel::try_([&] { qel::write(closed, "x", 1); },
              qel::catch_<qel::write_failure>([&](qel::write_failure & e) { caught += e.ostream == &closed; }));
    // On Linux, writes to /dev/full fail for lack of space.
    FILE * full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Without buffering the failure shows in the write itself. A buffered FILE would accept the
    // three bytes and fail only at a later flush. The call has to come before any output on the
    // FILE.
    setvbuf(full, nullptr, _IONBF, 0);
    ofstream os(full);
    qel::try_([&] { qel::write(os, "abc", 3); },
              qel::catch_<qel::write_failure>([&](qel::write_failure & e) { caught += e.ostream == &os; }));
    EXPECT_EQ(caught, 2);
}

TEST(IoExceptions, ReadFailures) {
    FILE * f = tmpfile();
    fputs("ab", f);
    rewind(f);
    ifstream is(f);
    char buf[8];
    int caught = 0;
    // Reading nothing is a failure, unlike writing nothing, which succeeds.
    qel::try_([&] { qel::read(is, buf, 0); },
              qel::catch_<qel::read_failure>([&](qel::read_failure & e) { caught += e.tag == 0 && e.istream == &is; }));
    // A short read raises as well: three bytes are wanted and the file has two.
    qel::try_([&] { qel::read(is, buf, 3); },
              qel::catch_<qel::read_failure>([&](qel::read_failure &) { caught += 1; }));
    EXPECT_EQ(caught, 2);
}

TEST(IoExceptions, DataRangeResumed) {
    FILE * f = tmpfile();
    // The first number has 23 digits and does not fit a long. The second shows that reading goes
    // on behind it once the handler has resumed.
    fputs("99999999999999999999999 7", f);
    rewind(f);
    ifstream is(f);
    long big = 0, small = 0;
    int raised = 0, count = -1;
    qel::try_([&] { count = qel::fmt(is, "%ld %ld", &big, &small); },
              qel::catchResume<qel::data_range>([&](qel::data_range &) { raised += 1; }));
    EXPECT_EQ(raised, 1);
    // The item out of range still counts as converted, so the result is 2 and not 1.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(small, 7);
}

// %i reads by the C23 rules: a 0b or 0B prefix gives a binary number.
TEST(Input, IntegerConversionRules) {
    // A row gives the result of fmt, the target's value afterwards (-1 if nothing was stored), the
    // text left unread, and whether data_range is raised.
    struct Row {
        const char * format;
        const char * input;
        int count;
        long long value;
        const char * rest;
        bool range;
    };
    // Some rows worked out: "%3i" on "0b101" takes "0b1", giving 1 and leaving "01". "%1i" on "-5"
    // spends its width on the sign, so nothing is converted, yet the sign is consumed. 0b100000001
    // is 257, whose low eight bits give 1 in a signed char, without a raise. A value beyond long
    // long is stored as LLONG_MAX and does raise.
    const Row rows[] = {
        {"%i", "0b101", 1, 5, "", false},
        {"%i", "  -0B11 x", 1, -3, " x", false},
        {"%i", "+0b1", 1, 1, "", false},
        {"%i", "0b2", 1, 0, "2", false},            // the prefix without a digit reads the 0
        {"%i", "0x1f", 1, 31, "", false},
        {"%i", "0xg", 1, 0, "g", false},
        {"%i", "017", 1, 15, "", false},
        {"%i", "42;", 1, 42, ";", false},
        {"%i", "-x", 0, -1, "x", false},
        {"%i", "", EOF, -1, "", false},
        {"%3i", "0b101", 1, 1, "01", false},        // the prefix counts towards the width
        {"%1i", "-5", 0, -1, "5", false},
        {"%hhi", "0b100000001", 1, 1, "", false},   // stored into a signed char
        {"%lli", "-0b1000000000000000000000000000000000000000000000000000000000000000", 1, LLONG_MIN, "", false},
        {"%lli", "0b10000000000000000000000000000000000000000000000000000000000000000", 1, LLONG_MAX, "", true},
        {"%lli", "99999999999999999999", 1, LLONG_MAX, "", true},
        {"%*i", "0b11 5", 0, -1, " 5", false},
        {"%d", "0b11", 1, 0, "b11", false},         // other conversions keep their rules
    };
    for (const Row & r : rows) {
        FILE * f = tmpfile();
        fputs(r.input, f);
        rewind(f);
        ifstream is(f);
        long long value = -1;
        signed char small = -1;
        int plain = -1;
        // The target's type must match the length modifier, since the conversion stores that many
        // bytes through an untyped pointer: long long for ll, signed char for hh, int otherwise.
        void * target = strstr(r.format, "ll") ? (void *)&value : strstr(r.format, "hh") ? (void *)&small : (void *)&plain;
        // The start value -2 is none of the expected results, so a call that never returned cannot
        // pass for a count of 0 or EOF.
        int count = -2, ranges = 0;
        qel::try_([&] { count = qel::fmt(is, r.format, target); },
                  qel::catchResume<qel::data_range>([&](qel::data_range &) { ranges += 1; }));
        long long got = target == &value ? value : target == &small ? small : plain;
        char rest[80] = {};
        // Reads from the FILE itself, not through the stream, so it sees exactly what fmt left
        // there, including a character pushed back. One byte of the buffer is kept for the
        // terminator.
        size_t n = fread(rest, 1, sizeof rest - 1, f);
        rest[n] = '\0';
        EXPECT_EQ(count, r.count) << r.format << " on " << r.input;
        EXPECT_EQ(got, r.value) << r.format << " on " << r.input;
        EXPECT_STREQ(rest, r.rest) << r.format << " on " << r.input;
        EXPECT_EQ(ranges, r.range ? 1 : 0) << r.format << " on " << r.input;
    }
}

} // namespace
