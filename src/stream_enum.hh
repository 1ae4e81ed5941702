// Enumerations on streams: a value is printed as its label, and read back by matching the input
// against the labels of all enumerators, the longest match winning:
//
//     sout | "colour:" | Colour::green;     // "colour: green"
//     sin | c;                              // "  blue\n" reads blue
//
// Both need the full tables of the stream type (ofstream, ifstream; not the buffer streams) and
// an enumeration with the operations translated code supplies (builtins.hh): label and posn for
// output, and for input also fromInstance, fromInt_unsafe, succ_unsafe, pred_unsafe, lowerBound
// and upperBound.
#pragma once
#include <ctype.h>
#include <string.h>
#include "builtins.hh"
#include "iostream.hh"

namespace qel {

template <class E> concept printed_enumeration = enumeration_order<E>;
template <class E> concept read_enumeration = enumeration_order<E> && enumeration_steps<E>;

// Output: the label, separated like any text.
template <class D, printed_enumeration E> requires ostream<stream_type_t<D>>
inline stream_type_t<D> & _operator_bitor(D & os, E e) {
    using S = stream_type_t<D>;
    S & s = os;
    _operator_bitor(detail::table_of<S>(), &s, label(e));
    return s;
}
template <class D, printed_enumeration E> requires ostream<stream_type_t<D>>
inline void _operator_bitor_stmt(D & os, E e) {
    using S = stream_type_t<D>;
    S & s = os;
    _operator_bitor_stmt(detail::table_of<S>(), &s, label(e));
}

namespace detail {
// Reads one enumerator into e by the longest label that the input spells, one character of
// look-ahead: the label is taken when the input goes on with white space (consumed), the end, or
// a character no longer label goes on with (given back).  Only white space before the end raises
// end_of_file; a text that no label spells raises missing_data.  When a handler resumes either,
// nothing is stored.
template <read_enumeration E> void read_enumerator(const basic_istream_data * t, void * is, E & e) {
    const E first = lowerBound<E>();
    const int count = Countof(first), base = fromInstance(first);
    auto enumerator = [&](int r) { return fromInt<E>(base + r); };
    // The enumerators numbered in order, each with its label's length; 0 removes a candidate.
    size_t lengths[count > 0 ? count : 1];
    size_t longest = 0;
    E r = first;
    for (int i = 0; i < count; i += 1) {
        lengths[i] = strlen(label(r));
        if (lengths[i] > longest) longest = lengths[i];
        if (i + 1 < count) r = succ_unsafe(r);
    }
    t->fmt(is, " ");
    if (t->eof(is)) {
        raise_resumption<end_of_file>();
        return;
    }
    int exact = -1;                         // the enumerator whose whole label matched, or none
    for (size_t c = 0; c < longest; c += 1) {
        char ch;
        t->fmt(is, "%c", &ch);
        if (t->eof(is) || isspace((unsigned char)ch)) {
            if (exact >= 0) {
                e = enumerator(exact);
            } else {
                t->clearerr(is);
                raise_resumption<missing_data>();
            }
            return;
        }
        bool matched = false;
        for (int i = 0; i < count; i += 1) {
            if (c < lengths[i] && label(enumerator(i))[c] == ch) {
                matched = true;
                if (c == lengths[i] - 1) exact = i;
                else if (exact >= 0 && c >= lengths[exact]) exact = -1;  // a longer label went past it
            } else {
                lengths[i] = 0;
            }
        }
        if (!matched) {
            if (exact >= 0) {
                t->ungetc(ch, is);
                e = enumerator(exact);
            } else {
                raise_resumption<missing_data>();
            }
            return;
        }
    }
    if (exact >= 0) e = enumerator(exact);  // the longest label matched: what follows is not read
    else raise_resumption<missing_data>();  // only labels without characters
}
} // namespace detail

template <class D, read_enumeration E> requires istream<stream_type_t<D>>
inline stream_type_t<D> & _operator_bitor(D & is, E & e) {
    using S = stream_type_t<D>;
    S & s = is;
    detail::read_enumerator(detail::input_table_of<S>(), &s, e);
    return s;
}
template <class D, read_enumeration E> requires istream<stream_type_t<D>>
inline stream_type_t<D> & operator|(D & is, E & e) {
    return _operator_bitor(is, e);
}

} // namespace qel
