// pair<R, S>: two values kept together, and the six comparisons of pairs, lexicographic: the first
// fields decide unless they are equal, and only then the second fields.  The field comparisons are
// the language's operators where the types have them, else C++'s (builtins.hh); each answer is
// exactly 1 or 0.
//
// Each operator takes its pairs by value, and calls each field comparison with fresh copies of the
// two fields, made just before the call and all destroyed, newest first, once the answer is known.
// A comparison that is not needed is not called and its fields are not copied.
#pragma once
#include "builtins.hh"

namespace qel {
// Construction, copy, assignment and destruction are C++'s own, field by field.
template <value_lifecycle R, value_lifecycle S> struct pair {
    R first;
    S second;
};

// The four orderings: R's strict comparison decides when it holds; then R's equality, when it does
// not hold, gives 0; then S's comparison decides.
template <typename Strict, typename Last, typename R, typename S>
int ordering$(const pair<R, S> & p, const pair<R, S> & q) {
    R p1(p.first), q1(q.first);
    if (Strict{}(p1, q1)) return 1;
    R p2(p.first), q2(q.first);
    if (!_operator_equal${}(p2, q2)) return 0;
    S p3(p.second), q3(q.second);
    return Last{}(p3, q3);
}
// Equality and inequality: Compare on the first fields gives Decided when it answers that; else
// Compare on the second fields decides.
template <typename Compare, int Decided, typename R, typename S>
int fieldwise$(const pair<R, S> & p, const pair<R, S> & q) {
    R p1(p.first), q1(q.first);
    if (Compare{}(p1, q1) == Decided) return Decided;
    S p2(p.second), q2(q.second);
    return Compare{}(p2, q2);
}

// name, C++'s operator, R's strict comparison, S's comparison.
#define QEL_PAIR_ORDERINGS(X) \
    X(_operator_less, <, _operator_less$, _operator_less$) \
    X(_operator_lessequal, <=, _operator_less$, _operator_lessequal$) \
    X(_operator_greater, >, _operator_greater$, _operator_greater$) \
    X(_operator_greaterequal, >=, _operator_greater$, _operator_greaterequal$)
#define QEL_DEFINE(name, op, strict, last) \
    template <value_lifecycle R, value_lifecycle S> \
        requires compares$<R, _operator_equal$> && compares$<R, strict> && compares$<S, last> \
    int name(pair<R, S> p, pair<R, S> q) { return ordering$<strict, last>(p, q); } \
    template <value_lifecycle R, value_lifecycle S> \
        requires compares$<R, _operator_equal$> && compares$<R, strict> && compares$<S, last> \
    bool operator op(const pair<R, S> & p, const pair<R, S> & q) { return name(p, q); }
QEL_PAIR_ORDERINGS(QEL_DEFINE)
#undef QEL_DEFINE

// == gives 0 as soon as a field differs; != gives 1 as soon as one does, and never asks equality.
#define QEL_PAIR_FIELDWISE(X) X(_operator_equal, ==, 0) X(_operator_notequal, !=, 1)
#define QEL_DEFINE(name, op, decided) \
    template <value_lifecycle R, value_lifecycle S> \
        requires compares$<R, name##$> && compares$<S, name##$> \
    int name(pair<R, S> p, pair<R, S> q) { return fieldwise$<name##$, decided>(p, q); } \
    template <value_lifecycle R, value_lifecycle S> \
        requires compares$<R, name##$> && compares$<S, name##$> \
    bool operator op(const pair<R, S> & p, const pair<R, S> & q) { return name(p, q); }
QEL_PAIR_FIELDWISE(QEL_DEFINE)
#undef QEL_DEFINE
} // namespace qel
