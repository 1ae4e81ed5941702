// The basic types by family, the one home of the type lists that the utilities, the built-ins and
// the stream operators are made from, and the one way to say "T is one of these types".
//
// Each list exists twice from one spelling: as an X-macro, for families of exported overloads
// (QEL_FLOATING_TYPES(X) expands X(float) X(double) X(long double)), and as a type_list, for
// concepts (qel::listed<T, qel::floating_types>).  A new family takes a list from here, or joins
// lists from here, instead of spelling the types again.
#pragma once
#include <concepts>

// Integers by width, narrowest first, each signed type with its unsigned twin.  P receives X and
// the pair: QEL_INTEGER_PAIRS(P, X) expands P(X, signed char, unsigned char) ...
#define QEL_NARROW_INTEGER_PAIRS(P, X) P(X, signed char, unsigned char) P(X, short, unsigned short)
#define QEL_WORD_INTEGER_PAIRS(P, X) \
    P(X, int, unsigned int) P(X, long, unsigned long) P(X, long long, unsigned long long)
#define QEL_INTEGER_PAIRS(P, X) QEL_NARROW_INTEGER_PAIRS(P, X) QEL_WORD_INTEGER_PAIRS(P, X)
#define QEL_BOTH_OF_PAIR$(X, S, U) X(S) X(U)

// The standard integers (signed char to unsigned long long, plain char excluded), those of at
// least int's width (which arithmetic does not promote), and the 128-bit pair.
#define QEL_INTEGER_TYPES(X) QEL_INTEGER_PAIRS(QEL_BOTH_OF_PAIR$, X)
#define QEL_WORD_INTEGER_TYPES(X) QEL_WORD_INTEGER_PAIRS(QEL_BOTH_OF_PAIR$, X)
#define QEL_INT128_TYPES(X) X(__int128) X(unsigned __int128)
#define QEL_FLOATING_TYPES(X) X(float) X(double) X(long double)
#define QEL_COMPLEX_TYPES(X) X(_Complex float) X(_Complex double) X(_Complex long double)

namespace qel {

// T is one of the types L.
template <typename T, typename... L>
concept one_of = (std::same_as<T, L> || ...);

template <typename... T> struct type_list {};

namespace detail {
template <typename List> struct list_traits;
template <typename... L> struct list_traits<type_list<L...>> {
    template <typename T> static constexpr bool holds = one_of<T, L...>;
};
// A type_list from an X-macro list: type_list_from<void QEL_FLOATING_TYPES(QEL_LIST_ITEM$)>.
template <typename First, typename... L> struct type_list_from$ { using type = type_list<L...>; };
} // namespace detail
#define QEL_LIST_ITEM$(T) , T
#define QEL_TYPE_LIST$(LIST) typename ::qel::detail::type_list_from$<void LIST(QEL_LIST_ITEM$)>::type

// T is one of the types of the list.
template <typename T, typename List>
concept listed = detail::list_traits<List>::template holds<T>;

using integer_types = QEL_TYPE_LIST$(QEL_INTEGER_TYPES);
using word_integer_types = QEL_TYPE_LIST$(QEL_WORD_INTEGER_TYPES);
using int128_types = QEL_TYPE_LIST$(QEL_INT128_TYPES);
using floating_types = QEL_TYPE_LIST$(QEL_FLOATING_TYPES);
using complex_types = QEL_TYPE_LIST$(QEL_COMPLEX_TYPES);

// The real type of each complex type, and the complex type of each floating type (C++ spells
// _Complex only before a type's name, not before a template parameter).
template <typename T> struct complex_part {};
template <typename T> struct complex_of {};
#define QEL_COMPLEX_PAIR$(F) \
    template <> struct complex_part<_Complex F> { using type = F; }; \
    template <> struct complex_of<F> { using type = _Complex F; };
QEL_FLOATING_TYPES(QEL_COMPLEX_PAIR$)
#undef QEL_COMPLEX_PAIR$
template <typename T> using complex_part_t = typename complex_part<T>::type;
template <typename T> using complex_of_t = typename complex_of<T>::type;

} // namespace qel
