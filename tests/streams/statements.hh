// What output statements write, for the table-driven stream tests: a row is a name, statements on
// a fresh file stream and the exact text they write.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include "qel.hh"

namespace stream_test {

// Everything written to the file so far.
inline std::string contents(FILE * file) {
    fflush(file);
    rewind(file);
    std::string text;
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, n);
    return text;
}

// Runs the statements on a stream over a temporary file and returns what they wrote.
inline std::string written(void (*statements)(qel::ofstream &)) {
    FILE * file = tmpfile();
    if (file == nullptr) return "(no temporary file)";
    qel::ofstream os(file);     // closes the file when it goes
    statements(os);
    return contents(file);
}

// A stream over a growing memory buffer, for many statements in a row: take() is what was
// written since the last take().
struct memory_stream {
    char * data = nullptr;
    size_t size = 0, seen = 0;
    FILE * file = open_memstream(&data, &size);
    qel::ofstream os{file};
    ~memory_stream() {
        qel::_destructor(os);   // closes the FILE before the buffer goes
        free(data);
    }
    std::string take() {
        fflush(file);
        std::string text(data + seen, size - seen);
        seen = size;
        return text;
    }
};

struct Row {
    const char * name;
    void (*statements)(qel::ofstream &);
    std::string expected;
};

// The row's statements on a memory stream write exactly its text.
inline void expect_row(const Row & row) {
    memory_stream m;
    row.statements(m.os);
    EXPECT_EQ(m.take(), row.expected);
}

// A row's name as a test name: letters and digits, '_' for the rest.
template <class R> std::string row_name(const testing::TestParamInfo<R> & info) {
    std::string name = info.param.name;
    for (char & c : name)
        if (!isalnum((unsigned char)c)) c = '_';
    return name;
}

} // namespace stream_test
