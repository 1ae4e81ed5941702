// A generator over a text list of unsigned numbers and ranges, in the form Linux uses for cpu
// lists: 0-3,8,10-11 yields 0, 1, 2, 3, 8, 10, 11.  A malformed list ends the process with status
// 2 after a message on standard error.
#pragma once
#include "bits/defs.hh"
#include "builtins.hh"

namespace qel {
struct RangeIter {
    generator$ __generator_state;   // resume point: 0 start, 1 after a number, 2 inside a range
    const char * text;              // the part of the list not yet read
    int com;                        // the value just yielded; -1 once the list is exhausted
    int _start, _stop;              // the ends of the range being read

    RangeIter(const char * text);
    ~RangeIter();
    RangeIter(const RangeIter &) = delete;
    RangeIter & operator=(const RangeIter &) = delete;
};

// The generator body: runs from the resume point to the next value or the end of the list.
QEL_API void main(RangeIter & this_);

// In C++ the member's own constructor has already set the resume point; setting it again here
// keeps _constructor complete for storage that no C++ constructor prepared.
inline void _constructor(RangeIter & this_, const char * text) {
    _constructor(this_.__generator_state);
    this_.text = text;
}
inline void _destructor(RangeIter & this_) { _destructor(this_.__generator_state); }
inline generator$ * get_generator(RangeIter & this_) { return &this_.__generator_state; }
// True while there are values; after true, com holds the next one.
inline bool moveNext(RangeIter & this_) {
    resume(this_);
    return this_.com >= 0;
}

inline RangeIter::RangeIter(const char * text) { _constructor(*this, text); }
// _destructor(RangeIter &) only destroys the generator$, which its own C++ destructor does here.
inline RangeIter::~RangeIter() {}
} // namespace qel
