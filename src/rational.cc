// The fatal stops of the rational operations and the library's instantiations for the integer
// element types.
#include "rational.hh"
#include <stdlib.h>
#include "fstream.hh"

namespace qel {

void rational_zero_denominator$() {
    qel::abort | "Invalid rational number construction: denominator cannot be equal to 0.";
    ::abort();  // the statement's end has aborted already
}

void rational_narrow_range$(double f) {
    qel::abort | "Invalid rational number approximation: narrow of" | f
               | "needs a finite value whose integral part fits the element type.";
    ::abort();
}

#define QEL_DEFINE(T) QEL_RATIONAL_INSTANCES(, T)
QEL_WORD_INTEGER_TYPES(QEL_DEFINE)
#undef QEL_DEFINE

} // namespace qel

namespace qel {
// The names the operations were exported under before the exported instances became those of
// unconstrained templates: the constrained templates' own instances, which programs built then
// call (g++ and clang up to 16 name them without their constraints).
#define QEL_EARLIER_NAME(constraint, result, name, parameters, arguments) template QEL_API result name parameters;
#define QEL_DEFINE(T) QEL_RATIONAL_OPERATIONS(QEL_EARLIER_NAME, T)
QEL_WORD_INTEGER_TYPES(QEL_DEFINE)
#undef QEL_DEFINE
#undef QEL_EARLIER_NAME
} // namespace qel
