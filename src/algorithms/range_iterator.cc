// The range-list generator.  Its state lives in the record, so each resume continues where the
// previous value was yielded.
#include "algorithms/range_iterator.hh"
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include "bits/debug.hh"
#include "fstream.hh"

namespace qel {
namespace {
// One output statement on serr, then exit(2).  The cpu topology walks lists during core start-up,
// before the standard streams exist (serr's file is still null): then the same text goes straight
// to descriptor 2.
[[noreturn]] void range_error(const char * head, const char * rest, const char * tail, const int * ret = nullptr) {
    if (serr.file$ != nullptr) {
        if (ret) serr | head | rest | tail | *ret;
        else serr | head | rest | tail;
    } else {
        char number[16] = "";
        if (ret) snprintf(number, sizeof number, " %d", *ret);
        for (const char * piece : {head, rest, tail, (const char *)number, "\n"})
            __qelabi_bits_write(2, piece, (int)strlen(piece));
    }
    qel::exit(2);
}

enum item_kind { comma, number, range };

// Reads the item at the front of the list: a number (text moves past it), a range (text moves past
// it, _start <= _stop) or a stray comma (text moves past the comma).  Anything else ends the process.
item_kind read_item(RangeIter & this_) {
    this_._start = -1;
    this_._stop = -1;
    int first = -1, second = -1;
    // Read as unsigned long: the int fields hold numbers below 2^31, and a larger one must not wrap
    // into a small or negative value (-1 would end the list silently).
    unsigned long lo = 0, hi = 0;
    int ret = sscanf(this_.text, "%lu%n-%lu%n", &lo, &first, &hi, &second);
    if (ret == 0) {
        if (this_.text[0] != ',') range_error("Error: unexpected character in next range: '", this_.text, "'");
        this_.text += 1;
        return comma;
    }
    if (ret != 1 && ret != 2) {
        range_error("Error reading next block: '", this_.text, "', returned", &ret);
    }
    if (lo > INT_MAX || (ret == 2 && hi > INT_MAX))
        range_error("Error: number too large in next range: '", this_.text, "'");
    this_._start = (int)lo;
    if (ret == 1) {
        this_.text += first;
        return number;
    }
    this_._stop = (int)hi;
    if (this_._start > this_._stop) range_error("Error: next range out of order '", this_.text, "'");
    this_.text += second;
    return range;
}
} // namespace

void main(RangeIter & this_) {
    int & resume_point = this_.__generator_state.resume_point;
    switch (resume_point) {
    case 1: goto end_test;
    case 2: goto range_step;
    default: break;
    }
next_item:
    switch (read_item(this_)) {
    case comma: goto next_item;   // no end test: a list ending in a comma is an error
    case number: resume_point = 1; break;
    case range: resume_point = 2; break;
    }
    this_.com = this_._start;
    return;
range_step:
    // Tested before the increment, so a range ending at INT_MAX does not overflow.
    if (this_.com != this_._stop) {
        this_.com += 1;
        return;
    }
end_test:
    if (this_.text[0] != '\0') goto next_item;
    this_.com = -1;
}
} // namespace qel
