// The I/O exception types and the file-stream operations that raise them.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include "qel.hh"

using qel::ifstream;
using qel::ofstream;

namespace {

const char missing[] = "/nonexistent-dir/qel-missing-file";

TEST(IoExceptions, NamesAndTypeIds) {
    struct Row {
        const __qelvir_type_info * id;
        const void * table;
        const char * (*msg)();
        const char * name;
    };
#define ROW(name) {&qel::__qeltid_##name, &qel::name##_vt, [] { qel::name e; return qel::name##_vt.msg(&e); }, #name},
    const Row rows[] = {ROW(end_of_file) ROW(missing_data) ROW(cstring_length) ROW(data_range) ROW(open_failure)
                            ROW(close_failure) ROW(write_failure) ROW(read_failure)};
#undef ROW
    for (const Row & r : rows) {
        EXPECT_STREQ(r.msg(), r.name);
        EXPECT_EQ(r.id->parent, &__qeltid_exception_t) << r.name;
        EXPECT_EQ(*(const __qelvir_type_info * const *)r.table, r.id) << r.name;
    }
    EXPECT_EQ(qel::end_of_file_vt.size, sizeof(void *));
    EXPECT_EQ(qel::open_failure_vt.size, sizeof(qel::open_failure));
    EXPECT_EQ(sizeof(qel::open_failure), 3 * sizeof(void *));
}

TEST(IoExceptions, OpenFailureResumed) {
    ofstream os(tmpfile());
    qel::sepSet(os, "x");
    qel::sepSetTuple(os, "y");
    int tag = -1;
    bool named = false, resumed = false;
    qel::try_([&] {
        qel::open(os, missing, "w");
        resumed = true;
    }, qel::catchResume<qel::open_failure>([&](qel::open_failure & e) {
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
    os | "pending" | qel::nonl;                 // buffered: fclose must write it
    ::close(fileno(f));                         // and cannot
    int caught = 0;
    qel::try_([&] { qel::close(os); }, qel::catch_<qel::close_failure>([&](qel::close_failure & e) {
        caught += e.tag == 1 && e.ostream == &os;
    }));
    EXPECT_EQ(caught, 1);
    EXPECT_EQ(os.file$, nullptr);
    qel::close(os);                             // nothing left to close
    EXPECT_TRUE(qel::fail(os));
}

TEST(IoExceptions, WriteFailures) {
    int caught = 0;
    ofstream closed;
    qel::try_([&] { qel::write(closed, "x", 1); },
              qel::catch_<qel::write_failure>([&](qel::write_failure & e) { caught += e.ostream == &closed; }));
    FILE * full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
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
    qel::try_([&] { qel::read(is, buf, 0); },
              qel::catch_<qel::read_failure>([&](qel::read_failure & e) { caught += e.tag == 0 && e.istream == &is; }));
    qel::try_([&] { qel::read(is, buf, 3); },
              qel::catch_<qel::read_failure>([&](qel::read_failure &) { caught += 1; }));
    EXPECT_EQ(caught, 2);
}

TEST(IoExceptions, DataRangeResumed) {
    FILE * f = tmpfile();
    fputs("99999999999999999999999 7", f);
    rewind(f);
    ifstream is(f);
    long big = 0, small = 0;
    int raised = 0, count = -1;
    qel::try_([&] { count = qel::fmt(is, "%ld %ld", &big, &small); },
              qel::catchResume<qel::data_range>([&](qel::data_range &) { raised += 1; }));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(small, 7);
}

} // namespace
