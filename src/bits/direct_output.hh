// Library-internal: output items written straight into the library's own file streams.
//
// The output operators reach a stream only through its table.  When the table is one of
// ofstream's own, the stream is an ofstream, and an operator may change its fields and append to
// its FILE itself: the same text, and after every item the same state, as the table's slots give,
// but without a formatted write per fragment (and its format parsed again for every item).  Any other
// table, a buffer stream's or a program's own, gets the slot calls of the rules as always.
//
// Contract (hot path): every function here leaves the stream as the table form of its item does;
// text is NUL-terminated at len and, unless len is 1, holds no other NUL byte (a one-byte text
// may be a NUL character).
#pragma once
#include <stddef.h>
#include <string.h>
#include "fstream.hh"

namespace qel::direct {

// The ofstream behind os when t is one of ofstream's tables, else null.
inline ofstream * file_stream(const basic_ostream_data * t, void * os) {
    bool own = t == stream_tables<ofstream>::basic_ostream_table || t == &stream_tables<ofstream>::ostream_table->basic;
    return own ? static_cast<ofstream *>(os) : nullptr;
}

// One write of the text, as fmt(os, "%s", text) (fmt(os, "%c", text[0]) when len is 1) writes
// it: the statement has printed, and the separator is back at its default.
void append(ofstream & os, const char * text, size_t len);

// The slots of ofstream's own tables, as the output rules use them (iostream.cc): the shared
// slot bodies those tables hold, called in line on the stream, and its text appended straight to
// its FILE.  A rule written once over these and over the table's slots gives the same text and
// state either way.
struct file_slots {
    ofstream & os;
    bool sepPrt() const { return stream_core::sepPrt$<ofstream>(&os); }
    const char * sepGetCur() const { return stream_core::sepGetCur$<ofstream>(&os); }
    void sepReset() const { stream_core::sepReset$<ofstream>(&os); }
    void sep() const { stream_core::sep<ofstream>(&os); }
    void nosep() const { stream_core::nosep<ofstream>(&os); }
    void setNL() const { stream_core::setNL$<ofstream>(&os, true); }
    void text(const char * s, size_t len) const { append(os, s, len); }
    void character(char c) const {
        char text[2] = {c, '\0'};
        append(os, text, 1);
    }
};

// An item that prints the separator first: the separator when one is due (sepPrt$), then the
// text.  Where the caller's buffer has room before the text, the separator goes there and both go
// out in one write.
inline void put_separated(ofstream & os, char * text, size_t len, size_t room) {
    file_slots slots{os};
    if (slots.sepPrt()) {
        const char * sep = slots.sepGetCur();
        size_t n = sep[0] == '\0' ? 0 : sep[1] == '\0' ? 1 : strlen(sep);
        if (n <= room) {
            memcpy(text - n, sep, n);
            text -= n;
            len += n;
        } else {
            append(os, sep, n);
        }
    }
    append(os, text, len);
}

} // namespace qel::direct
