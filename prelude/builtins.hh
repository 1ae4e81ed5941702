// The language's hand-written built-ins that translated code and every unit of the library call:
// deferred destruction, generators, the literals 0 and 1 and the generic ++, -- and ! built on
// them, the 128-bit constructor, floating and complex powers, compound exponent assignment and
// the checked stepping, conversion and comparison of enumerations.
#pragma once
#include <concepts>
#include <type_traits>
#include "bits/defs.hh"
#include "bits/types.hh"
#include "interpose.hh"

namespace qel {

// ---- What generic operations ask of the values they copy ----------------------------------------

// Assignment, copy construction and destruction.
template <typename T>
concept copy_lifecycle = std::copy_constructible<T> && std::assignable_from<T &, const T &> && std::destructible<T>;
// The same and default construction: the full set of a value type.
template <typename T>
concept value_lifecycle = copy_lifecycle<T> && std::default_initializable<T>;

// ---- The literals 0 and 1 ----------------------------------------------------------------------

// The types of the literals 0 and 1.  A type that can be made from, stepped by or compared with
// a literal takes the tag where the language takes the literal: T(literal_one_t{}),
// _operator_addassign(T &, literal_one_t), _operator_notequal(T, literal_zero_t).
struct literal_zero_t {};
struct literal_one_t {};

// ---- Deferred destruction ----------------------------------------------------------------------

// Destroys object with dtor at scope exit.  Translated code fills dtor on entering the scope and
// object once the object is built, so a scope left before that destroys nothing.
template <typename T>
struct __Destructor {
    T * object;
    void (*dtor)(T *);
    ~__Destructor();
};

template <typename T>
void _destructor(__Destructor<T> & rec) {
    if (rec.object != nullptr && rec.dtor != nullptr) rec.dtor(rec.object);
}

template <typename T>
__Destructor<T>::~__Destructor() { _destructor(*this); }

// The scope-exit cleanup that translated code names; one copy per unit.  In C++ the record's own
// destructor is that cleanup: never call both.
template <typename T>
static inline void __destroy_Destructor(__Destructor<T> * rec) { _destructor(*rec); }

template <typename T>
T & identity(T & i) { return i; }

// ---- Generators ----------------------------------------------------------------------------------

// The resume point of a generator, the first member of every generator type: 0 starts the
// generator's main from the beginning, any other value is where its last suspension left it.
struct generator$ {
    int resume_point;
    generator$();
    ~generator$();
};
QEL_API void _constructor(generator$ & self);
QEL_API void _destructor(generator$ & self);
inline generator$::generator$() { _constructor(*this); }
inline generator$::~generator$() { _destructor(*this); }
static_assert(sizeof(generator$) == sizeof(int), "generator records lay out their fields after one int");

// A generator type supplies its body main(G &), which continues from the resume point until its
// next suspension, and get_generator(G &), the address of its generator$.
template <typename G>
concept generator = requires(G & gen) {
    main(gen);
    { get_generator(gen) } -> std::same_as<generator$ *>;
};

// Runs the generator's body once: up to its next suspension or its end.
template <generator G>
G & resume(G & gen) {
    main(gen);
    return gen;
}

// ---- 128-bit values ------------------------------------------------------------------------------

// self = h * 2^64 + l
QEL_API void _constructor(unsigned __int128 & self, unsigned long h, unsigned long l);

// ---- Powers ----------------------------------------------------------------------------------------

// Every floating type and its complex form.
#define QEL_DECLARE(T) \
    QEL_API T _operator_exponential(T x, T y); \
    QEL_API _Complex T _operator_exponential(_Complex T x, _Complex T y);
QEL_FLOATING_TYPES(QEL_DECLARE)
#undef QEL_DECLARE

// The integer types of at least int's width; the exponent has the unsigned type of the same width.
// x = x \ y; returns the new x.
#define QEL_DECLARE(T) QEL_API T _operator_expassign(T & x, std::make_unsigned_t<T> y);
QEL_WORD_INTEGER_TYPES(QEL_DECLARE)
#undef QEL_DECLARE

// ---- Enumerations ----------------------------------------------------------------------------------

// What translated code supplies for an enumeration E.  posn, label, fromInstance, succ_unsafe and
// pred_unsafe take an E and are found in E's namespace; the three that only the result type tells
// apart are specialisations of these templates.
template <typename E> E fromInt_unsafe(int i) = delete;  // the enumerator at position i
template <typename E> E lowerBound() = delete;           // the first enumerator
template <typename E> E upperBound() = delete;           // the last enumerator

// Stepping, conversion and the bounds, by position.
template <typename E>
concept enumeration_steps = value_lifecycle<E> && requires(E e, int i) {
    { fromInstance(e) } -> std::same_as<int>;
    { fromInt_unsafe<E>(i) } -> std::same_as<E>;
    { succ_unsafe(e) } -> std::same_as<E>;
    { pred_unsafe(e) } -> std::same_as<E>;
    { lowerBound<E>() } -> std::same_as<E>;
    { upperBound<E>() } -> std::same_as<E>;
};
// Comparison by position.
template <typename E>
concept enumeration_order = value_lifecycle<E> && requires(E e) {
    { label(e) } -> std::same_as<const char *>;
    { posn(e) } -> std::same_as<int>;
};

namespace detail {
// Positions are ints and unchecked steps may go anywhere: step in wrapping arithmetic and let
// fromInt_unsafe judge the result.
constexpr int position_plus(int at, int by) { return int(unsigned(at) + unsigned(by)); }
constexpr int position_minus(int at, int by) { return int(unsigned(at) - unsigned(by)); }
} // namespace detail

template <enumeration_steps E>
E fromInt(int i) {
    E hi = upperBound<E>();
    E lo = lowerBound<E>();
    int first = fromInstance(lo), last = fromInstance(hi);
    if (i < first || i > last)
        abortf("call to fromInt has index %d outside of enumeration range %d-%d.", i, first, last);
    return fromInt_unsafe<E>(i);
}
template <enumeration_steps E>
E succ(E e) {
    E hi = upperBound<E>();
    int last = fromInstance(hi);
    if (fromInstance(e) >= last) abortf("call to succ() exceeds enumeration upper bound of %d.", last);
    return succ_unsafe(e);
}
template <enumeration_steps E>
E pred(E e) {
    E lo = lowerBound<E>();
    int first = fromInstance(lo);
    if (fromInstance(e) <= first) abortf("call to pred() exceeds enumeration lower bound of %d.", first);
    return pred_unsafe(e);
}
// The number of enumerators; the argument only names the type.
template <enumeration_steps E>
int Countof(E) {
    E hi = upperBound<E>();
    E lo = lowerBound<E>();
    return detail::position_plus(detail::position_minus(fromInstance(hi), fromInstance(lo)), 1);
}

// Unchecked steps: fromInt_unsafe decides what a position outside the range gives.
template <enumeration_steps E>
E _operator_addassign(E & e, int n) { return e = fromInt_unsafe<E>(detail::position_plus(fromInstance(e), n)); }
template <enumeration_steps E>
E _operator_subassign(E & e, int n) { return e = fromInt_unsafe<E>(detail::position_minus(fromInstance(e), n)); }
template <enumeration_steps E>
E _operator_addassign(E & e, literal_one_t) { return _operator_addassign(e, 1); }
template <enumeration_steps E>
E _operator_subassign(E & e, literal_one_t) { return _operator_subassign(e, 1); }

// The six comparisons, by the language's name and C++'s operator.
#define QEL_COMPARISONS(X) \
    X(_operator_equal, ==) X(_operator_notequal, !=) X(_operator_less, <) \
    X(_operator_lessequal, <=) X(_operator_greater, >) X(_operator_greaterequal, >=)

// Enumerations compare by position; labels play no part.
#define QEL_DEFINE(name, op) \
    template <enumeration_order E> \
    int name(E l, E r) { return posn(l) op posn(r); }
QEL_COMPARISONS(QEL_DEFINE)
#undef QEL_DEFINE

// ---- Comparisons in generic code ---------------------------------------------------------------
// Generic code compares two values of a type with the language's operator where the type has one
// (found in the type's namespace, or here for enumerations), else with C++'s: _operator_less$ calls
// _operator_less(a, b) or a < b and answers exactly 1 or 0.  The values are passed as they are:
// an operation that promises copies makes them itself.  compares$<T, _operator_less$> says whether
// T has the comparison.
#define QEL_DEFINE(name, op) \
    template <typename T> \
    concept name##_named$ = requires(const T & a, const T & b) { \
        { name(a, b) } -> std::convertible_to<int>; \
    }; \
    struct name##$ { \
        template <typename T> \
            requires name##_named$<T> || requires(const T & a, const T & b) { \
                { a op b } -> std::convertible_to<bool>; \
            } \
        int operator()(const T & a, const T & b) const { \
            if constexpr (name##_named$<T>) return name(a, b) != 0; \
            else return (a op b) ? 1 : 0; \
        } \
    };
QEL_COMPARISONS(QEL_DEFINE)
#undef QEL_DEFINE
template <typename T, typename Compare>
concept compares$ = requires(const T & a, const T & b, Compare compare) {
    { compare(a, b) } -> std::same_as<int>;
};

// ---- Generic ++, -- and ! ----------------------------------------------------------------------
// Declared after every generic += and -= of this header (the enumerations' among them), so that
// the concepts see them for types of any namespace.

// Prefix and postfix ++ and --, one pair per step: the prefix form returns the result of the
// step, the postfix form a copy of the value before it.
#define QEL_STEPS(X) \
    X(incrementable, _operator_addassign, _operator_preincr, _operator_postincr, ++) \
    X(decrementable, _operator_subassign, _operator_predecr, _operator_postdecr, --)
#define QEL_DEFINE(steppable, step, prefix, postfix, op) \
    template <typename T> \
    concept steppable = copy_lifecycle<T> && requires(T & x) { \
        { step(x, literal_one_t{}) } -> std::same_as<T>; \
    }; \
    template <steppable T> \
    T prefix(T & x) { return step(x, literal_one_t{}); } \
    template <steppable T> \
    T postfix(T & x) { \
        T old = x; \
        step(x, literal_one_t{}); \
        return old; \
    } \
    template <steppable T> T operator op(T & x) { return prefix(x); } \
    template <steppable T> T operator op(T & x, int) { return postfix(x); }
QEL_STEPS(QEL_DEFINE)
#undef QEL_DEFINE

template <typename T>
concept zero_testable = copy_lifecycle<T> && requires(T x) {
    { _operator_notequal(x, literal_zero_t{}) } -> std::same_as<int>;
};
// 1 when x compares equal to 0, else 0.
template <zero_testable T>
int _operator_lognot(T x) { return _operator_notequal(x, literal_zero_t{}) == 0; }
template <zero_testable T> int operator!(T x) { return _operator_lognot(x); }

} // namespace qel
