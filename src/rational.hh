// rational<T>: an exact fraction over an integral-like element type T, always in normalised form:
// the denominator above zero, the sign in the numerator, both divided by their greatest common
// divisor, zero as 0/1.  Every operation builds its result through the constructor from a
// numerator and a denominator, or renormalises in place, so every value keeps that form as far
// as T's arithmetic is exact; nothing checks T's range.  A zero denominator ends the program with
// "Invalid rational number construction: denominator cannot be equal to 0." on the abort stream.
//
// The element type's operators are applied through ops$ (common.hh): the language's functions
// where T has them, else C++'s operators, and for the basic integers arithmetic modulo the width.
// Which of T's operations an operation applies, and in which order, is part of its contract: the
// comparisons cross-multiply and apply one comparison (> is T's <= negated, != T's == negated),
// a sum over equal denominators forms no product, a power applies T's power to each part.
//
// The operations are instantiated in the library for int, long, long long and their unsigned
// types; any other element type with the operations below gets them from this header.
#pragma once
#include <math.h>
#include <memory>
#include <concepts>
#include <limits>
#include <type_traits>
#include "bits/defs.hh"
#include "builtins.hh"
#include "common.hh"
#include "iostream.hh"
#include "math.hh"

namespace qel {

// ---- What the operations ask of T ---------------------------------------------------------------

// The operations a normalisation applies: gcd, and moving the sign.
template <typename T>
concept rational_reduction = value_lifecycle<T> && requires(T & v, const T & a, const T & b) {
    { ops$::less(a, b) } -> std::same_as<int>;
    { ops$::multiply(a, b) } -> std::same_as<T>;
    { ops$::divide(a, b) } -> std::same_as<T>;
    { ops$::modulus(a, b) } -> std::same_as<T>;
    { ops$::divassign(v, b) } -> std::same_as<T>;
    { ops$::one<T>() } -> std::same_as<T>;
    { ops$::add(a, b) } -> std::same_as<T>;
    { ops$::subtract(a, b) } -> std::same_as<T>;
    { ops$::addassign(v, b) } -> std::same_as<T>;
    { ops$::subassign(v, b) } -> std::same_as<T>;
    { ops$::unaryplus(a) } -> std::same_as<T>;
    { ops$::unaryminus(a) } -> std::same_as<T>;
    { ops$::magnitude(a) } -> std::same_as<T>;
    { ops$::equal(a, b) } -> std::same_as<int>;
    { ops$::notequal(a, b) } -> std::same_as<int>;
    { ops$::zero<T>() } -> std::same_as<T>;
    { ops$::lognot(a) } -> std::same_as<int>;
};
// Every element operation: the reduction's and the three further comparisons, which no rational
// operation but the conversions applies (> and >= are T's < and <= negated).
template <typename T>
concept rational_element = rational_reduction<T> && requires(const T & a, const T & b) {
    { ops$::lessequal(a, b) } -> std::same_as<int>;
    { ops$::greater(a, b) } -> std::same_as<int>;
    { ops$::greaterequal(a, b) } -> std::same_as<int>;
};

namespace ops$ {
// T's power with an unsigned long exponent: the integer power of the type's width (an exponent
// beyond the width's unsigned type behaves like the largest one: both give 0 for every base but 1),
// else _operator_exponential(T, unsigned long), such as the generic power of math.hh.
template <typename T>
    requires listed<T, word_integer_types> ||
             requires(const T & a, unsigned long y) {
                 { _operator_exponential(a, y) } -> std::same_as<T>;
             }
T power(const T & a, unsigned long y) {
    if constexpr (listed<T, word_integer_types>) {
        using U = std::make_unsigned_t<T>;
        return _operator_exponential(a, y > std::numeric_limits<U>::max() ? std::numeric_limits<U>::max() : U(y));
    } else {
        return _operator_exponential(a, y);
    }
}

// T as a double, and the integral part of a double as a T.
template <typename T>
    requires basic_integer<T> || requires(const T & a) { { convert(a) } -> std::same_as<double>; }
double to_double(const T & a) {
    if constexpr (basic_integer<T>) return double(a);
    else return convert(a);
}
} // namespace ops$

// A type other than a basic integer supplies its conversion from double as a specialisation:
// template <> Num qel::convert<Num>(double f) (the integral part of f, truncated toward zero).
template <typename T> T convert(double) = delete;

namespace ops$ {
template <typename T>
    requires basic_integer<T> || requires(double f) { { convert<T>(f) } -> std::same_as<T>; }
T from_double(double f) {
    if constexpr (basic_integer<T>) return T(f);
    else return convert<T>(f);
}
} // namespace ops$

template <typename T>
concept rational_power = rational_element<T> && requires(const T & a, unsigned long y) {
    { ops$::power(a, y) } -> std::same_as<T>;
};
template <typename T>
concept rational_convertible = rational_element<T> && requires(const T & a, double f) {
    { ops$::to_double(a) } -> std::same_as<double>;
    { ops$::from_double<T>(f) } -> std::same_as<T>;
};

// ---- The record -----------------------------------------------------------------------------------

// Ends the program: the zero-denominator message on the abort stream.
[[noreturn]] QEL_API void rational_zero_denominator$();

// Copy, assignment and destruction are member-wise and never renormalise.
template <value_lifecycle T>
struct QEL_API rational {
    T numerator;    // carries the sign
    T denominator;  // above zero

    rational() requires rational_element<T>;                  // 0/1
    rational(literal_zero_t) requires rational_element<T>;    // 0/1
    rational(literal_one_t) requires rational_element<T>;     // 1/1
    rational(T n) requires rational_element<T>;               // n/1
    rational(T n, T d) requires rational_element<T>;          // n/d normalised; d = 0 ends the program
};

// The language's forms of the record's operations: construction in place into storage that holds
// no value, destruction, and assignment that gives a copy of the destination.
namespace rational_impl$ {
template <typename T> QEL_API void _constructor(rational<T> & r) { std::construct_at(&r); }
template <typename T> QEL_API void _constructor(rational<T> & r, literal_zero_t z) { std::construct_at(&r, z); }
template <typename T> QEL_API void _constructor(rational<T> & r, literal_one_t o) { std::construct_at(&r, o); }
template <typename T> QEL_API void _constructor(rational<T> & r, T n) { std::construct_at(&r, n); }
template <typename T> QEL_API void _constructor(rational<T> & r, T n, T d) { std::construct_at(&r, n, d); }
} // namespace rational_impl$
template <value_lifecycle T> void _constructor(rational<T> & r, rational<T> from) { std::construct_at(&r, from); }
template <value_lifecycle T> void _destructor(rational<T> & r) { std::destroy_at(&r); }
template <value_lifecycle T> rational<T> _operator_assign(rational<T> & r, rational<T> from) {
    r = from;
    return r;
}

namespace rational$ {
// The greatest common divisor by Euclid's remainders; b must be above zero.
template <rational_reduction T> T gcd(T a, T b) {
    for (;;) {
        T r = ops$::modulus(a, b);
        T zero = ops$::zero<T>();
        if (ops$::equal(r, zero)) break;
        a = b;
        b = r;
    }
    return b;
}

// Stops on a zero d, else moves the sign into n (in place) and gives the positive divisor that
// reduces n and d.
template <rational_reduction T> T simplify(T & n, T & d) {
    T zero = ops$::zero<T>();
    if (ops$::equal(d, zero)) rational_zero_denominator$();
    T zero2 = ops$::zero<T>();
    if (ops$::less(d, zero2)) {
        d = ops$::unaryminus(d);
        n = ops$::unaryminus(n);
    }
    return gcd(ops$::magnitude(n), d);
}
} // namespace rational$

// n and d are the constructor's own copies; both quotients are formed before either field is set.
template <value_lifecycle T>
rational<T>::rational(T n, T d) requires rational_element<T> : numerator(), denominator() {
    T t = rational$::simplify(n, d);
    T qn = ops$::divide(n, t);
    T qd = ops$::divide(d, t);
    numerator = qn;
    denominator = qd;
}
// The others pass fresh values of T through the full normalisation (braces: in order).
template <value_lifecycle T>
rational<T>::rational() requires rational_element<T> : rational{ops$::zero<T>(), ops$::one<T>()} {}
template <value_lifecycle T>
rational<T>::rational(literal_zero_t) requires rational_element<T> : rational{ops$::zero<T>(), ops$::one<T>()} {}
template <value_lifecycle T>
rational<T>::rational(literal_one_t) requires rational_element<T> : rational{ops$::one<T>(), ops$::one<T>()} {}
template <value_lifecycle T>
rational<T>::rational(T n) requires rational_element<T> : rational{n, ops$::one<T>()} {}

// ---- Accessors and destructuring --------------------------------------------------------------------

namespace rational_impl$ {
template <typename T> QEL_API T numerator(rational<T> r) { return r.numerator; }
template <typename T> QEL_API T denominator(rational<T> r) { return r.denominator; }

// r becomes n over its denominator, reduced; gives the previous numerator.  |n| must fit T.
template <typename T> QEL_API T numerator(rational<T> & r, T n) {
    T prev = r.numerator;
    T t = rational$::gcd(ops$::magnitude(n), r.denominator);
    T qn = ops$::divide(n, t);
    T qd = ops$::divide(r.denominator, t);
    r.numerator = qn;
    r.denominator = qd;
    return prev;
}
// r becomes its numerator over d, reduced, the sign in the numerator; gives the previous
// denominator.  d = 0 ends the program before r changes.
template <typename T> QEL_API T denominator(rational<T> & r, T d) {
    T prev = r.denominator;
    T t = rational$::simplify(r.numerator, d);
    T qn = ops$::divide(r.numerator, t);
    T qd = ops$::divide(d, t);
    r.numerator = qn;
    r.denominator = qd;
    return prev;
}

// [n, d] = r: both parts are read before dst is written; gives the new [n, d].
template <typename T> QEL_API tuple2<T> _operator_assign(tuple2<T> & dst, rational<T> src) {
    T n = src.numerator;
    T d = src.denominator;
    dst.first = n;
    dst.second = d;
    return {dst.first, dst.second};
}
} // namespace rational_impl$

// ---- Comparisons and signs ----------------------------------------------------------------------------

namespace rational$ {
// Compare applied to the cross products l.n * r.d and l.d * r.n, formed in that order; sound
// because both denominators are positive.
template <typename T, int (*Compare)(const T &, const T &)> int cross(const rational<T> & l, const rational<T> & r) {
    T lp = ops$::multiply(l.numerator, r.denominator);
    T rp = ops$::multiply(l.denominator, r.numerator);
    return Compare(lp, rp);
}
} // namespace rational$

namespace rational_impl$ {
// ==, < and <= give T's answer unchanged; the others exactly 1 or 0.
template <typename T> QEL_API int _operator_equal(rational<T> l, rational<T> r) {
    return rational$::cross<T, ops$::equal<T>>(l, r);
}
template <typename T> QEL_API int _operator_less(rational<T> l, rational<T> r) {
    return rational$::cross<T, ops$::less<T>>(l, r);
}
template <typename T> QEL_API int _operator_lessequal(rational<T> l, rational<T> r) {
    return rational$::cross<T, ops$::lessequal<T>>(l, r);
}
template <typename T> QEL_API int _operator_notequal(rational<T> l, rational<T> r) { return rational_impl$::_operator_equal(l, r) == 0; }
template <typename T> QEL_API int _operator_greater(rational<T> l, rational<T> r) { return rational_impl$::_operator_lessequal(l, r) == 0; }
template <typename T> QEL_API int _operator_greaterequal(rational<T> l, rational<T> r) { return rational_impl$::_operator_less(l, r) == 0; }
// r != 0 compares r with 0/1 made from the literal.
template <typename T> QEL_API int _operator_notequal(rational<T> l, literal_zero_t) {
    rational<T> zero(literal_zero_t{});
    return rational_impl$::_operator_equal(l, zero) == 0;
}

template <typename T> QEL_API rational<T> _operator_unaryplus(rational<T> r) {
    return rational<T>{r.numerator, r.denominator};
}
template <typename T> QEL_API rational<T> _operator_unaryminus(rational<T> r) {
    T n = ops$::unaryminus(r.numerator);
    return rational<T>{n, r.denominator};
}
} // namespace rational_impl$

// ---- Arithmetic -----------------------------------------------------------------------------------------

namespace rational$ {
// l + r or l - r: over equal denominators the numerators alone, else over the cross products.
template <typename T, T (*Combine)(const T &, const T &)> rational<T> sum(const rational<T> & l, const rational<T> & r) {
    if (ops$::equal(l.denominator, r.denominator)) {
        T n = Combine(l.numerator, r.numerator);
        return rational<T>{n, l.denominator};
    }
    T p1 = ops$::multiply(l.numerator, r.denominator);
    T p2 = ops$::multiply(l.denominator, r.numerator);
    T n = Combine(p1, p2);
    T d = ops$::multiply(l.denominator, r.denominator);
    return rational<T>{n, d};
}
} // namespace rational$

namespace rational_impl$ {
template <typename T> QEL_API rational<T> _operator_add(rational<T> l, rational<T> r) {
    return rational$::sum<T, ops$::add<T>>(l, r);
}
template <typename T> QEL_API rational<T> _operator_subtract(rational<T> l, rational<T> r) {
    return rational$::sum<T, ops$::subtract<T>>(l, r);
}

template <typename T> QEL_API rational<T> _operator_multiply(rational<T> l, rational<T> r) {
    T n = ops$::multiply(l.numerator, r.numerator);
    T d = ops$::multiply(l.denominator, r.denominator);
    return rational<T>{n, d};
}
// A negative divisor's sign moves into its denominator first, so that the denominator product is
// positive; a zero divisor ends the program.
template <typename T> QEL_API rational<T> _operator_divide(rational<T> l, rational<T> r) {
    T zero = ops$::zero<T>();
    if (ops$::less(r.numerator, zero)) {
        T nn = ops$::unaryminus(r.numerator);
        T nd = ops$::unaryminus(r.denominator);
        r.numerator = nn;
        r.denominator = nd;
    }
    T n = ops$::multiply(l.numerator, r.denominator);
    T d = ops$::multiply(l.denominator, r.numerator);
    return rational<T>{n, d};
}

// l op= r: the operation on copies, then one assignment to l; gives a copy of the new l.
#define QEL_RATIONAL_COMPOUND(X) \
    X(_operator_addassign, _operator_add, +=) X(_operator_subassign, _operator_subtract, -=) \
    X(_operator_multassign, _operator_multiply, *=) X(_operator_divassign, _operator_divide, /=)
#define QEL_DEFINE(name, plain, op) \
    template <typename T> QEL_API rational<T> name(rational<T> & l, rational<T> r) { \
        rational<T> result = rational_impl$::plain(l, r); \
        l = result; \
        return l; \
    }
QEL_RATIONAL_COMPOUND(QEL_DEFINE)
#undef QEL_DEFINE

// l += 1 and l -= 1, through the fraction 1/1; ++ and -- of builtins.hh apply them.
template <typename T> QEL_API rational<T> _operator_addassign(rational<T> & l, literal_one_t) {
    rational<T> one(literal_one_t{});
    return rational_impl$::_operator_addassign(l, one);
}
template <typename T> QEL_API rational<T> _operator_subassign(rational<T> & l, literal_one_t) {
    rational<T> one(literal_one_t{});
    return rational_impl$::_operator_subassign(l, one);
}

// x \ y: each part raised to |y| by T's power, the parts swapped for a negative y (whose
// magnitude is taken modulo 2^64, so the most negative long gives 2^63).  A zero power in the new
// denominator ends the program.
template <typename T> QEL_API rational<T> _operator_exponential(rational<T> x, long y) {
    if (y < 0) {
        unsigned long e = 0ul - (unsigned long)y;
        T p = ops$::power(x.denominator, e);
        T q = ops$::power(x.numerator, e);
        return rational<T>{p, q};
    }
    T p = ops$::power(x.numerator, (unsigned long)y);
    T q = ops$::power(x.denominator, (unsigned long)y);
    return rational<T>{p, q};
}
template <typename T> QEL_API rational<T> _operator_expassign(rational<T> & x, long y) {
    rational<T> result = rational_impl$::_operator_exponential(x, y);
    x = result;
    return x;
}
} // namespace rational_impl$

// ---- Conversions --------------------------------------------------------------------------------------------

namespace rational_impl$ {
template <typename T> QEL_API double widen(rational<T> r) {
    double n = ops$::to_double(r.numerator);
    double d = ops$::to_double(r.denominator);
    return n / d;
}
} // namespace rational_impl$

// Ends the program: f has no fraction over the element type (not finite, or out of its range).
[[noreturn]] QEL_API void rational_narrow_range$(double f);

namespace rational$ {
// Whether the integral part of f >= 0 is a value of T (every finite f for a type without limits).
template <typename T> bool holds_integral_part(double f) {
    if constexpr (std::numeric_limits<T>::is_specialized && std::numeric_limits<T>::is_bounded)
        return f < ldexp(1.0, std::numeric_limits<T>::digits);
    else
        return true;
}

// Whether the next convergent's parts, m00 * ai + m01 over m10 * ai + m11 (all of them at least
// 0), are values of the fixed-width T.
template <typename T> bool next_fits(const T & m00, const T & m01, const T & m10, const T & m11, const T & ai) {
    T x;
    return !__builtin_mul_overflow(m10, ai, &x) && !__builtin_add_overflow(x, m11, &x) &&
           !__builtin_mul_overflow(m00, ai, &x) && !__builtin_add_overflow(x, m01, &x);
}

// The last convergent of f >= 0's continued fraction whose denominator is at most md.  The
// remainders of a double's expansion can cycle without end, so the loop relies on the growing
// denominator to reach md: for the basic integers it also ends where the next convergent would
// not fit T (a wrapped denominator would pass the bound) and where the next coefficient would not.
template <rational_convertible T> rational<T> convergent(double f, const T & md) {
    T m00 = ops$::one<T>(), m11 = ops$::one<T>(), m01 = ops$::zero<T>(), m10 = ops$::zero<T>();
    T ai;
    T t;
    for (;;) {
        ai = ops$::from_double<T>(f);
        if constexpr (ops$::basic_integer<T>) {
            if (!next_fits(m00, m01, m10, m11, ai)) break;
        }
        {
            T next = ops$::add(ops$::multiply(m10, ai), m11);
            if (!ops$::lessequal(next, md)) break;
        }
        t = ops$::add(ops$::multiply(m00, ai), m01);
        m01 = m00;
        m00 = t;
        t = ops$::add(ops$::multiply(m10, ai), m11);
        m11 = m10;
        m10 = t;
        double temp = ops$::to_double(ai);
        if (f == temp) break;           // the remainder was whole: the expansion has ended
        f = 1.0 / (f - temp);
        if (f > 2147483647.0) break;    // the next coefficient would exceed 2^31 - 1
        if (!holds_integral_part<T>(f)) break;  // a narrower T: its denominator would exceed md
    }
    return rational<T>{m00, m10};
}
} // namespace rational$

// The fraction nearest f among the convergents of its continued fraction whose denominator is at
// most md; with md <= 1 the integral part of f over 1.  A negative f is approximated through its
// magnitude and gets its sign back.  A NaN, an infinity, an f whose integral part does not fit T,
// or a negative f whose approximation is not 0 for an unsigned T (which cannot hold the sign) ends
// the program.
namespace rational_impl$ {
template <typename T> QEL_API rational<T> narrow(double f, T md) {
    bool negative = f < 0;
    double m = negative ? -f : f;
    if (!isfinite(f) || !rational$::holds_integral_part<T>(m)) rational_narrow_range$(f);
    T one = ops$::one<T>();
    rational<T> r = ops$::lessequal(md, one) ? rational<T>{ops$::from_double<T>(m), ops$::one<T>()}
                                              : rational$::convergent(m, md);
    if (!negative) return r;
    if constexpr (std::numeric_limits<T>::is_specialized && !std::numeric_limits<T>::is_signed) {
        T zero = ops$::zero<T>();
        if (!ops$::equal(r.numerator, zero)) rational_narrow_range$(f);
        return r;  // 0/1 needs no sign
    } else {
        return rational_impl$::_operator_unaryminus(r);
    }
}
} // namespace rational_impl$

// ---- Stream output ----------------------------------------------------------------------------------------

// T has an output operator for the stream type S.
template <typename T, typename S>
concept writable_on = requires(S & os, const T & v) {
    { _operator_bitor(os, v) } -> std::same_as<S &>;
};
// T has an output (input) operator in table form, as the basic types have; so then has rational<T>.
template <typename T>
concept table_writable = requires(const basic_ostream_data * t, void * os, const T & v) {
    { _operator_bitor(t, os, v) } -> std::same_as<void *>;
};
template <typename T>
concept table_readable = requires(const basic_istream_data * t, void * is, T & v) {
    { _operator_bitor(t, is, v) } -> std::same_as<void *>;
};
// The element types of the table forms.
template <typename T>
concept rational_table_writable = value_lifecycle<T> && table_writable<T>;
template <typename T>
concept rational_table_readable = rational_reduction<T> && table_readable<T>;

// Table forms.  Both need the stream type's full table (ostream_table, istream_table), whose first
// part is its basic table, through which they write and read.
//
// numerator, "/", denominator: no separator around the "/" (the character output disarms it).
namespace rational_impl$ {
template <typename T> QEL_API void * _operator_bitor(const ostream_data * table, void * os, rational<T> r) {
    const basic_ostream_data * t = &table->basic;
    void * after_numerator = _operator_bitor(t, os, r.numerator);
    void * after_slash = _operator_bitor(t, after_numerator, '/');
    return _operator_bitor(t, after_slash, r.denominator);
}
// The same, then the end of the output statement.
template <typename T> QEL_API void _operator_bitor_stmt(const ostream_data * table, void * os, rational<T> r) {
    rational_impl$::_operator_bitor(table, os, r);
    table->basic.ends(os);
}
} // namespace rational_impl$

// Typed forms: the table forms where T has its own, else the same steps over T's typed operator.
template <class D, value_lifecycle T>
    requires ostream<stream_type_t<D>> && writable_on<T, stream_type_t<D>>
stream_type_t<D> & _operator_bitor(D & os, rational<T> r) {
    using S = stream_type_t<D>;
    S & s = os;
    if constexpr (table_writable<T>) {
        return *static_cast<S *>(_operator_bitor(stream_tables<S>::ostream_table, &s, r));
    } else {
        S & after_numerator = _operator_bitor(s, r.numerator);
        S & after_slash = _operator_bitor(after_numerator, '/');
        return _operator_bitor(after_slash, r.denominator);
    }
}
template <class D, value_lifecycle T>
    requires ostream<stream_type_t<D>> && writable_on<T, stream_type_t<D>>
void _operator_bitor_stmt(D & os, rational<T> r) {
    using S = stream_type_t<D>;
    S & s = os;
    if constexpr (table_writable<T>) {
        _operator_bitor_stmt(stream_tables<S>::ostream_table, &s, r);
    } else {
        _operator_bitor(s, r);
        detail::table_of<S>()->ends(&s);
    }
}

// ---- Stream input ------------------------------------------------------------------------------------------

// T has an input operator for the stream type S.
template <typename T, typename S>
concept readable_on = requires(S & is, T & v) {
    { _operator_bitor(is, v) } -> std::same_as<S &>;
};

namespace rational$ {
// r's fields as they were read, normalised in place (a zero denominator ends the program).
template <rational_reduction T> void normalise_read(rational<T> & r) {
    T t = simplify(r.numerator, r.denominator);
    ops$::divassign(r.numerator, t);
    ops$::divassign(r.denominator, t);
}
} // namespace rational$

// Reads the numerator, then the denominator (as T's reader separates two values: no "/"), into
// r's fields, then normalises r in place; a denominator read as 0 ends the program.  An exception
// of T's reader that no handler resumes leaves at once, r as the reads left it.
namespace rational_impl$ {
template <typename T> QEL_API void * _operator_bitor(const istream_data * table, void * is, rational<T> & r) {
    const basic_istream_data * t = &table->basic;
    _operator_bitor(t, _operator_bitor(t, is, r.numerator), r.denominator);
    rational$::normalise_read(r);
    return is;
}
} // namespace rational_impl$
template <class D, rational_reduction T>
    requires istream<stream_type_t<D>> && readable_on<T, stream_type_t<D>>
stream_type_t<D> & _operator_bitor(D & is, rational<T> & r) {
    using S = stream_type_t<D>;
    S & s = is;
    if constexpr (table_readable<T>) {
        _operator_bitor(stream_tables<S>::istream_table, &s, r);
    } else {
        _operator_bitor(_operator_bitor(s, r.numerator), r.denominator);
        rational$::normalise_read(r);
    }
    return s;
}
template <class D, rational_reduction T>
    requires istream<stream_type_t<D>> && readable_on<T, stream_type_t<D>>
stream_type_t<D> & operator|(D & is, rational<T> & r) {
    return _operator_bitor(is, r);
}

// ---- C++ operators ------------------------------------------------------------------------------------------

template <rational_element T> bool operator==(const rational<T> & l, const rational<T> & r) { return _operator_equal(l, r) != 0; }
template <rational_element T> bool operator!=(const rational<T> & l, const rational<T> & r) { return _operator_notequal(l, r) != 0; }
template <rational_element T> bool operator<(const rational<T> & l, const rational<T> & r) { return _operator_less(l, r) != 0; }
template <rational_element T> bool operator<=(const rational<T> & l, const rational<T> & r) { return _operator_lessequal(l, r) != 0; }
template <rational_element T> bool operator>(const rational<T> & l, const rational<T> & r) { return _operator_greater(l, r) != 0; }
template <rational_element T> bool operator>=(const rational<T> & l, const rational<T> & r) { return _operator_greaterequal(l, r) != 0; }
template <rational_element T> bool operator!=(const rational<T> & l, literal_zero_t z) { return _operator_notequal(l, z) != 0; }
template <rational_element T> rational<T> operator+(const rational<T> & r) { return _operator_unaryplus(r); }
template <rational_element T> rational<T> operator-(const rational<T> & r) { return _operator_unaryminus(r); }
template <rational_element T> rational<T> operator+(const rational<T> & l, const rational<T> & r) { return _operator_add(l, r); }
template <rational_element T> rational<T> operator-(const rational<T> & l, const rational<T> & r) { return _operator_subtract(l, r); }
template <rational_element T> rational<T> operator*(const rational<T> & l, const rational<T> & r) { return _operator_multiply(l, r); }
template <rational_element T> rational<T> operator/(const rational<T> & l, const rational<T> & r) { return _operator_divide(l, r); }
#define QEL_DEFINE(name, plain, op) \
    template <rational_element T> rational<T> & operator op(rational<T> & l, const rational<T> & r) { \
        name(l, r); \
        return l; \
    }
QEL_RATIONAL_COMPOUND(QEL_DEFINE)
#undef QEL_DEFINE

// ---- The operations as programs call them ----------------------------------------------------------------

// The operations above are unconstrained templates, so that the names of the library's
// instantiations do not depend on how a compiler mangles constraints; what programs call is these,
// constrained by what each operation applies of T, each passing its arguments on unchanged.
// Each entry: the constraint, the result, the name, the parameters, the arguments.
#define QEL_RATIONAL_OPERATIONS(X, T) \
    X(rational_element, void, _constructor, (rational<T> & r), (r)) \
    X(rational_element, void, _constructor, (rational<T> & r, literal_zero_t z), (r, z)) \
    X(rational_element, void, _constructor, (rational<T> & r, literal_one_t o), (r, o)) \
    X(rational_element, void, _constructor, (rational<T> & r, T n), (r, n)) \
    X(rational_element, void, _constructor, (rational<T> & r, T n, T d), (r, n, d)) \
    X(rational_element, T, numerator, (rational<T> r), (r)) \
    X(rational_element, T, denominator, (rational<T> r), (r)) \
    X(rational_element, T, numerator, (rational<T> & r, T n), (r, n)) \
    X(rational_element, T, denominator, (rational<T> & r, T d), (r, d)) \
    X(rational_element, tuple2<T>, _operator_assign, (tuple2<T> & dst, rational<T> src), (dst, src)) \
    X(rational_element, int, _operator_equal, (rational<T> l, rational<T> r), (l, r)) \
    X(rational_element, int, _operator_notequal, (rational<T> l, rational<T> r), (l, r)) \
    X(rational_element, int, _operator_notequal, (rational<T> l, literal_zero_t z), (l, z)) \
    X(rational_element, int, _operator_less, (rational<T> l, rational<T> r), (l, r)) \
    X(rational_element, int, _operator_lessequal, (rational<T> l, rational<T> r), (l, r)) \
    X(rational_element, int, _operator_greater, (rational<T> l, rational<T> r), (l, r)) \
    X(rational_element, int, _operator_greaterequal, (rational<T> l, rational<T> r), (l, r)) \
    X(rational_element, rational<T>, _operator_unaryplus, (rational<T> r), (r)) \
    X(rational_element, rational<T>, _operator_unaryminus, (rational<T> r), (r)) \
    X(rational_element, rational<T>, _operator_add, (rational<T> l, rational<T> r), (l, r)) \
    X(rational_element, rational<T>, _operator_subtract, (rational<T> l, rational<T> r), (l, r)) \
    X(rational_element, rational<T>, _operator_multiply, (rational<T> l, rational<T> r), (l, r)) \
    X(rational_element, rational<T>, _operator_divide, (rational<T> l, rational<T> r), (l, r)) \
    X(rational_element, rational<T>, _operator_addassign, (rational<T> & l, rational<T> r), (l, r)) \
    X(rational_element, rational<T>, _operator_subassign, (rational<T> & l, rational<T> r), (l, r)) \
    X(rational_element, rational<T>, _operator_multassign, (rational<T> & l, rational<T> r), (l, r)) \
    X(rational_element, rational<T>, _operator_divassign, (rational<T> & l, rational<T> r), (l, r)) \
    X(rational_element, rational<T>, _operator_addassign, (rational<T> & l, literal_one_t o), (l, o)) \
    X(rational_element, rational<T>, _operator_subassign, (rational<T> & l, literal_one_t o), (l, o)) \
    X(rational_power, rational<T>, _operator_exponential, (rational<T> x, long y), (x, y)) \
    X(rational_power, rational<T>, _operator_expassign, (rational<T> & x, long y), (x, y)) \
    X(rational_convertible, double, widen, (rational<T> r), (r)) \
    X(rational_convertible, rational<T>, narrow, (double f, T md), (f, md)) \
    X(rational_table_writable, void *, _operator_bitor, (const ostream_data * table, void * os, rational<T> r), (table, os, r)) \
    X(rational_table_writable, void, _operator_bitor_stmt, (const ostream_data * table, void * os, rational<T> r), (table, os, r)) \
    X(rational_table_readable, void *, _operator_bitor, (const istream_data * table, void * is, rational<T> & r), (table, is, r))

#define QEL_FORWARD(constraint, result, name, parameters, arguments) \
    template <constraint T> result name parameters { return rational_impl$::name<T> arguments; }
QEL_RATIONAL_OPERATIONS(QEL_FORWARD, T)
#undef QEL_FORWARD

// ---- The library's instantiations -------------------------------------------------------------------------

// The library instantiates the record and every exported operation for the integer types with a
// power of their own: QEL_RATIONAL_INSTANCES(prefix, T), each preceded by prefix (extern here,
// nothing in the library, which defines them).
#define QEL_RATIONAL_INSTANCE(prefix) QEL_RATIONAL_INSTANCE_##prefix
#define QEL_RATIONAL_INSTANCE_extern(constraint, result, name, parameters, arguments) \
    extern template result rational_impl$::name parameters;
#define QEL_RATIONAL_INSTANCE_(constraint, result, name, parameters, arguments) \
    template result rational_impl$::name parameters;
#define QEL_RATIONAL_INSTANCES(prefix, T) \
    prefix template struct rational<T>; \
    QEL_RATIONAL_OPERATIONS(QEL_RATIONAL_INSTANCE(prefix), T)
#define QEL_DECLARE(T) QEL_RATIONAL_INSTANCES(extern, T)
QEL_WORD_INTEGER_TYPES(QEL_DECLARE)
#undef QEL_DECLARE

} // namespace qel
