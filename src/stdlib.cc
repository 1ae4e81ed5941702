// Standard utilities: conversions and the random-number entry points.
#include "stdlib.hh"
#include <errno.h>
#include <limits>
#include <stdlib.h>
#include "bits/random.hh"
#include "interpose.hh"

namespace qel {
void no_memory_for$(size_t dim, size_t size) {
    abortf("**** Error **** insufficient heap memory available to allocate %zu elements of %zu bytes.", dim, size);
}

// ---- conversions ----

// Whether the number a libc conversion read from s has a minus sign (after the blanks it skips).
static bool negative$(const char * s) {
    while (isspace((unsigned char)*s)) s += 1;
    return *s == '-';
}

template <typename T> T strto$(const char * sptr, char ** eptr, int base) {
    using limits = std::numeric_limits<T>;
    if constexpr (std::same_as<T, long>) return strtol(sptr, eptr, base);
    else if constexpr (std::same_as<T, long long>) return strtoll(sptr, eptr, base);
    else if constexpr (std::same_as<T, unsigned long> || std::same_as<T, unsigned long long>) {
        // libc negates a negative text in the unsigned type; it is out of range here, as it is
        // for the narrower unsigned types.  The result of minus zero is zero, of any other
        // negative number not zero.  libc leaves the end unset for an invalid base: the caller's
        // end pointer is then left as it was, as libc leaves it.
        char * end = nullptr;
        T v = std::same_as<T, unsigned long> ? strtoul(sptr, &end, base) : strtoull(sptr, &end, base);
        if (end == nullptr) return v;
        if (eptr != nullptr) *eptr = end;
        if (v != 0 && end != sptr && negative$(sptr)) {
            errno = ERANGE;
            return 0;
        }
        return v;
    } else {
        // Narrower than long: read a long and refuse what does not fit (a negative text for an
        // unsigned type included), as libc does at its own width.
        long v = strtol(sptr, eptr, base);
        if (v < long(limits::min())) {
            errno = ERANGE;
            return limits::min();
        }
        if (v > long(limits::max())) {
            errno = ERANGE;
            return limits::max();
        }
        return T(v);
    }
}

template <typename E> E strto_real$(const char * sptr, char ** eptr) {
    if constexpr (std::same_as<E, float>) return strtof(sptr, eptr);
    else if constexpr (std::same_as<E, double>) return strtod(sptr, eptr);
    else return strtold(sptr, eptr);
}

template <strto_complex T> T strto_complex$(const char * sptr, char ** eptr) {
    using E = std::remove_reference_t<decltype(__real__ T{})>;
    if constexpr (std::same_as<E, float>) errno = 0;
    char * p;
    char * q = const_cast<char *>(sptr);         // where the last number read ended
    T z = 0;
    E re = strto_real$<E>(sptr, &p);
    if (p != sptr) {
        q = p;
        // The sign of the imaginary part must follow the real part at once: "3 4i" is no
        // complex number, though libc would skip the blank before the 4.
        if (*p == '+' || *p == '-') {
            E im = strto_real$<E>(p, &q);
            if (q != p && *q == 'i') {     // (no second number leaves q at p)
                __real__ z = re;
                __imag__ z = im;
                q += 1;
            }
        }
    }
    if (eptr != nullptr) *eptr = q;
    return z;
}

template <typename T> T strto$(const char * sptr, char ** eptr) {
    if constexpr (std::is_floating_point_v<T>) return strto_real$<T>(sptr, eptr);
    else return strto_complex$<T>(sptr, eptr);
}

#define QEL_STRTO_INTEGRAL_INSTANCE(T) template T strto$<T>(const char *, char **, int);
#define QEL_STRTO_FLOATING_INSTANCE(T) template T strto$<T>(const char *, char **);
QEL_INTEGER_TYPES(QEL_STRTO_INTEGRAL_INSTANCE)
QEL_FLOATING_TYPES(QEL_STRTO_FLOATING_INSTANCE)
QEL_COMPLEX_TYPES(QEL_STRTO_FLOATING_INSTANCE)
// The names the conversions were exported under before: the constrained templates' own instances,
// which programs built then call (g++ and clang up to 16 name them without their constraints).
#define QEL_STRTO_INTEGRAL_EARLIER(T) template QEL_API T strto<T>(const char *, char **, int);
#define QEL_STRTO_FLOATING_EARLIER(T) template QEL_API T strto<T>(const char *, char **);
QEL_INTEGER_TYPES(QEL_STRTO_INTEGRAL_EARLIER)
QEL_FLOATING_TYPES(QEL_STRTO_FLOATING_EARLIER)
QEL_COMPLEX_TYPES(QEL_STRTO_FLOATING_EARLIER)

// The conversion exceptions' type ids and tables are emitted here too, so that code which names
// them without instantiating convert finds them in the library.
[[gnu::used]] static const void * const conversion_exceptions$[] = {&out_of_range_vt, &invalid_argument_vt};

bool checkif(const char * s, int (*kind)(int)) {
    for (; *s != '\0'; s += 1)
        if (kind((unsigned char)*s) == 0) return false;
    return true;
}
bool checkif(const char * s, int (*kind)(int, locale_t), locale_t loc) {
    for (; *s != '\0'; s += 1)
        if (kind((unsigned char)*s, loc) == 0) return false;
    return true;
}
} // namespace qel

namespace qel {
xoshiro256pp_t __global_random_state;
}

extern "C" {
unsigned long __global_random_seed;

void set_seed(unsigned long seed) { qel::global_random_seed$(seed); }
unsigned long get_seed(void) { return __global_random_seed; }
unsigned long prng(void) { return qel::xoshiro256pp(qel::__global_random_state); }

void srandom(unsigned int seed) noexcept { srand48(long(seed)); }
long random(void) noexcept { return lrand48(); }
}

namespace qel {
// drand48() as an E, below 1 like drand48() itself: the values a float cannot tell from 1 round
// up to it, and become the float just below 1 instead.
template <typename E> static E unit$() {
    E v = E(drand48());
    if constexpr (std::same_as<E, float>) return v < 1.0f ? v : 0x1.fffffep-1f;
    else return v;
}

template <typename T> T random$() {
    if constexpr (std::same_as<T, long>) {
        return mrand48();
    } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
        return unit$<T>();
    } else {
        using E = decltype(__real__ T{});
        E re = unit$<E>();                   // the real part is drawn first
        E im = unit$<E>();
        T z;
        __real__ z = re;
        __imag__ z = im;
        return z;
    }
}

#define QEL_RANDOM_INSTANCE(T) template T random$<T>();
QEL_RANDOM_TYPES(QEL_RANDOM_INSTANCE)
#define QEL_RANDOM_EARLIER(T) template QEL_API T random<T>();     // the earlier names, as strto's
QEL_RANDOM_TYPES(QEL_RANDOM_EARLIER)
} // namespace qel
