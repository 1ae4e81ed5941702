// What the input tests share: a file stream over a text (in memory or in a real file), and a read
// run under resuming handlers or under catch clauses for the input exceptions.
#pragma once
#include <stdio.h>
#include <functional>
#include <optional>
#include <string>
#include <gtest/gtest.h>
#include "qel.hh"

namespace {

enum class backing { memory, file };

// An ifstream over the text; the memory stream reads a copy that lives as long as it does.
class input {
    std::string text_;

public:
    std::optional<qel::ifstream> is;
    input(const std::string & text, backing b) : text_(text) {
        FILE * f;
        if (b == backing::memory) {
            f = text_.empty() ? fopen("/dev/null", "r") : fmemopen(text_.data(), text_.size(), "r");
        } else {
            f = tmpfile();
            fwrite(text_.data(), 1, text_.size(), f);
            rewind(f);
        }
        is.emplace(f);
    }
    // What the stream still holds.
    std::string rest() {
        std::string s;
        for (int c; (c = getc(static_cast<FILE *>(is->file$))) != EOF;) s += (char)c;
        return s;
    }
};

// Runs the read under resuming handlers for the input exceptions, recording each raise; returns
// whether the read ran to its end.
bool resuming(std::string & raised, const std::function<void()> & read) {
    bool finished = false;
    auto note = [&](const char * name) { raised += raised.empty() ? name : std::string(" ") + name; };
    qel::try_([&] { read(); finished = true; },
              qel::catchResume<qel::end_of_file>([&](qel::end_of_file &) { note("end_of_file"); }),
              qel::catchResume<qel::missing_data>([&](qel::missing_data &) { note("missing_data"); }),
              qel::catchResume<qel::data_range>([&](qel::data_range &) { note("data_range"); }),
              qel::catchResume<qel::cstring_length>([&](qel::cstring_length &) { note("cstring_length"); }));
    return finished;
}

bool catching(std::string & raised, const std::function<void()> & read) {
    bool finished = false;
    qel::try_([&] { read(); finished = true; },
              qel::catch_<qel::end_of_file>([&](qel::end_of_file &) { raised = "end_of_file"; }),
              qel::catch_<qel::missing_data>([&](qel::missing_data &) { raised = "missing_data"; }),
              qel::catch_<qel::data_range>([&](qel::data_range &) { raised = "data_range"; }),
              qel::catch_<qel::cstring_length>([&](qel::cstring_length &) { raised = "cstring_length"; }));
    return finished;
}

// The raises of one read: under resuming handlers all of them in order, under catch clauses the
// first, which ends the read.
void expect_raised(bool resume, const std::string & expected, const std::function<void()> & read) {
    std::string raised;
    bool finished = resume ? resuming(raised, read) : catching(raised, read);
    std::string first = expected.substr(0, expected.find(' '));
    EXPECT_EQ(raised, resume ? expected : first);
    EXPECT_EQ(finished, resume || first.empty());
}

} // namespace
