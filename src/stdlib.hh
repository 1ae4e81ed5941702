// Standard utilities: typed allocation, conversions, random numbers, searching and sorting.
#pragma once
#include <concepts>
#include <ctype.h>
#include <errno.h>
#include <locale.h>
#include <new>
#include <stddef.h>
#include <string_view>
#include <stdlib.h>
#include <string.h>
#include <type_traits>
#include <utility>
#include "assert.hh"
#include "bits/defs.hh"
#include "bits/nul_terminated.hh"
#include "bits/random.hh"
#include "bits/types.hh"
#include "builtins.hh"
#include "exception.hh"
#include "heap.hh"

// ---- typed allocation ------------------------------------------------------------------------
// Allocation by element type: the storage has the type's alignment (at least the 16 every block
// has).  The result type is the first template argument: malloc<T>(), alloc<T>(dim, args...),
// new_<T>(args...).  Inside namespace qel the untyped functions are written ::malloc, ::free, ...
// (the typed ones hide them).
namespace qel {
// The named arguments of alloc.  A null address means the argument was not given.
struct T_resize {
    void * addr;             // a block to resize: its contents are not kept
};
struct T_realloc {
    void * addr;             // a block to reallocate: its contents are kept
};
// How to fill the new storage: 'N' none, 'c' the byte c, 'T' the value of T in t repeated, 'a' the
// first nelem bytes of at, 'A' a copy of at.
template <typename T> struct T_fill {
    char tag;
    size_t nelem = 0;
    char c = 0;
    T * at = nullptr;
    unsigned char t[64];     // for 'T': T's bytes; a larger T cannot be given this way

    explicit T_fill(char tag) : tag(tag) {}
    T_fill(char tag, size_t nelem, char c) : tag(tag), nelem(nelem), c(c) {}
};

// The postfix calls p`realloc and c`fill.
inline T_realloc __postfix_func_realloc(void * a) { return T_realloc{a}; }
template <typename T> T_fill<T> __postfix_func_fill(char c) { return T_fill<T>('c', 0, c); }

template <typename T> inline constexpr size_t alloc_align$ = alignof(T) > 16 ? alignof(T) : 16;

template <typename T> T * malloc() {
    if constexpr (alignof(T) <= 16) return static_cast<T *>(::malloc(sizeof(T)));
    else return static_cast<T *>(::memalign(alignof(T), sizeof(T)));
}
template <typename T> T * aalloc(size_t dim) {
    if constexpr (alignof(T) <= 16) return static_cast<T *>(::aalloc(dim, sizeof(T)));
    else return static_cast<T *>(::amemalign(alignof(T), dim, sizeof(T)));
}

// Fills [ptr + copy_end, ptr + size) as tag says.  A 'T' copy that would pass the end is cut there
// (only a reallocated block whose old size is no multiple of tsize gives one).
inline void alloc_fill$(char * ptr, size_t copy_end, size_t size, size_t tsize, char tag, char c, size_t nelem,
                        const void * at, const void * t) {
    switch (tag) {
    case 'c':
        memset(ptr + copy_end, c, size - copy_end);
        break;
    case 'T':
        for (size_t i = copy_end; i < size; i += tsize) memcpy(ptr + i, t, tsize < size - i ? tsize : size - i);
        break;
    case 'a':
    case 'A': {
        // Nothing to copy may come with no array at all (an empty one), which memcpy must not see.
        size_t n = tag == 'a' && nelem < size - copy_end ? nelem : size - copy_end;
        if (n != 0) memcpy(ptr + copy_end, at, n);
        break;
    }
    default:                 // 'N' and anything else: no fill
        break;
    }
}

// The engine: Dim elements of T at alignment Align, in place of Resize.addr (contents dropped) or of
// Realloc.addr (contents kept), or new; then the fill past what was kept.  Null when Dim × sizeof(T)
// overflows, or for the impossible sizes of the allocator; nothing is filled then, and a block to
// reallocate is left untouched.
template <typename T> T * alloc_internal$(size_t Dim, T_resize Resize, T_realloc Realloc, size_t Align, T_fill<T> Fill) {
    constexpr size_t tsize = sizeof(T);
    size_t size;
    if (__builtin_mul_overflow(Dim, tsize, &size)) return nullptr;
    size_t copy_end = 0;
    void * ptr;
    if (Resize.addr != nullptr) {
        ptr = qel::resize(Resize.addr, Align, size);
    } else if (Realloc.addr != nullptr) {
        if (Fill.tag != 'N') {
            copy_end = ::malloc_size(Realloc.addr);
            if (copy_end > size) copy_end = size;
        }
        ptr = qel::realloc(Realloc.addr, Align, size);
    } else {
        ptr = ::memalign(Align, size);
    }
    if (ptr == nullptr) return nullptr;
    if (Fill.tag == 'T') qel_assert(tsize <= sizeof(Fill.t));
    alloc_fill$(static_cast<char *>(ptr), copy_end, size, tsize, Fill.tag, Fill.c, Fill.nelem, Fill.at, Fill.t);
    return static_cast<T *>(ptr);
}
// The arguments are folded left to right: the last of a kind wins, and a reallocation argument
// cancels a resize argument before it.
template <typename T, typename... Rest>
T * alloc_internal$(size_t Dim, T_resize, T_realloc, size_t Align, T_fill<T> Fill, T_realloc r, Rest... rest) {
    return alloc_internal$<T>(Dim, T_resize{nullptr}, r, Align, Fill, rest...);
}
template <typename T, typename... Rest>
T * alloc_internal$(size_t Dim, T_resize Resize, T_realloc Realloc, size_t Align, T_fill<T>, T_fill<T> f, Rest... rest) {
    return alloc_internal$<T>(Dim, Resize, Realloc, Align, f, rest...);
}

template <typename A, typename T>
concept alloc_arg = std::same_as<A, T_realloc> || std::same_as<A, T_fill<T>>;

template <typename T, typename... Args>
    requires(alloc_arg<Args, T> && ...)
T * alloc(Args... args) {
    return alloc_internal$<T>(1, T_resize{nullptr}, T_realloc{nullptr}, alloc_align$<T>, T_fill<T>('N'), args...);
}
template <typename T, typename... Args>
    requires(alloc_arg<Args, T> && ...)
T * alloc(size_t dim, Args... args) {
    return alloc_internal$<T>(dim, T_resize{nullptr}, T_realloc{nullptr}, alloc_align$<T>, T_fill<T>('N'), args...);
}

// Ends the process as the allocator's exhaustion does, for dim elements of size bytes that no block
// can hold: the report a caller gives where typed allocation answered null (a size that cannot be
// represented) instead of keeping the null, and that names the request by its two factors.
[[noreturn]] QEL_API void no_memory_for$(size_t dim, size_t size);

template <typename T> void free(T * ptr) { ::free(const_cast<void *>(static_cast<const void *>(ptr))); }
template <typename T, typename... Rest> void free(T * ptr, Rest... rest) {
    free(ptr);
    free(rest...);
}

// One object: storage from malloc<T>(), then T's constructor with args.
template <typename T, typename... Args>
    requires std::constructible_from<T, Args...>
T * new_(Args &&... args) {
    return ::new (static_cast<void *>(malloc<T>())) T(std::forward<Args>(args)...);
}
// T's destructor when ptr is not null; then free(ptr), which counts a null free too.
template <typename T> void delete_(T * ptr) {
    if (ptr != nullptr) ptr->~T();
    free(ptr);
}

// dim elements, each constructed from args, in order.  A type of size 0 gets a block holding the
// count instead, since the block's size cannot tell it.
template <typename T, typename... Args>
    requires std::constructible_from<T, Args &...>
T * anew(size_t dim, Args &&... args) {
    T * arr;
    if constexpr (sizeof(T) == 0) {
        size_t * count = alloc<size_t>();
        *count = dim;
        arr = reinterpret_cast<T *>(count);
    } else {
        arr = alloc<T>(dim);
        if (arr == nullptr) return nullptr;     // dim × sizeof(T) overflows: nothing to construct in
    }
    for (size_t i = 0; i < dim; i += 1) ::new (static_cast<void *>(&arr[i])) T(args...);
    return arr;
}
// Destroys the elements from the last to the first, then frees the array; null does nothing.
template <typename T> void adelete(T * arr) {
    if (arr == nullptr) return;
    if constexpr (!std::is_trivially_destructible_v<T>) {
        size_t dim;
        if constexpr (sizeof(T) == 0) dim = *reinterpret_cast<size_t *>(arr);
        else dim = ::malloc_size(arr) / sizeof(T);
        for (size_t i = dim; i > 0; i -= 1) arr[i - 1].~T();
    }
    ::free(arr);
}
template <typename T, typename... Rest> void adelete(T * arr, Rest... rest) {
    adelete(arr);
    adelete(rest...);
}
} // namespace qel

// ---- conversions ------------------------------------------------------------------------------
// Text to numbers.  strto<T>(text, &end[, base]) converts a prefix as libc's routines do and never
// raises: a failure shows in the end position (and in errno = ERANGE for a value out of T's range,
// clamped to T's limit as libc clamps, also for types narrower than the libc routine used).  For
// every unsigned type a negative number is out of range (ERANGE, result 0); minus zero is zero.
// Complex text is a real part immediately followed by a signed imaginary part and i: 3.5-2e1i.
namespace qel {
template <typename T>
concept strto_integral = listed<T, integer_types>;
template <typename T>
concept strto_complex = listed<T, complex_types>;
template <typename T>
concept strto_floating = listed<T, floating_types> || strto_complex<T>;

// The library's conversions, one exported instantiation per listed type.  They are unconstrained
// templates, so that their names do not depend on how a compiler mangles constraints; strto,
// which the listed types alone satisfy, is what programs call.
template <typename T> QEL_API T strto$(const char * sptr, char ** eptr, int base);
template <typename T> QEL_API T strto$(const char * sptr, char ** eptr);
template <strto_integral T> T strto(const char * sptr, char ** eptr, int base) { return strto$<T>(sptr, eptr, base); }
template <strto_floating T> T strto(const char * sptr, char ** eptr) { return strto$<T>(sptr, eptr); }

// Whether kind holds for every character of s (true for the empty text).
QEL_API bool checkif(const char * s, int (*kind)(int));
QEL_API bool checkif(const char * s, int (*kind)(int, locale_t), locale_t loc);

// What convert raises: a value outside the type's range, a text that is no number (followed by
// nothing but spaces and tabs).
QEL_EXCEPTION_C(out_of_range, exception_t, "out_of_range")
QEL_EXCEPTION_C(invalid_argument, exception_t, "invalid_argument")

template <typename T>
concept convertible = value_lifecycle<T> && (strto_integral<T> || strto_floating<T>);

// The whole text as a T (integers in base 10); leading blanks go where strto skips them.  The range
// test comes first: a text both out of range and followed by garbage raises out_of_range.
template <convertible T> T convert(const char * sptr) {
    char * eptr;
    bool ok = true;
    errno = 0;
    T val;
    if constexpr (strto_integral<T>) val = strto<T>(sptr, &eptr, 10);
    else val = strto<T>(sptr, &eptr);
    // A complex number ends in its i; a failure ends where the last number read ended, and no
    // number ends in an i (nor in the i of inf or infinity).
    if constexpr (strto_complex<T>) ok = eptr != sptr && eptr[-1] == 'i';
    if (errno == ERANGE) {
        out_of_range except;
        $throw(except);
    }
    if (!ok || eptr == sptr || (*eptr != '\0' && !checkif(eptr, isblank))) {
        invalid_argument except;
        $throw(except);
    }
    return val;
}

// The same for a std::string_view (or a std::string), read up to its first NUL; strto tells in
// used (when not null) how many characters it read, where the C form sets an end pointer (0 for
// an invalid base, which reads nothing and leaves the C form's end pointer as it was).
template <convertible T> T convert(std::string_view text) { return convert<T>(nul_terminated$(text).c_str()); }
template <strto_integral T> T strto(std::string_view text, size_t * used, int base) {
    nul_terminated$ s(text);
    char * end = const_cast<char *>(s.c_str());
    T v = strto<T>(s.c_str(), &end, base);
    if (used != nullptr) *used = size_t(end - s.c_str());
    return v;
}
template <strto_floating T> T strto(std::string_view text, size_t * used) {
    nul_terminated$ s(text);
    char * end;
    T v = strto<T>(s.c_str(), &end);
    if (used != nullptr) *used = size_t(end - s.c_str());
    return v;
}
} // namespace qel

// ---- random numbers --------------------------------------------------------------------------
// Two independent sources: the library's own process-wide 64-bit generator (prng, seeded at
// start-up from the counter register; its seed is __global_random_seed, in bits/random.hh), and
// libc's 48-bit generator behind srandom and random.
extern "C" {
// Reseeds the process-wide generator.  Weak, like prng: a replacement elsewhere in the process
// (a program's or a threading runtime's) serves every caller.
QEL_WEAK void set_seed(unsigned long seed);
// The seed last given to the process-wide generator (the start-up seed until set_seed is called).
QEL_API unsigned long get_seed(void);
// The next 64-bit value of the process-wide generator.
QEL_WEAK unsigned long prng(void);

// libc's names, for the whole process: srand48 with the seed, and lrand48, so other code keeps
// libc's promise that random() is never negative.
QEL_API void srandom(unsigned int seed) noexcept;
QEL_API long random(void) noexcept;
}

namespace qel {
// The result types of the language's random(): long is the signed mrand48 value, the floating
// types drand48, the complex types two drand48 draws (real part first).
#define QEL_RANDOM_TYPES(X) X(long) X(float) X(double) X(float _Complex) X(double _Complex) X(long double _Complex)
template <typename T>
concept random_result = listed<T, QEL_TYPE_LIST$(QEL_RANDOM_TYPES)>;

// Exported for each result type, unconstrained like strto$ (above).
template <typename T> QEL_API T random$();
template <random_result T> T random() { return random$<T>(); }
} // namespace qel

// ---- searching and sorting -------------------------------------------------------------------
// Binary search and sorting over plain sorted arrays.  Elements need only the value operations and
// a less-than; two values are equivalent when neither is less than the other.  The two-type
// family searches records of type E by the key of type K that getKey(const E &) returns.  The
// pointer and the index form of a search differ in their result type only, given first:
// bsearch<size_t>(key, vals, dim) or bsearch<const T *>(key, vals, dim).
namespace qel {
// The less-than is the language's _operator_less where the type has one (an enumeration's compares
// positions), else C++'s <.
template <typename T>
concept ordered = value_lifecycle<T> && compares$<T, _operator_less$>;
template <typename E, typename K>
concept keyed = value_lifecycle<E> && ordered<K> && requires(const E & e) {
    { getKey(e) } -> std::same_as<K>;
};
// An index (size_t) or a pointer into the array.
template <typename R, typename E>
concept search_result = std::same_as<R, size_t> || std::same_as<R, E *> || std::same_as<R, const E *>;

// Every test works on fresh copies of its operands, as a by-value less-than does.
template <typename T> inline bool less$(T a, T b) { return _operator_less${}(a, b) != 0; }

// How a search reaches an element's key: the element itself, or getKey of it (anew for each use).
template <typename T> struct self_key$ {
    static const T & get(const T & v) { return v; }
};
template <typename E> struct get_key$ {
    static auto get(const E & e) { return getKey(e); }
};

// The three-way comparison libc's bsearch and qsort get: a is the key (or an element), b an element.
template <typename K, typename E, typename Key> int cmp$(const void * a, const void * b) {
    const K & key = *static_cast<const K *>(a);
    const E & elem = *static_cast<const E *>(b);
    {
        auto && k = Key::get(elem);
        if (less$<K>(key, k)) return -1;
    }
    auto && k = Key::get(elem);
    return less$<K>(k, key) ? 1 : 0;
}

template <typename R, typename K, typename E, typename Key>
R bsearch$(const K & key, const E * vals, size_t dim) {
    if constexpr (std::same_as<R, size_t>) {
        const E * p = bsearch$<const E *, K, E, Key>(key, vals, dim);
        return p == nullptr ? dim : size_t(p - vals);
    } else {
        return static_cast<R>(::bsearch(&key, vals, dim, sizeof(E), cmp$<K, E, Key>));
    }
}

// Lower bound: the first index whose key is not less than key; upper bound: the first index whose
// key is greater than key.  Half-open [l, h); m is floor((l + h) / 2) without overflow.
template <bool Upper, typename R, typename K, typename E, typename Key>
R bound$(const K & key, const E * vals, size_t dim) {
    size_t l = 0, h = dim;
    while (l < h) {
        size_t m = l + (h - l) / 2;
        auto && k = Key::get(vals[m]);
        if constexpr (Upper) {
            if (less$<K>(key, k)) h = m;
            else l = m + 1;
        } else {
            if (less$<K>(k, key)) l = m + 1;
            else h = m;
        }
    }
    if constexpr (std::same_as<R, size_t>) return l;
    else return const_cast<R>(vals + l);     // one past the last element when l == dim
}

// One type: the elements are the keys.
template <typename R, ordered T>
    requires search_result<R, T>
R bsearch(T key, const T * vals, size_t dim) {
    return bsearch$<R, T, T, self_key$<T>>(key, vals, dim);
}
template <typename R, ordered T>
    requires search_result<R, T>
R bsearchl(T key, const T * vals, size_t dim) {
    return bound$<false, R, T, T, self_key$<T>>(key, vals, dim);
}
template <typename R, ordered T>
    requires search_result<R, T>
R bsearchu(T key, const T * vals, size_t dim) {
    return bound$<true, R, T, T, self_key$<T>>(key, vals, dim);
}

// Records searched by key.
template <typename R, typename E, typename K>
    requires keyed<E, K> && search_result<R, E>
R bsearch(K key, const E * vals, size_t dim) {
    return bsearch$<R, K, E, get_key$<E>>(key, vals, dim);
}
template <typename R, typename E, typename K>
    requires keyed<E, K> && search_result<R, E>
R bsearchl(K key, const E * vals, size_t dim) {
    return bound$<false, R, K, E, get_key$<E>>(key, vals, dim);
}
template <typename R, typename E, typename K>
    requires keyed<E, K> && search_result<R, E>
R bsearchu(K key, const E * vals, size_t dim) {
    return bound$<true, R, K, E, get_key$<E>>(key, vals, dim);
}

// Ascending by the less-than; equivalent elements end up adjacent in an order libc's qsort picks.
template <ordered T> void qsort(T * vals, size_t dim) { ::qsort(vals, dim, sizeof(T), cmp$<T, T, self_key$<T>>); }
} // namespace qel
