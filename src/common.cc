// Division with remainder for int, long and long long, through libc.
#include "common.hh"
#include <stddef.h>
#include <stdlib.h>

namespace qel {

// libc's records and the tuples share their layout, so programs may treat one as the other.
#define QEL_CHECK_LAYOUT(T, rec) \
    static_assert(sizeof(tuple2<T>) == sizeof(rec) && offsetof(tuple2<T>, first) == offsetof(rec, quot) && \
                  offsetof(tuple2<T>, second) == offsetof(rec, rem));
QEL_CHECK_LAYOUT(int, div_t)
QEL_CHECK_LAYOUT(long, ldiv_t)
QEL_CHECK_LAYOUT(long long, lldiv_t)
#undef QEL_CHECK_LAYOUT

namespace {
template <typename T, typename Rec> tuple2<T> tuple_of(Rec r) { return {r.quot, r.rem}; }
} // namespace

// Qualified: inside qel an unqualified div is this family itself.
tuple2<int> div(int num, int denom) { return tuple_of<int>(::div(num, denom)); }
tuple2<long> div(long num, long denom) { return tuple_of<long>(::ldiv(num, denom)); }
tuple2<long long> div(long long num, long long denom) { return tuple_of<long long>(::lldiv(num, denom)); }

} // namespace qel
