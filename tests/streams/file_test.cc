// File streams: construction, separators, open and close, write, read, ungetc and the tables.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include <vector>
#include "qel.hh"

using qel::ifstream;
using qel::ofstream;

namespace {

// The process id keeps concurrent runs of the tests apart, and the name keeps the files of one run
// apart.
std::string scratch(const char * name) {
    const char * dir = getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/qel-" + std::to_string(getpid()) + "-" + name;
}

// A file that cannot be opened gives the same empty text as an empty file. The callers compare
// with text that is not empty, so both cases fail there.
std::string slurp(const std::string & path) {
    std::string text;
    if (FILE * f = fopen(path.c_str(), "r")) {
        char buf[256];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        fclose(f);
    }
    return text;
}

TEST(FileStream, SeparatorTextsKeepFifteenCharacters) {
    ofstream os(tmpfile());
    // Twenty letters go in and the first fifteen, up to o, stay; the rest is dropped without an
    // error.
    qel::sepSet(os, "abcdefghijklmnopqrst");
    EXPECT_STREQ(qel::sepGet(os), "abcdefghijklmno");
    qel::sepSetTuple(os, "0123456789012345678");
    EXPECT_STREQ(qel::sepGetTuple(os), "012345678901234");
    // Compares addresses, not texts: the current separator must be the stream's own separator
    // storage and not a copy.
    EXPECT_EQ(qel::sepGetCur$(os), qel::sepGet(os));
}

TEST(FileStream, OpenReinitialises) {
    std::string path = scratch("reinit");
    ofstream os;
    // The separator and the automatic newline are both changed before open, so the checks after it
    // can tell a reset from settings left alone.
    qel::sepSet(os, "x");
    qel::nlOff(os);
    qel::open(os, path.c_str(), "w");
    EXPECT_FALSE(qel::fail(os));
    EXPECT_STREQ(qel::sepGet(os), " ");
    EXPECT_TRUE(qel::getANL$(os));
    // The output depends on both resets: the default separator gives the space between the
    // numbers, and the automatic newline ends the statement.
    os | 1 | 2;
    qel::close(os);
    EXPECT_TRUE(qel::fail(os));
    EXPECT_EQ(slurp(path), "1 2\n");
    unlink(path.c_str());
}

TEST(FileStream, OpenOnAnOpenStreamKeepsItsOutput) {
    std::string first = scratch("first"), second = scratch("second");
    {
        // The block ends the stream's life before the files are read. Until then "next" may still
        // sit in the FILE's buffer.
        ofstream os(first.c_str(), "w");
        os | "buffered" | qel::nonl;      // not flushed
        // Opening the second file must deliver what the first one still buffers. Merely replacing
        // the FILE pointer would lose "buffered".
        qel::open(os, second.c_str(), "w");
        os | "next";
    }
    EXPECT_EQ(slurp(first), "buffered");
    EXPECT_EQ(slurp(second), "next\n");
    unlink(first.c_str());
    unlink(second.c_str());
}

TEST(FileStream, StandardFilesStayOpen) {
    ofstream os(stdout);
    qel::close(os);
    EXPECT_EQ(os.file$, (void *)stdout);
    EXPECT_FALSE(qel::fail(os));
    // The global streams get the same treatment. Were stdout really closed here, the test
    // program's own later output would be lost.
    qel::close(qel::sout);
    qel::close(qel::serr);
    qel::close(qel::sin);
    EXPECT_FALSE(qel::fail(qel::sout));
    EXPECT_FALSE(qel::fail(qel::serr));
    EXPECT_FALSE(qel::fail(qel::sin));
}

TEST(FileStream, DefaultConstructedIsClosedAndSet) {
    ofstream os;
    EXPECT_EQ(os.file$, nullptr);
    EXPECT_TRUE(qel::fail(os));
    // With no file the result is EOF. Handing the null pointer to fflush would instead flush all
    // open output streams.
    EXPECT_EQ(qel::flush(os), EOF);
    qel::clearerr(os);
    EXPECT_STREQ(qel::sepGet(os), " ");
    EXPECT_STREQ(qel::sepGetTuple(os), ", ");
    EXPECT_FALSE(qel::getPrt$(os));
    ifstream is;
    EXPECT_TRUE(qel::fail(is));
    // A closed input stream reports the end of the file as well as failure.
    EXPECT_TRUE(qel::eof(is));
    qel::clearerr(is);
}

TEST(FileStream, WriteNothingSucceeds) {
    FILE * f = tmpfile();
    ofstream os(f);
    // A length of 0 raises nothing and returns the same stream. The position of 3 at the end shows
    // that only the second write produced bytes.
    EXPECT_EQ(&qel::write(os, "abc", 0), &os);
    EXPECT_EQ(&qel::write(os, "abc", 3), &os);
    qel::flush(os);
    EXPECT_EQ(ftell(f), 3);
}

TEST(FileStream, UngetcPushesByteValues) {
    FILE * f = tmpfile();
    fputs("xy", f);
    rewind(f);
    ifstream is(f);
    char c = 0;
    EXPECT_EQ(qel::fmt(is, "%c", &c), 1);
    EXPECT_EQ(c, 'x');
    // Where char is signed, (char)255 is -1, which equals EOF in glibc, and the C function ungetc
    // refuses EOF. The value has to go through unsigned char to arrive as the byte 255.
    qel::ungetc((char)255, is);
    EXPECT_EQ(fgetc(f), 255);
    EXPECT_EQ(qel::fmt(is, "%c", &c), 1);
    EXPECT_EQ(c, 'y');
    // Running into the end gives EOF and sets the end-of-file state, but it is not an error, so
    // fail stays false.
    EXPECT_EQ(qel::fmt(is, "%c", &c), EOF);
    EXPECT_TRUE(qel::eof(is));
    EXPECT_FALSE(qel::fail(is));
}

TEST(FileStream, ReadWholeElements) {
    FILE * f = tmpfile();
    fputs("abcdef", f);
    rewind(f);
    ifstream is(f);
    // The zeroed fourth byte ends the string, as read stores just the three bytes asked for.
    char buf[4] = {};
    EXPECT_EQ(&qel::read(is, buf, 3), &is);
    EXPECT_STREQ(buf, "abc");
}

// fmt writes the common formats itself: the text and the count must be libc's.
TEST(FileStream, FormattedWriteMatchesPrintf) {
    FILE * f = tmpfile();
    ofstream os(f);
    std::string expected;
    int total = 0;
    // Checks the count of each call at once and collects the text and the total, which are
    // compared with the whole file at the end.
    auto check = [&](int count, const char * text) {
        EXPECT_EQ(count, (int)strlen(text)) << text;
        expected += text;
        total += count;
    };
    char buf[64];
    // The volatile pointer hides the null from the compiler, which could otherwise diagnose it or
    // rewrite the call.
    const char * volatile none = nullptr;      // libc prints "(null)"
// The arguments are expanded twice, once for snprintf and once for fmt, so they must have no side
// effects. At least one is needed after the format, which is why the plain texts below call check
// directly.
#define SAME(format, ...) \
    snprintf(buf, sizeof buf, format, __VA_ARGS__); \
    check(qel::fmt(os, format, __VA_ARGS__), buf);
    // The ' flag asks for digit grouping, which adds nothing in the C locale a program starts in.
    // The values sit at the limits of their types or need narrowing: 40000 as a short is 40000 -
    // 65536 = -25536.
    SAME("%'d", -2147483647 - 1)
    SAME("%'u", 4294967295U)
    SAME("%'hhd", 200)          // narrowed to signed char: -56
    SAME("%'hhu", -1)
    SAME("%'hd", 40000)
    SAME("%'hu", -1)
    SAME("%'ld", -9223372036854775807L - 1)
    SAME("%'lu", 18446744073709551615UL)
    SAME("%'lld", 0LL)
    SAME("%'llu", 1234567890123ULL)
    SAME("%lu", 7UL)
    SAME("%.19lu", 42UL)
    SAME("%s", "text")
    SAME("%c", 'q')
    SAME("%s", (const char *)none)
    SAME("%5d|", 3)
    SAME("x=%d", 9)
#undef SAME
    check(qel::fmt(os, "plain"), "plain");
    check(qel::fmt(os, "%%"), "%");
    fflush(f);
    EXPECT_EQ(ftell(f), total);
    rewind(f);
    std::string text(total, '\0');
    EXPECT_EQ(fread(text.data(), 1, total, f), (size_t)total);
    EXPECT_EQ(text, expected);
}

// The stream's own writes keep the FILE's buffering rules: a line-buffered FILE writes each line.
TEST(FileStream, LineBufferingKept) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    FILE * f = fdopen(fds[1], "w");
    static char line[256];
    setvbuf(f, line, _IOLBF, sizeof line);
    ofstream os(f);
    char buf[16] = {};
    os | "ab" | qel::nonl;
    EXPECT_EQ(read(fds[0], buf, sizeof buf), -1);      // nothing yet
    os | 'c' | "d\ne" | qel::nonl;                   // a line and the start of the next
    EXPECT_EQ(read(fds[0], buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "abcd\n");
    std::string wide(300, 'w');                         // more than the buffer: written at once
    os | wide.c_str() | qel::nonl;
    std::string got(400, '\0');
    got.resize(std::max<ssize_t>(read(fds[0], got.data(), got.size()), 0));
    EXPECT_EQ(got, "e " + wide);
    close(fds[0]);
}

// An unbuffered FILE gets each item at once.
TEST(FileStream, UnbufferedWritesAtOnce) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    FILE * f = fdopen(fds[1], "w");
    setvbuf(f, nullptr, _IONBF, 0);
    ofstream os(f);
    char buf[16] = {};
    os | "ab" | qel::nonl;
    EXPECT_EQ(read(fds[0], buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "ab");
    close(fds[0]);
}

// Items larger than the buffer go past it; the FILE's position and later seeks stay right.
TEST(FileStream, LargeItemsKeepThePosition) {
    FILE * f = tmpfile();
    ofstream os(f);
    os | qel::nlOff | qel::sepOff;
    std::string big(100000, 'b');
    os | "head" | big.c_str() | "tail";
    EXPECT_EQ(ftell(f), 100008);
    fseek(f, 2, SEEK_SET);
    os | "XY";
    qel::flush(os);
    EXPECT_EQ(ftell(f), 4);
    rewind(f);
    std::string text(100010, '\0');
    text.resize(fread(text.data(), 1, text.size(), f));
    EXPECT_EQ(text, "heXY" + big + "tail");
}

// A stream's write function that follows a script, one step a call: a step takes at most so many
// of the bytes it is given, none failing with EINTR, EIO when negative; past the script it takes
// everything.
struct scripted_sink {
    std::vector<int> steps;
    size_t next = 0;
    std::string got;
    explicit scripted_sink(std::vector<int> s) : steps(std::move(s)) {}
    static ssize_t write(void * cookie, const char * data, size_t size) {
        auto * sink = static_cast<scripted_sink *>(cookie);
        int step = sink->next < sink->steps.size() ? sink->steps[sink->next++] : INT32_MAX;
        size_t take = std::min(size, (size_t)std::max(step, 0));
        sink->got.append(data, take);
        if (take == 0) errno = step < 0 ? EIO : EINTR;
        return (ssize_t)take;
    }
    // Unbuffered, so that libc hands every write to the function as it comes.
    FILE * open() {
        FILE * f = fopencookie(this, "w", {nullptr, write, nullptr, nullptr});
        setvbuf(f, nullptr, _IONBF, 0);
        return f;
    }
};

// A FILE that libc writes itself gets the bytes its write function has not taken again after each
// interruption, every byte once; only interruptions that took nothing count toward the limit, and
// the indicator they set is cleared again.
TEST(FileStream, InterruptedLibcWritesResume) {
    const std::vector<int> nine(9, 0);
    std::vector<int> partial_resets = nine;
    partial_resets.push_back(2);
    partial_resets.insert(partial_resets.end(), nine.begin(), nine.end());
    const std::vector<int> scripts[] = {{0, 0, 0}, {3, 0, 1, 0, 0, 4}, nine, partial_resets};
    for (const std::vector<int> & steps : scripts) {
        scripted_sink sink(steps);
        ofstream os(sink.open());
        os | "interrupted" | 42;
        qel::fmt(os, "%s|%05d", "formatted", 7);
        EXPECT_EQ(sink.got, "interrupted 42\nformatted|00007") << sink.steps.size() << " steps";
        EXPECT_EQ(sink.next, steps.size());
        EXPECT_FALSE(qel::fail(os));
        qel::close(os);
    }
}

// An error indicator the FILE had before an interrupted write stays set.
TEST(FileStream, InterruptedLibcWriteKeepsAnEarlierError) {
    scripted_sink sink({-1, 0, 0});
    FILE * f = sink.open();
    EXPECT_EQ(fputs("lost", f), EOF);
    ofstream os(f);
    os | "after" | qel::nonl;
    EXPECT_EQ(sink.got, "after");
    EXPECT_TRUE(qel::fail(os));
    qel::clearerr(os);
    qel::close(os);
}

TEST(StreamTables, BasicTableIsTheFullTablesFirstPart) {
    using qel::stream_tables;
    const qel::basic_ostream_data & basic = *stream_tables<ofstream>::basic_ostream_table;
    const qel::ostream_data & full = *stream_tables<ofstream>::ostream_table;
    // The basic table is an object of its own, so its contents are compared with the first part of
    // the full table byte by byte.
    EXPECT_NE((const void *)&basic, (const void *)&full);
    EXPECT_EQ(memcmp(&basic, &full.basic, sizeof basic), 0);
    // These sizes fix the number of pointer-sized slots: 23 basic ones and 6 more for output, 8
    // and 5 more for input. A slot added to or removed from a table must be matched here.
    static_assert(sizeof(qel::basic_ostream_data) == 23 * sizeof(void *));
    static_assert(sizeof(qel::ostream_data) == 29 * sizeof(void *));
    static_assert(sizeof(qel::basic_istream_data) == 8 * sizeof(void *));
    static_assert(sizeof(qel::istream_data) == 13 * sizeof(void *));
    const qel::basic_istream_data & ibasic = *stream_tables<ifstream>::basic_istream_table;
    EXPECT_EQ(memcmp(&ibasic, &stream_tables<ifstream>::istream_table->basic, sizeof ibasic), 0);
    // The slots reach the stream's own state.
    ofstream os(tmpfile());
    // The slots take the stream's address and must change the same state that the direct calls and
    // members show. The result is true although the setting is false afterwards.
    EXPECT_TRUE(basic.setANL$(&os, false));
    EXPECT_FALSE(qel::getANL$(os));
    EXPECT_TRUE(full.basic.sepOff(&os));
    EXPECT_FALSE(os.sepDefault$);
    EXPECT_EQ(full.write(&os, "ab", 2), (void *)&os);
}

} // namespace
