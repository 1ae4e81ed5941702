// The part of a stream that every stream type shares: the separator and newline state with its
// operations, written once over any type that has its fields, and the builders of the basic
// operation tables from it.  Included by the units that define stream types, not by programs.
//
// A new output stream type S (a file, a buffer, a counter) supplies only its sink:
//   1. the fields of separator_state<S> (below), in the order its layout wants;
//   2. vfmt(S &, const char * format, va_list), which writes the text and ends with
//      stream_core::written(os) (every write marks the statement and resets the separator), and
//      ends(S &), the end of a statement (usually: stream_core::end_line(os), then its own part);
//   3. its construction, which calls stream_core::init_separators(os);
//   4. its tables and their exported pointers:
//        constexpr basic_ostream_data S_data = stream_core::basic_ostream_table<S, ends, vfmt>();
//        template <> struct stream_tables<S> { QEL_API static const basic_ostream_data * const
//            basic_ostream_table; };                  // and the definition: = &S_data;
//   5. where the type's own named operations are exported (sepSet(S &, ...), ...):
//      QEL_DECLARE_SEPARATOR_OPERATIONS(S) in its header and QEL_DEFINE_SEPARATOR_OPERATIONS(S)
//      in its unit, which forward to the shared bodies here.
// An input stream type likewise: the field nlOnOff$, its fmt (scanf-like), ungetc, eof and
// clearerr, and stream_core::basic_istream_table<S, vfmt, ungetc, eof, clearerr>().
//
// A new family of operators (formatted integers, input of a type, ...) needs nothing from here:
// it is generic over the table (iostream.hh), takes its types from bits/types.hh, reaches the
// stream only through the table's slots, and so works on every stream type at once.  Text that a
// stream type's fmt can write without libc's formatter is prepared by bits/prepared_text.hh.
#pragma once
#include <stdarg.h>
#include <concepts>
#include "iostream.hh"

namespace qel {

// The separator and newline state of an output stream.
template <class S>
concept separator_state = requires(S & s) {
    { s.sepDefault$ } -> std::same_as<bool &>;      // separators on by default
    { s.sepOnOff$ } -> std::same_as<bool &>;        // a separator is due before the next item
    { s.nlOnOff$ } -> std::same_as<bool &>;         // automatic newline at statement end
    { s.prt$ } -> std::same_as<bool &>;             // something was printed in the statement
    { s.sawNL$ } -> std::same_as<bool &>;           // a newline was just printed
    { s.sepCur$ } -> std::same_as<const char *&>;   // separator$ or tupleSeparator$
    { s.separator$ } -> std::same_as<char (&)[16]>; // at most 15 characters each
    { s.tupleSeparator$ } -> std::same_as<char (&)[16]>;
};
// The newline state of an input stream: whether a newline is data for character input.  An
// output stream's automatic newline is the same field with the same four operations.
template <class S>
concept newline_state = requires(S & s) {
    { s.nlOnOff$ } -> std::same_as<bool &>;
};

namespace stream_core {

template <class S> inline S & self(void * s) { return *static_cast<S *>(s); }

inline bool exchange(bool & flag, bool state) {
    bool old = flag;
    flag = state;
    return old;
}
// Copies at most 15 characters of s; s must not be null (an assertion).  Compiled once, in the
// file-stream unit.
QEL_API void set_separator(char (&to)[16], const char * s);

// ---- the operations, one per slot of basic_ostream_data and with the slot's name

template <newline_state S> bool getANL$(void * s) { return self<S>(s).nlOnOff$; }
template <newline_state S> bool setANL$(void * s, bool state) { return exchange(self<S>(s).nlOnOff$, state); }
template <newline_state S> void nlOn(void * s) { self<S>(s).nlOnOff$ = true; }
template <newline_state S> void nlOff(void * s) { self<S>(s).nlOnOff$ = false; }

template <separator_state S> bool sepPrt$(void * s) {
    S & os = self<S>(s);
    os.sawNL$ = false;
    return os.sepOnOff$;
}
template <separator_state S> void sepReset$(void * s) {
    S & os = self<S>(s);
    os.sepOnOff$ = os.sepDefault$;
}
template <separator_state S> void sepResetTo$(void * s, bool reset) {
    S & os = self<S>(s);
    os.sepDefault$ = reset;
    os.sepOnOff$ = reset;
}
template <separator_state S> const char * sepGetCur$(void * s) { return self<S>(s).sepCur$; }
template <separator_state S> void sepSetCur$(void * s, const char * sepCur) { self<S>(s).sepCur$ = sepCur; }
template <separator_state S> bool getNL$(void * s) { return self<S>(s).sawNL$; }
template <separator_state S> bool setNL$(void * s, bool state) { return exchange(self<S>(s).sawNL$, state); }
template <separator_state S> bool getPrt$(void * s) { return self<S>(s).prt$; }
template <separator_state S> bool setPrt$(void * s, bool state) { return exchange(self<S>(s).prt$, state); }
template <separator_state S> void sep(void * s) {
    S & os = self<S>(s);
    os.sepOnOff$ = !os.sawNL$;
}
template <separator_state S> void nosep(void * s) { self<S>(s).sepOnOff$ = false; }
// The new default shows from the item after the next write.
template <separator_state S> bool sepOn(void * s) { return exchange(self<S>(s).sepDefault$, true); }
template <separator_state S> bool sepOff(void * s) {
    bool old = exchange(self<S>(s).sepDefault$, false);
    sepReset$<S>(s);
    return old;
}
template <separator_state S> const char * sepGet(void * s) { return self<S>(s).separator$; }
template <separator_state S> void sepSet(void * s, const char * text) { set_separator(self<S>(s).separator$, text); }
template <separator_state S> const char * sepGetTuple(void * s) { return self<S>(s).tupleSeparator$; }
template <separator_state S> void sepSetTuple(void * s, const char * text) {
    set_separator(self<S>(s).tupleSeparator$, text);
}

// ---- what a stream type's own operations do with the state

// The state of a new stream: separators on but none due, automatic newline on, " " and ", ".
template <separator_state S> void init_separators(S & os) {
    os.sepDefault$ = true;
    os.sepOnOff$ = false;
    os.nlOnOff$ = true;
    os.prt$ = false;
    os.sawNL$ = false;
    sepSetCur$<S>(&os, sepGet<S>(&os));
    sepSet<S>(&os, " ");
    sepSetTuple<S>(&os, ", ");
}
// After every write: the statement has printed, and the separator returns to its default.
template <separator_state S> inline void written(S & os) {
    os.prt$ = true;
    os.sepOnOff$ = os.sepDefault$;
}
// The common part of a statement end: the newline (the generic nl, through the type's table)
// when automatic newline is on, else nothing is pending any more.
template <separator_state S> void end_line(S & os) {
    if (os.nlOnOff$) nl(stream_tables<S>::basic_ostream_table, &os);
    else os.prt$ = false;
}

// ---- table slots over a stream type's own functions

template <class S, void (*F)(S &)> void call(void * s) { F(self<S>(s)); }
template <class S, bool (*F)(S &)> bool ask(void * s) { return F(self<S>(s)); }
template <class S, S & (*F)(char, S &)> void * unget(char c, void * s) { return &F(c, self<S>(s)); }
template <class S, int (*F)(S &, const char *, va_list)> int fmt(void * s, const char * format, ...) {
    va_list args;
    va_start(args, format);
    int len = F(self<S>(s), format, args);
    va_end(args);
    return len;
}

// The basic tables of a stream type, from the shared operations and the type's own.
template <separator_state S, void (*Ends)(S &), int (*VFmt)(S &, const char *, va_list)>
constexpr basic_ostream_data basic_ostream_table() {
    return {sepPrt$<S>, sepReset$<S>, sepResetTo$<S>, sepGetCur$<S>, sepSetCur$<S>, getNL$<S>,
            setNL$<S>, getANL$<S>, setANL$<S>, getPrt$<S>, setPrt$<S>, nlOn<S>,
            nlOff<S>, sep<S>, nosep<S>, sepOn<S>, sepOff<S>, sepGet<S>,
            sepSet<S>, sepGetTuple<S>, sepSetTuple<S>, call<S, Ends>, fmt<S, VFmt>};
}
template <newline_state S, int (*VScan)(S &, const char *, va_list), S & (*Ungetc)(char, S &), bool (*Eof)(S &),
          void (*Clearerr)(S &)>
constexpr basic_istream_data basic_istream_table() {
    return {getANL$<S>, setANL$<S>, nlOn<S>, nlOff<S>, fmt<S, VScan>, unget<S, Ungetc>, ask<S, Eof>, call<S, Clearerr>};
}

} // namespace stream_core

// ---- the named operations of a stream type, for types that export them
// X(S, result, name, slot[, parameter type]): the newline operations of every stream type, and
// the separator operations of an output stream type.
#define QEL_NEWLINE_OPERATIONS(X, S) \
    X(S, bool, getANL$, getANL$) X(S, bool, setANL$, setANL$, bool) X(S, void, nlOn, nlOn) X(S, void, nlOff, nlOff)
#define QEL_SEPARATOR_OPERATIONS(X, S) \
    QEL_NEWLINE_OPERATIONS(X, S) \
    X(S, bool, sepPrt$, sepPrt$) X(S, void, sepReset$, sepReset$) X(S, void, sepReset$, sepResetTo$, bool) \
    X(S, const char *, sepGetCur$, sepGetCur$) X(S, void, sepSetCur$, sepSetCur$, const char *) \
    X(S, bool, getNL$, getNL$) X(S, bool, setNL$, setNL$, bool) X(S, bool, getPrt$, getPrt$) \
    X(S, bool, setPrt$, setPrt$, bool) X(S, void, sep, sep) X(S, void, nosep, nosep) X(S, bool, sepOn, sepOn) \
    X(S, bool, sepOff, sepOff) X(S, const char *, sepGet, sepGet) X(S, void, sepSet, sepSet, const char *) \
    X(S, const char *, sepGetTuple, sepGetTuple) X(S, void, sepSetTuple, sepSetTuple, const char *)

#define QEL_DECLARE_STREAM_OPERATION$(S, R, NAME, SLOT, ...) QEL_API R NAME(S & s __VA_OPT__(, __VA_ARGS__));
#define QEL_DEFINE_STREAM_OPERATION$(S, R, NAME, SLOT, ...) \
    R NAME(S & s __VA_OPT__(, __VA_ARGS__ arg)) { return ::qel::stream_core::SLOT<S>(&s __VA_OPT__(, arg)); }

#define QEL_DECLARE_NEWLINE_OPERATIONS(S) QEL_NEWLINE_OPERATIONS(QEL_DECLARE_STREAM_OPERATION$, S)
#define QEL_DEFINE_NEWLINE_OPERATIONS(S) QEL_NEWLINE_OPERATIONS(QEL_DEFINE_STREAM_OPERATION$, S)
#define QEL_DECLARE_SEPARATOR_OPERATIONS(S) QEL_SEPARATOR_OPERATIONS(QEL_DECLARE_STREAM_OPERATION$, S)
#define QEL_DEFINE_SEPARATOR_OPERATIONS(S) QEL_SEPARATOR_OPERATIONS(QEL_DEFINE_STREAM_OPERATION$, S)

} // namespace qel
