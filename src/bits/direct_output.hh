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

// An item that prints the separator first: the separator when one is due (sepPrt$), then the
// text.  Where the caller's buffer has room before the text, the separator goes there and both go
// out in one write.
inline void put_separated(ofstream & os, char * text, size_t len, size_t room) {
    os.sawNL$ = false;
    if (os.sepOnOff$) {
        const char * sep = os.sepCur$;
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

// A character: never separated, nothing due after it; a newline sets the newline mark.
inline void put_char(ofstream & os, char c) {
    char text[2] = {c, '\0'};
    append(os, text, 1);
    if (c == '\n') os.sawNL$ = true;
    os.sepOnOff$ = false;
}

} // namespace qel::direct
