// Output of several values with one call: a tuple, whose elements are separated by the stream's
// tuple separator, and an iterator range, forwards or backwards, with the ordinary separators.
//
//     sout | std::tuple{1, 2, 3};          writes "1, 2, 3" and a newline (so does a tuple2)
//     _operator_bitor(sout, 1, "a", 2.5)   the tuple operator on its elements
//     write(v.begin(), v.end(), sout);     writes "1 2 3", and no newline of its own
//
// Both need the full output table of the stream type (ofstream has it, buffer streams do not).
#pragma once
#include <concepts>
#include <tuple>
#include <type_traits>
#include "common.hh"
#include "iostream.hh"
#include "iterator/for_each.hh"

namespace qel {

namespace detail {
template <class D, class... T>
concept tuple_output = ostream<stream_type_t<D>> && (std::semiregular<std::decay_t<T>> && ...)
    && (prints_on<stream_type_t<D>, T> && ...);

// The regular separator becomes current again however the tuple's output is left.
template <class S> struct regular_separator$ {
    S & os;
    ~regular_separator$() {
        const basic_ostream_data * t = table_of<S>();
        t->sepSetCur$(&os, t->sepGet(&os));
    }
};
} // namespace detail

// The tuple operator: the first element with the separator that is current, every later one
// with the tuple separator; the elements print by their own operators.
template <class D, class T, class... Params> requires(sizeof...(Params) > 0) && detail::tuple_output<D, T, Params...>
stream_type_t<D> & _operator_bitor(D & os, const T & arg, const Params &... rest) {
    using S = stream_type_t<D>;
    S & s = os;
    _operator_bitor(s, arg);
    detail::regular_separator$<S> restore{s};
    const basic_ostream_data * t = detail::table_of<S>();
    t->sepSetCur$(&s, t->sepGetTuple(&s));
    _operator_bitor(s, rest...);
    return s;
}

template <class D, class T, class... Params> requires(sizeof...(Params) > 0) && detail::tuple_output<D, T, Params...>
void _operator_bitor_stmt(D & os, const T & arg, const Params &... rest) {
    using S = stream_type_t<D>;
    S & s = _operator_bitor(os, arg, rest...);
    detail::table_of<S>()->ends(&s);
}

// A C++ tuple of two or more elements is printed by the tuple operator.
template <class D, class... T> requires(sizeof...(T) > 1) && detail::tuple_output<D, T...>
stream_type_t<D> & _operator_bitor(D & os, const std::tuple<T...> & tuple) {
    return std::apply([&](const T &... elements) -> stream_type_t<D> & { return _operator_bitor(os, elements...); },
                      tuple);
}
template <class D, class... T> requires(sizeof...(T) > 1) && detail::tuple_output<D, T...>
void _operator_bitor_stmt(D & os, const std::tuple<T...> & tuple) {
    std::apply([&](const T &... elements) { _operator_bitor_stmt(os, elements...); }, tuple);
}

// The language's tuple of two values (common.hh), as div returns it: sout | div(7, 2) is "3, 1".
template <class D, class T0, class T1> requires detail::tuple_output<D, T0, T1>
stream_type_t<D> & _operator_bitor(D & os, const tuple2<T0, T1> & tuple) {
    return _operator_bitor(os, tuple.first, tuple.second);
}
template <class D, class T0, class T1> requires detail::tuple_output<D, T0, T1>
void _operator_bitor_stmt(D & os, const tuple2<T0, T1> & tuple) {
    _operator_bitor_stmt(os, tuple.first, tuple.second);
}

// Range output: every element of [begin, end) from the front, or from the back, each printed by
// the value form of its operator with the ordinary separator rules.  No statement end follows.
namespace detail {
template <class It> using range_element_t = std::remove_cvref_t<decltype(*std::declval<It &>())>;
template <class It, class D>
concept range_output = range_iterator_type<It> && std::semiregular<range_element_t<It>> && ostream<stream_type_t<D>>
    && prints_on<stream_type_t<D>, range_element_t<It>>;
} // namespace detail

template <class It, class D> requires detail::range_output<It, D>
void write(It begin, It end, D & os) {
    using E = detail::range_element_t<It>;
    stream_type_t<D> & s = os;
    for_each<E>(begin, end, [&s](E element) { _operator_bitor(s, element); });
}

template <class It, class D> requires detail::range_output<It, D>
void write_reverse(It begin, It end, D & os) {
    using E = detail::range_element_t<It>;
    stream_type_t<D> & s = os;
    for_each_reverse<E>(begin, end, [&s](E element) { _operator_bitor(s, element); });
}

} // namespace qel
