// The stream operator | for every basic type, the separator rules and the output manipulators,
// written once for every stream type.  A stream type supplies tables of its operations; the
// generic operations below hold no state of their own and reach the stream only through them.
//
// Each generic operation exists in a table form, exported and compiled once in the library:
//     _operator_bitor(const basic_ostream_data * table, void * os, T value)     returns os
//     _operator_bitor_stmt(const basic_ostream_data * table, void * os, T value) value, then ends
// and in a typed form for C++ callers, which finds the table of its stream type:
//     _operator_bitor(S & os, T value) returns os;  _operator_bitor_stmt(S & os, T value)
// A C++ statement `sout | a | b;` applies the value forms and ends once, like the statement form
// of its last item, when the full expression ends (see ostatement$).
#pragma once
#include <stddef.h>
#include <cxxabi.h>
#include <concepts>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include "bits/defs.hh"
#include "bits/nul_terminated.hh"
#include "bits/types.hh"
#include "exception.hh"

namespace qel {

// ---------------------------------------------------------------------------------------------
// Operation tables.  Every slot takes the stream first as an untyped pointer, so one table type
// serves every stream type; setters of a flag return its previous value.  Slot order is fixed:
// generic code compiled elsewhere indexes them.

struct basic_ostream_data {
    bool (*sepPrt$)(void *);                      // separator due?  Clears the newline mark.
    void (*sepReset$)(void *);                    // due := default
    void (*sepResetTo$)(void *, bool);            // default := due := b
    const char * (*sepGetCur$)(void *);
    void (*sepSetCur$)(void *, const char *);
    bool (*getNL$)(void *);
    bool (*setNL$)(void *, bool);
    bool (*getANL$)(void *);
    bool (*setANL$)(void *, bool);
    bool (*getPrt$)(void *);
    bool (*setPrt$)(void *, bool);
    void (*nlOn)(void *);
    void (*nlOff)(void *);
    void (*sep)(void *);
    void (*nosep)(void *);
    bool (*sepOn)(void *);
    bool (*sepOff)(void *);
    const char * (*sepGet)(void *);
    void (*sepSet)(void *, const char *);
    const char * (*sepGetTuple)(void *);
    void (*sepSetTuple)(void *, const char *);
    void (*ends)(void *);
    int (*fmt)(void *, const char *, ...) __attribute__((format(printf, 2, 3)));
};

// The full table of file-like output streams: the basic table first.
struct ostream_data {
    basic_ostream_data basic;
    bool (*fail)(void *);
    void (*clearerr)(void *);
    int (*flush)(void *);
    void (*open)(void *, const char * name, const char * mode);
    void (*close)(void *);
    void * (*write)(void *, const char * data, size_t size);
};

struct basic_istream_data {
    bool (*getANL$)(void *);                      // is a newline data for character input?
    bool (*setANL$)(void *, bool);
    void (*nlOn)(void *);
    void (*nlOff)(void *);
    int (*fmt)(void *, const char *, ...) __attribute__((format(scanf, 2, 3)));
    void * (*ungetc)(char, void *);               // the character comes first
    bool (*eof)(void *);
    void (*clearerr)(void *);
};

struct istream_data {
    basic_istream_data basic;
    bool (*fail)(void *);
    void (*open)(void *, const char * name, const char * mode);
    void (*openRead)(void *, const char * name);  // open(name, "r")
    void (*close)(void *);
    void * (*read)(void *, char * data, size_t size);
};

// Each stream type S specialises stream_tables<S> with exported constant pointers to its tables,
// named by role: basic_ostream_table, ostream_table, basic_istream_table, istream_table.
template <class S> struct stream_tables {};

template <class S> concept basic_ostream = requires {
    { stream_tables<S>::basic_ostream_table } -> std::convertible_to<const basic_ostream_data *>;
};
template <class S> concept ostream = basic_ostream<S> && requires {
    { stream_tables<S>::ostream_table } -> std::convertible_to<const ostream_data *>;
};
template <class S> concept basic_istream = requires {
    { stream_tables<S>::basic_istream_table } -> std::convertible_to<const basic_istream_data *>;
};
template <class S> concept istream = basic_istream<S> && requires {
    { stream_tables<S>::istream_table } -> std::convertible_to<const istream_data *>;
};

// The stream type whose tables serve D: D itself, or the stream type that D derives from and
// names as stream_base$ (qel::abort and qel::exit are ofstreams with call operators).
template <class D> struct stream_type_of { using type = D; };
template <class D> requires requires { typename D::stream_base$; }
struct stream_type_of<D> { using type = typename D::stream_base$; };
template <class D> using stream_type_t = typename stream_type_of<std::remove_cv_t<D>>::type;

// ---------------------------------------------------------------------------------------------
// Exceptions of input in general, raised by resumption: input ended before a value, the text does
// not have the value's form, a field does not fit its buffer, a value is out of range.
QEL_EXCEPTION_C(end_of_file, exception_t, "end_of_file")
QEL_EXCEPTION_C(missing_data, exception_t, "missing_data")
QEL_EXCEPTION_C(cstring_length, exception_t, "cstring_length")
QEL_EXCEPTION_C(data_range, exception_t, "data_range")

// ---------------------------------------------------------------------------------------------
// The basic types with an output operator of their own, from the families of bits/types.hh: the
// one list every family of output operators is made from.
#define QEL_OSTREAM_ITEMS(X) \
    X(bool) X(char) QEL_INTEGER_TYPES(X) QEL_INT128_TYPES(X) QEL_FLOATING_TYPES(X) QEL_COMPLEX_TYPES(X) \
    X(const char *) X(const void *)

// The output manipulators: functions from the stream to the stream.  Those of the first list
// apply the table slot of their name; the others print.
#define QEL_OSTREAM_SLOT_MANIPULATORS(X) X(nlOn) X(nlOff) X(sep) X(nosep) X(sepOn) X(sepOff)
#define QEL_OSTREAM_MANIPULATORS(X) X(nl) X(nonl) QEL_OSTREAM_SLOT_MANIPULATORS(X) X(sepVal) X(sepTupleVal)

#define QEL_OSTREAM_DECLARE_ITEM(T) \
    QEL_API void * _operator_bitor(const basic_ostream_data * table, void * os, T value); \
    QEL_API void _operator_bitor_stmt(const basic_ostream_data * table, void * os, T value);
QEL_OSTREAM_ITEMS(QEL_OSTREAM_DECLARE_ITEM)
#undef QEL_OSTREAM_DECLARE_ITEM

#define QEL_OSTREAM_DECLARE_MANIPULATOR(M) QEL_API void * M(const basic_ostream_data * table, void * os);
QEL_OSTREAM_MANIPULATORS(QEL_OSTREAM_DECLARE_MANIPULATOR)
#undef QEL_OSTREAM_DECLARE_MANIPULATOR

// Manipulator application, whose manipulator is a table form like those above: the value form
// returns manip(table, os); the statement form applies it and then ends the statement, but only
// when something is still pending (so "x | nl" writes one newline).
using table_manipulator = void * (*)(const basic_ostream_data * table, void * os);
QEL_API void * _operator_bitor(const basic_ostream_data * table, void * os, table_manipulator manip);
QEL_API void _operator_bitor_stmt(const basic_ostream_data * table, void * os, table_manipulator manip);
// The end of a statement whose last item is a manipulator.
inline void manipulator_end$(const basic_ostream_data * table, void * os) {
    if (table->getPrt$(os)) table->ends(os);
    table->setPrt$(os, false);
}

namespace detail {
using ostream_items = QEL_TYPE_LIST$(QEL_OSTREAM_ITEMS);
template <class T> concept listed_item = listed<T, ostream_items>;

// What a C++ value is printed as: a listed type as itself, a pointer to characters as a C string,
// any other object pointer as an untyped pointer.  No such type: no output operator.
template <class V> struct item_type {};
template <class V> requires listed_item<V> struct item_type<V> { using type = V; };
template <> struct item_type<char *> { using type = const char *; };
template <class V> requires(!std::is_function_v<V> && !std::same_as<std::remove_cv_t<V>, char>)
struct item_type<V *> { using type = const void *; };
template <> struct item_type<std::nullptr_t> { using type = const void *; };
// A std::string or std::string_view is a C string of its characters.
template <> struct item_type<std::string> { using type = const char *; };
template <> struct item_type<std::string_view> { using type = const char *; };
template <class T> using item_t = typename item_type<std::decay_t<T>>::type;
template <class T> concept printable = requires { typename item_t<T>; };
template <printable T> inline item_t<T> as_item(const T & value) { return static_cast<item_t<T>>(value); }
inline const char * as_item(const std::string & text) { return text.c_str(); }
// (a temporary that lives until the item is printed, taken as a const char *)
inline nul_terminated$ as_item(std::string_view text) { return nul_terminated$(text); }

template <class S> inline const basic_ostream_data * table_of() { return stream_tables<S>::basic_ostream_table; }

// The separator, when one is due: what an item prints first (characters and texts have rules of
// their own).
inline void separate(const basic_ostream_data * t, void * os) {
    if (t->sepPrt$(os)) t->fmt(os, "%s", t->sepGetCur$(os));
}

// A statement end runs when its full expression ends, but not when the expression is left by an
// exception: a C++ one (counted by the C++ runtime) or a termination exception of the library's
// own runtime, which the C++ count does not see (the current exception changes while one
// propagates).  The mark is taken once at the statement's start and keeps where both live for
// this thread: the C++ runtime's per-thread exception globals (the Itanium C++ ABI's
// __cxa_eh_globals, whose second member is the count that std::uncaught_exceptions answers) and
// the exception context.  The end then reads two fields instead of calling into both runtimes
// again.
struct cxx_eh_globals$ {
    void * caughtExceptions;
    unsigned int uncaughtExceptions;
};
struct stmt_mark {
    const cxx_eh_globals$ * cxx_globals;
    unsigned int cxx;
    const exception_context_t * context;
    const void * current;
};
inline stmt_mark mark_now() noexcept {
    auto * globals = reinterpret_cast<const cxx_eh_globals$ *>(abi::__cxa_get_globals());
    const exception_context_t * context = this_exception_context();
    return {globals, globals->uncaughtExceptions, context, context->current_exception};
}
inline bool left_by_exception(const stmt_mark & m) noexcept {
    return m.cxx_globals->uncaughtExceptions != m.cxx || m.context->current_exception != m.current;
}
} // namespace detail

// ---------------------------------------------------------------------------------------------
// Typed forms for C++ callers.

template <class S> using manipulator = S & (*)(S &);

template <class D, class T> requires basic_ostream<stream_type_t<D>> && detail::printable<T>
inline stream_type_t<D> & _operator_bitor(D & os, const T & value) {
    using S = stream_type_t<D>;
    S & s = os;
    _operator_bitor(detail::table_of<S>(), &s, detail::as_item(value));
    return s;
}

template <class D, class T> requires basic_ostream<stream_type_t<D>> && detail::printable<T>
inline void _operator_bitor_stmt(D & os, const T & value) {
    using S = stream_type_t<D>;
    S & s = os;
    _operator_bitor_stmt(detail::table_of<S>(), &s, detail::as_item(value));
}

// Manipulator application: the value form applies it; the statement form also ends the
// statement, but only when something is still pending (so "x | nl" writes one newline).
template <class D> requires basic_ostream<stream_type_t<D>>
inline stream_type_t<D> & _operator_bitor(D & os, manipulator<stream_type_t<D>> manip) {
    return manip(os);
}

namespace detail {
template <class S> inline void manipulator_end(S & os) { manipulator_end$(table_of<S>(), &os); }
} // namespace detail

template <class D> requires basic_ostream<stream_type_t<D>>
inline void _operator_bitor_stmt(D & os, manipulator<stream_type_t<D>> manip) {
    detail::manipulator_end(manip(os));
}

// The manipulators for any stream type with a basic output table.  A stream type may have its own
// (ofstream's nl also flushes); a non-template one is chosen over these.
#define QEL_OSTREAM_TYPED_MANIPULATOR(M) \
    template <basic_ostream S> inline S & M(S & os) { \
        M(detail::table_of<S>(), &os); \
        return os; \
    }
QEL_OSTREAM_MANIPULATORS(QEL_OSTREAM_TYPED_MANIPULATOR)
#undef QEL_OSTREAM_TYPED_MANIPULATOR

namespace detail {
// T prints on the stream type S by the value form of an output operator: a basic type, or any
// type with an operator of its own (requests, tuples, a program's types).
template <class S, class T> concept prints_on = requires(S & os, const T & v) { _operator_bitor(os, v); };
} // namespace detail

// ---------------------------------------------------------------------------------------------
// The C++ statement.  `os | x` prints x by its value form and yields an ostatement$, a temporary
// that lives to the end of the full expression; each further `| y` prints y and hands the
// pending end on to the next temporary.  The last one's destructor ends the statement like the
// statement form of the last item.
template <class S> class ostatement$ {
    enum class End : unsigned char { none, value, manipulator };
    S * os_;
    End end_;
    detail::stmt_mark mark_;

    ostatement$ next(End end) {
        end_ = End::none;
        return ostatement$(*os_, end == End::value, mark_);
    }

public:
    ostatement$(S & os, bool value_last, detail::stmt_mark mark)
        : os_(&os), end_(value_last ? End::value : End::manipulator), mark_(mark) {}
    ostatement$(const ostatement$ &) = delete;
    ostatement$ & operator=(const ostatement$ &) = delete;
    // An end may exit the process or raise; no exception is in flight when it runs.
    ~ostatement$() noexcept(false) {
        if (end_ == End::none || detail::left_by_exception(mark_)) return;
        if (end_ == End::value) detail::table_of<S>()->ends(os_);
        else detail::manipulator_end(*os_);
    }
    // The stream itself, for an expression that goes on with it.
    operator S &() const { return *os_; }

    template <class T> requires detail::prints_on<S, T>
    friend ostatement$ operator|(ostatement$ && st, const T & value) {
        _operator_bitor(*st.os_, value);
        return st.next(End::value);
    }
    friend ostatement$ operator|(ostatement$ && st, manipulator<S> manip) {
        manip(*st.os_);
        return st.next(End::manipulator);
    }
};

template <class D, class T> requires basic_ostream<stream_type_t<D>> && detail::prints_on<stream_type_t<D>, T>
inline ostatement$<stream_type_t<D>> operator|(D & os, const T & value) {
    detail::stmt_mark mark = detail::mark_now();
    return ostatement$<stream_type_t<D>>(_operator_bitor(os, value), true, mark);
}

template <class D> requires basic_ostream<stream_type_t<D>>
inline ostatement$<stream_type_t<D>> operator|(D & os, manipulator<stream_type_t<D>> manip) {
    detail::stmt_mark mark = detail::mark_now();
    return ostatement$<stream_type_t<D>>(manip(os), false, mark);
}

// ---------------------------------------------------------------------------------------------
// Input.  Each operator reads one item through its stream type's basic input table and returns
// the stream, in a table form exported once (_operator_bitor(table, &is, x)) and a typed form
// (_operator_bitor(is, x), and C++'s `sin | i | x | b;`).  Input has no statement end.  A text
// that does not fit the value raises missing_data, the end of the input end_of_file, both by
// resumption: when a handler resumes, the operator returns without storing what it did not read
// (a number as the scan left it), and unhandled they reach catch clauses as terminations.

// The basic types with an input operator of their own, from the families of bits/types.hh.
#define QEL_ISTREAM_ITEMS(X) \
    X(bool) X(char) QEL_INTEGER_TYPES(X) QEL_INT128_TYPES(X) QEL_FLOATING_TYPES(X) QEL_COMPLEX_TYPES(X)
// The input manipulators: nl skips the rest of the line and its newline; with nlOn a newline is
// data for character input, with nlOff (the default) character input skips it.
#define QEL_ISTREAM_MANIPULATORS(X) X(nl) X(nlOn) X(nlOff)

#define QEL_ISTREAM_DECLARE_ITEM(T) QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, T & value);
QEL_ISTREAM_ITEMS(QEL_ISTREAM_DECLARE_ITEM)
#undef QEL_ISTREAM_DECLARE_ITEM
// Matches the text in the input and stores nothing: a white-space character matches any run of
// white space (none included), every other character itself at the current position, and "%%"
// one percent sign; a lone '%' is an ordinary character ("50%" matches 50%, not "50 %").
QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, const char * text);

#define QEL_ISTREAM_DECLARE_MANIPULATOR(M) QEL_API void * M(const basic_istream_data * table, void * is);
QEL_ISTREAM_MANIPULATORS(QEL_ISTREAM_DECLARE_MANIPULATOR)
#undef QEL_ISTREAM_DECLARE_MANIPULATOR

// Manipulator application with a table-form manipulator like those above: the value form returns
// manip(table, is); the statement form only applies it (input has no statement end).
using table_input_manipulator = void * (*)(const basic_istream_data * table, void * is);
QEL_API void * _operator_bitor(const basic_istream_data * table, void * is, table_input_manipulator manip);
QEL_API void _operator_bitor_stmt(const basic_istream_data * table, void * is, table_input_manipulator manip);

namespace detail {
using istream_items = QEL_TYPE_LIST$(QEL_ISTREAM_ITEMS);
template <class T> concept readable = listed<T, istream_items>;
template <class S> inline const basic_istream_data * input_table_of() { return stream_tables<S>::basic_istream_table; }

// The input readers' failures, raised by resumption from an object of the raising frame.
template <class E> void raise_resumption() {
    E except;
    $throwResume(except);
}

// re + im * i in complex arithmetic (the imaginary unit times im as a complex product, then re
// added), so an infinite imaginary part gives a NaN real part.
template <class T> T complex_from(complex_part_t<T> re, complex_part_t<T> im) {
    T unit;
    __real__ unit = 0;
    __imag__ unit = 1;
    return re + im * unit;
}

// The scan conversion of each number: i for every integer (a sign, and 0x, 0b or 0 for another
// base), whose bits are stored in the variable; for the unsigned types as wide as i's signed range
// the same text read as unsigned (U), so that all their values can be read.
template <class T> constexpr const char * scan_format() {
    if constexpr (std::same_as<T, float>) return "%f";
    else if constexpr (std::same_as<T, double>) return "%lf";
    else if constexpr (std::same_as<T, long double>) return "%Lf";
    else if constexpr (std::same_as<T, _Complex float>) return "%f%fi";
    else if constexpr (std::same_as<T, _Complex double>) return "%lf%lfi";
    else if constexpr (std::same_as<T, _Complex long double>) return "%Lf%Lfi";
    else {
        using S = std::make_signed_t<T>;
        constexpr bool full_range = std::is_unsigned_v<T> && sizeof(T) == sizeof(long long);
        if constexpr (std::same_as<S, signed char>) return "%hhi";
        else if constexpr (std::same_as<S, short>) return "%hi";
        else if constexpr (std::same_as<S, int>) return "%i";
        else if constexpr (std::same_as<S, long>) return full_range ? "%lU" : "%li";
        else return full_range ? "%llU" : "%lli";
    }
}
} // namespace detail

template <class D, detail::readable T> requires basic_istream<stream_type_t<D>>
inline stream_type_t<D> & _operator_bitor(D & is, T & value) {
    using S = stream_type_t<D>;
    S & s = is;
    _operator_bitor(detail::input_table_of<S>(), &s, value);
    return s;
}

template <class D> requires basic_istream<stream_type_t<D>>
inline stream_type_t<D> & _operator_bitor(D & is, const char * text) {
    using S = stream_type_t<D>;
    S & s = is;
    _operator_bitor(detail::input_table_of<S>(), &s, text);
    return s;
}

// Manipulator application; the statement form only applies it too.
template <class D> requires basic_istream<stream_type_t<D>>
inline stream_type_t<D> & _operator_bitor(D & is, manipulator<stream_type_t<D>> manip) {
    return manip(is);
}
template <class D> requires basic_istream<stream_type_t<D>>
inline void _operator_bitor_stmt(D & is, manipulator<stream_type_t<D>> manip) {
    manip(is);
}

#define QEL_ISTREAM_TYPED_MANIPULATOR(M) \
    template <basic_istream S> inline S & M(S & is) { \
        M(detail::input_table_of<S>(), &is); \
        return is; \
    }
QEL_ISTREAM_MANIPULATORS(QEL_ISTREAM_TYPED_MANIPULATOR)
#undef QEL_ISTREAM_TYPED_MANIPULATOR

template <class D, detail::readable T> requires basic_istream<stream_type_t<D>>
inline stream_type_t<D> & operator|(D & is, T & value) {
    return _operator_bitor(is, value);
}
template <class D> requires basic_istream<stream_type_t<D>>
inline stream_type_t<D> & operator|(D & is, const char * text) {
    return _operator_bitor(is, text);
}
template <class D> requires basic_istream<stream_type_t<D>>
inline stream_type_t<D> & operator|(D & is, manipulator<stream_type_t<D>> manip) {
    return manip(is);
}
// A character buffer is not a text to match: a word is read into one with wdi, which knows its
// size.
template <class D> requires basic_istream<stream_type_t<D>> void operator|(D & is, char * buffer) = delete;

} // namespace qel
