// The string operations, forwarding to string_res, and the index rules of substrings.
#include "collections/string.hh"
#include "collections/string_internal.hh"
#include "collections/string_records_internal.hh"
#include <stdlib.h>
#include <string.h>
#include "interpose.hh"
#include "stdlib.hh"

namespace qel {

namespace {
// A new string_res for s, constructed by make from the raw storage.
template <typename F> void make(string & s, F make) {
    // The record is fetched before make runs, since make constructs the string_res in its storage.
    // s.inner is overwritten without being read, so s must not own a record yet.
    s.inner = take_record();
    make(*s.inner);
}

// The substring rules: a negative start counts from the end; a negative length takes the
// characters that end at start.  False when the range is empty and outside the text, which
// gives a new empty string instead of a view.  The steps run in 128 bits: any pair of longs is
// valid input (s(1, LONG_MAX) means "to the end") and no step may overflow.
bool substring_range(size_t n, long & start, long & len) {
    // With 128-bit steps even a len of LONG_MIN can be negated, and start plus len cannot wrap.
    const __int128 size = static_cast<long>(n);
    __int128 b = start, l = len;
    if (b < 0) b += size;
    if (l < 0) {
        // The character at start is the last one taken. With start 4 and len -3, l becomes 3 and b
        // becomes 4 - 3 + 1 = 2, so the range covers positions 2, 3 and 4.
        l = -l;
        b = b - l + 1;
    }
    // The test comes after both adjustments. A backward range that would begin before the text is
    // refused, not trimmed: start 1 with len -3 gives b = -1. A start equal to the size is refused
    // too, whereas suffix_range accepts it.
    if (b < 0 || b >= size) return false;
    // An overlong range is cut at the end of the text: for 5 characters, s(1, LONG_MAX) gets l =
    // 4.
    if (b + l > size) l = size - b;
    // Both values fit a long again, as b lies within the text and l is at most size - b. The
    // caller's start and len are changed just on this path; a false result leaves them as they
    // were.
    start = static_cast<long>(b);
    len = static_cast<long>(l);
    return true;
}

// s(start): from start to the end; a start outside -n to n gives a new empty string.
bool suffix_range(size_t n, long & start) {
    long size = static_cast<long>(n);
    // Adding a size to a negative start cannot overflow. For 5 characters, -2 becomes 3, while -6
    // becomes -1 and is refused below.
    if (start < 0) start += size;
    // A start equal to size passes and gives an empty view at the end of the text, still tied to
    // s.
    return start >= 0 && start <= size;
}

// v must come in unmade, because either branch gives it a new record. start and len are by-value
// copies that substring_range rewrites in place. The parameter len hides the function of that
// name, hence qel::len.
void make_substring(string & v, string & s, long start, long len) {
    if (substring_range(qel::len(s), start, len)) _constructor(v, *s.inner, start, len);
    else _constructor(v);
}
// suffix_range has already made start non-negative and no greater than len(s), so the subtraction
// cannot wrap.
void make_suffix(string & v, string & s, long start) {
    if (suffix_range(len(s), start)) _constructor(v, *s.inner, start, len(s) - start);
    else _constructor(v);
}

// Positions come back from string_res as int. A negative one would turn into a huge size_t, beyond
// any text length, so a test such as pos >= n also catches it.
size_t widen(int pos) { return static_cast<size_t>(static_cast<long>(pos)); }

// A repetition count below 0 repeats nothing.
unsigned long count(long long factor) { return factor < 0 ? 0 : static_cast<unsigned long>(factor); }
} // namespace

// ---- construction ----------------------------------------------------------------------------

void _constructor(string & s) {
    make(s, [](string_res & r) { _constructor(r); });
}
// COPY_VALUE asks for an independent value; the view constructors below pass SHARE_EDITS instead.
// This is what turns a view into a plain string when one is initialised from it.
void _constructor(string & s, const string & c) {
    make(s, [&](string_res & r) { _constructor(r, *c.inner, COPY_VALUE); });
}
void _constructor(string & s, const string & s2, size_t maxlen) {
    make(s, [&](string_res & r) { _constructor(r, *s2.inner, COPY_VALUE, maxlen); });
}
void _constructor(string & s, char c) {
    make(s, [&](string_res & r) { make_from_bytes(r, &c, 1); });
}
// The length is taken with strlen, so the text ends at the first zero byte. Bytes that may contain
// zeros need the form with a size.
void _constructor(string & s, const char * cs) {
    make(s, [&](string_res & r) { make_from_bytes(r, cs, strlen(cs)); });
}
void _constructor(string & s, const char * cs, size_t size) {
    make(s, [&](string_res & r) { make_from_bytes(r, cs, size); });
}
// For each number type this defines a constructor, which takes a new record, and an assignment,
// which keeps the record s already has.
#define QEL_NUMBER_CTOR(T)                                              \
    void _constructor(string & s, T rhs) {                              \
        make(s, [&](string_res & r) { _constructor(r, rhs); });         \
    }                                                                   \
    string & _operator_assign(string & s, T rhs) {                      \
        _operator_assign(*s.inner, rhs);                                \
        return s;                                                       \
    }
QEL_NUMBER_CTOR(unsigned long)
QEL_NUMBER_CTOR(long)
QEL_NUMBER_CTOR(double)
QEL_NUMBER_CTOR(long double)
QEL_NUMBER_CTOR(_Complex double)
QEL_NUMBER_CTOR(_Complex long double)
#undef QEL_NUMBER_CTOR

string_Share __postfix_func_share(string & s) { return {&s}; }
// string_Share carries a bare pointer, so the string it names must still exist when the view is
// made from it.
void _constructor(string & s, string_Share src) {
    make(s, [&](string_res & r) { _constructor(r, *src.s->inner, SHARE_EDITS); });
}
// start and len are passed on without a check at this level. make_substring and make_suffix trim
// them first; the index operations pass the index as given.
void _constructor(string & s, string_res & src, size_t start, size_t len) {
    make(s, [&](string_res & r) { _constructor(r, src, SHARE_EDITS, start, len); });
}
// drop still works on the string_res, so it has to run before the record is given back.
void _destructor(string & s) {
    drop(*s.inner);
    give_record(s.inner);
    s.inner = nullptr;
}

// The unmade base leaves inner unset, and make_substring then does the one construction. A
// default-constructed base would already own a record, and overwriting inner would lose it.
string_view_proxy::string_view_proxy(string & s, long start, long len) : string(unmade{}) {
    make_substring(*this, s, start, len);
}
string_view_proxy::string_view_proxy(string & s, long start) : string(unmade{}) { make_suffix(*this, s, start); }
string_char_proxy::string_char_proxy(string & s, size_t index) : string_view_proxy(unmade{}) {
    _constructor(*this, *s.inner, index, 1);
}

// ---- assignment ------------------------------------------------------------------------------

string & _operator_assign(string & s, const string & rhs) {
    // The assignment goes into the existing string_res and s.inner stays the same pointer.
    // Replacing the record instead would cut a view off from its source, and s(1, 3) = "xy" would
    // edit nothing.
    _operator_assign(*s.inner, *rhs.inner);
    return s;
}
string & _operator_assign(string & s, char rhs) {
    _operator_assign(*s.inner, rhs);
    return s;
}
string & _operator_assign(string & s, const char * rhs) {
    assign(*s.inner, rhs, strlen(rhs));
    return s;
}
string & assign(string & s, const string & rhs, size_t n) {
    assign(*s.inner, *rhs.inner, n);
    return s;
}
string & assign(string & s, const char * rhs, size_t n) {
    assign(*s.inner, rhs, n);
    return s;
}

// ---- length and C character arrays -----------------------------------------------------------

size_t strnlen(const string & s, size_t maxlen) { return len(s) < maxlen ? len(s) : maxlen; }

// n is the size of dst including the terminator, and unlike C's strncpy the result is terminated
// for every n above 0 and not padded with zeros. "hello" with n = 4 gives "hel" and a zero byte.
char * strncpy(char * dst, const string & src, size_t n) {
    // Without this return, n - 1 below would wrap to the largest size_t and the whole text would
    // be copied.
    if (n == 0) return dst;
    size_t l = n - 1 < len(src) ? n - 1 : len(src);
    memcpy(dst, src.inner->Handle.s, l);
    dst[l] = '\0';
    return dst;
}

// dst gets a new array that the caller owns. Its old value is neither read nor released, which
// lets the constructor form below pass an uninitialised pointer.
char *& _operator_assign(char *& dst, const string & src) {
    dst = aalloc<char>(len(src) + 1);
    memcpy(dst, src.inner->Handle.s, len(src));
    dst[len(src)] = '\0';
    return dst;
}
void _constructor(char *& dst, const string & src) { _operator_assign(dst, src); }

// ---- substrings and characters ---------------------------------------------------------------

string _operator_call(string & s, long start, long len) {
    // v starts unmade because make_substring constructs it. Returning one named local lets the
    // compiler build it directly in the caller's place; a real copy would run string's copy
    // constructor and turn the view into an independent value.
    string v{string::unmade{}};
    make_substring(v, s, start, len);
    return v;
}
string _operator_call(string & s, long start) {
    string v{string::unmade{}};
    make_suffix(v, s, start);
    return v;
}
string _operator_call(const string & s, long start, long len) {
    // The cast is needed because views are made from non-const strings. Nothing is written through
    // v; the result is copied from it while it is alive, and v ends with the call.
    string_view_proxy v(const_cast<string &>(s), start, len);
    return string(v);
}
string _operator_call(const string & s, long start) {
    string_view_proxy v(const_cast<string &>(s), start);
    return string(v);
}
char _operator_index(const string & s, size_t index) { return _operator_index(*s.inner, index); }
string _operator_index(string & s, size_t index) {
    string v{string::unmade{}};
    _constructor(v, *s.inner, index, 1);
    return v;
}

// ---- appending, concatenation, repetition ----------------------------------------------------

string & _operator_addassign(string & s, char c) {
    // A false result from append_in_place must mean that nothing was added, since append_bytes
    // then adds the character itself.
    if (!append_in_place(*s.inner, &c, 1)) append_bytes(*s.inner, &c, 1, nullptr);
    return s;
}
string & _operator_addassign(string & s, const string & s2) {
    // An allocation in the heap can end the validity of the text pointer, so the address of the
    // handle it came from goes along with it. Callers with plain C bytes pass null.
    append_bytes(*s.inner, s2.inner->Handle.s, len(s2), &s2.inner->Handle);
    return s;
}
string & _operator_addassign(string & s, const char * cs) {
    append_bytes(*s.inner, cs, strlen(cs), nullptr);
    return s;
}
void append(string & s, const string & s2, size_t maxlen) { append(*s.inner, *s2.inner, maxlen); }
void append(string & s, const char * buffer, size_t bsize) { append(*s.inner, buffer, bsize); }

// The left operand is copied (lazily when it lies in the ambient heap), the right one appended.
string _operator_add(const string & s, char c) {
    string r(s);
    r += c;
    return r;
}
string _operator_add(char c, const string & s) {
    string r(c);
    r += s;
    return r;
}
string _operator_add(const string & s, const string & s2) {
    string r(s);
    r += s2;
    return r;
}
// In C++, cs + c on these types is pointer arithmetic and cannot be overloaded, so this form is
// called by name. The same goes for the other forms without a string operand.
string _operator_add(const char * cs, char c) {
    string r(cs);
    r += c;
    return r;
}
string _operator_add(char c, const char * cs) {
    string r(c);
    r += cs;
    return r;
}
string _operator_add(const char * cs1, const char * cs2) {
    string r(cs1);
    r += cs2;
    return r;
}
string _operator_add(const char * cs, const string & s) {
    string r(cs);
    r += s;
    return r;
}
string _operator_add(const string & s, const char * cs) {
    string r(s);
    r += cs;
    return r;
}
string _operator_add(char c1, char c2) {
    string r(c1);
    r += c2;
    return r;
}

// s is edited in place; the multiply forms below apply this to a fresh copy and leave their
// operand alone.
string & _operator_multassign(string & s, long long factor) {
    _operator_multassign(*s.inner, count(factor));
    return s;
}
string _operator_multiply(const string & s, long long factor) {
    string r(s);
    r *= factor;
    return r;
}
string _operator_multiply(char c, long long factor) {
    string r(c);
    r *= factor;
    return r;
}
string _operator_multiply(const char * cs, long long factor) {
    string r(cs);
    r *= factor;
    return r;
}

// ---- comparison and search -------------------------------------------------------------------

namespace {
// Both texts must have at least maxlen bytes. Unlike C's strncmp, a shorter text does not end the
// comparison but aborts the program: "abc" against "abd" compares equal for maxlen 2 and aborts
// for 4.
int bounded_compare(const char * a, size_t la, const char * b, size_t lb, size_t maxlen) {
    if (maxlen > la || maxlen > lb)
        abortf("**** Error **** strncpy: maximum length %zu is greater than string lengths %zd or %zd.", maxlen,
               static_cast<ssize_t>(la), static_cast<ssize_t>(lb));
    return strcmp$(a, maxlen, b, maxlen);
}
} // namespace
int strncmp(const string & s, const string & s2, size_t maxlen) {
    return bounded_compare(s.inner->Handle.s, len(s), s2.inner->Handle.s, len(s2), maxlen);
}
int strncmp(const string & s, const char * cs, size_t maxlen) {
    return bounded_compare(s.inner->Handle.s, len(s), cs, strlen(cs), maxlen);
}
int strncmp(const char * cs, const string & s, size_t maxlen) {
    return bounded_compare(cs, strlen(cs), s.inner->Handle.s, len(s), maxlen);
}

// In these forms the search is done by string_res and the position widened. replace depends on a
// failed search giving len(s) or more.
size_t find(const string & s, char key) { return widen(find(*s.inner, key)); }
size_t find(const string & s, const string & key) { return widen(find(*s.inner, *key.inner)); }
size_t find(const string & s, const char * key) { return widen(find(*s.inner, key)); }
size_t find(const string & s, const char * key, size_t keysize) { return widen(find(*s.inner, key, keysize)); }
// The position found counts from the beginning of s, not from start; replace uses it that way.
size_t find(const string & s, size_t start, char key) { return widen(findFrom(*s.inner, start, key)); }
size_t find(const string & s, size_t start, const char * key) { return widen(findFrom(*s.inner, start, key)); }
size_t find(const string & s, size_t start, const char * key, size_t keysize) {
    return widen(findFrom(*s.inner, start, key, keysize));
}

// The key is key's klen bytes from kstart, searched for within s's len bytes from start; the
// result is a position in s, len(s) when there is no match.
size_t find(const string & s, size_t start, size_t len, const string & key, size_t kstart, size_t klen) {
    size_t n = qel::len(s), kn = qel::len(key);
    if (start >= n || kstart >= kn) return 0;
    // Both starts now lie inside their texts, so the differences are at least 1. Comparing with n
    // - start avoids the sum start + len, which would wrap for a very large len.
    if (len > n - start) len = n - start;
    if (klen > kn - kstart) klen = kn - kstart;
    const char * text = s.inner->Handle.s;
    const char * k = key.inner->Handle.s + kstart;
    if (klen == 0) return start;
    // A match must lie wholly inside the window. For "abcabc" with start 1, len 4 and key "abc", i
    // = 1 and 2 fail, and i = 3 would need 6 <= 5, so the result is 6.
    for (size_t i = start; i + klen <= start + len; i += 1)
        if (memcmp(text + i, k, klen) == 0) return i;
    return n;
}

bool startsWith(const string & s, const string & prefix) { return startsWith(*s.inner, *prefix.inner); }
bool startsWith(const string & s, const char * prefix) { return startsWith(*s.inner, prefix); }
bool startsWith(const string & s, const char * prefix, size_t prefixsize) {
    return startsWith(*s.inner, prefix, prefixsize);
}
bool endsWith(const string & s, const string & suffix) { return endsWith(*s.inner, *suffix.inner); }
bool endsWith(const string & s, const char * suffix) { return endsWith(*s.inner, suffix); }
bool endsWith(const string & s, const char * suffix, size_t suffixsize) {
    return endsWith(*s.inner, suffix, suffixsize);
}

// Left to right in one pass: the text between occurrences and each replacement are appended to
// the result, and what a replacement brings in is not searched again.  An empty from (a fault
// when s is not empty) replaces nothing.
string replace(const string & s, const string & from, const string & to) {
    size_t n = len(s), fl = len(from);
    size_t pos = find(s, from);
    if (fl == 0 || pos >= n) return string(s);
    string r;
    size_t done = 0;
    // done is the end of the last occurrence handled. Replacing "X" by "YY" in "aXbXc" appends "a"
    // and "YY", then "b" and "YY", and the tail "c" follows after the loop.
    while (pos < n) {
        append_part(*r.inner, *s.inner, done, pos - done);
        append(*r.inner, *to.inner, len(to));
        done = pos + fl;
        pos = widen(findFrom(*s.inner, done, *from.inner));
    }
    append_part(*r.inner, *s.inner, done, n - done);
    return r;
}

// The translated bytes are built aside and made one new text: an edit per character through
// one-character views would rewrite the whole text once per character.
string translate(const string & s, int (*f)(int)) {
    size_t n = len(s);
    char small[256] = {};
    // Texts of up to 256 bytes use the stack buffer. The :: picks C's malloc, not the template
    // that the charclass constructors call.
    char * out = n <= sizeof small ? small : static_cast<char *>(::malloc(n));
    // Read as unsigned char, each byte reaches f as 0 to 255, which functions like toupper
    // require; a plain char could be negative.
    const unsigned char * in = reinterpret_cast<const unsigned char *>(s.inner->Handle.s);
    for (size_t i = 0; i < n; i += 1) out[i] = static_cast<char>(f(in[i]));
    // r must have its own copy of the bytes here, as out is freed next or ends with the function.
    string r(out, n);
    if (out != small) ::free(out);
    return r;
}

// The result is the length of the leading run that f accepts, len(s) if it accepts all: "12ab"
// with isdigit gives 2. The pointer t is kept across the calls, so f must not do string operations
// that allocate in the heap of s.
size_t include(const string & s, int (*f)(int)) {
    const unsigned char * t = reinterpret_cast<const unsigned char *>(s.inner->Handle.s);
    size_t i = 0;
    while (i < len(s) && f(t[i]) != 0) i += 1;
    return i;
}
// The counterpart of include: it counts the leading characters that f rejects, so "ab12" with
// isdigit gives 2.
size_t exclude(const string & s, int (*f)(int)) {
    const unsigned char * t = reinterpret_cast<const unsigned char *>(s.inner->Handle.s);
    size_t i = 0;
    while (i < len(s) && f(t[i]) == 0) i += 1;
    return i;
}

// ---- character classes -----------------------------------------------------------------------

void _constructor(charclass & s, const string & chars) {
    // malloc supplies storage and the next line constructs the charclass_res in it; the destructor
    // undoes the two steps in reverse order.
    s.inner = malloc<charclass_res>();
    _constructor(*s.inner, *chars.inner);
}
void _constructor(charclass & s, const char * chars) { _constructor(s, chars, strlen(chars)); }
void _constructor(charclass & s, const char * chars, size_t charssize) {
    s.inner = malloc<charclass_res>();
    _constructor(*s.inner, chars, charssize);
}
void _destructor(charclass & s) {
    _destructor(*s.inner);
    free(s.inner);
    s.inner = nullptr;
}
size_t exclude(const string & s, const charclass & mask) { return widen(exclude(*s.inner, *mask.inner)); }
size_t include(const string & s, const charclass & mask) { return widen(include(*s.inner, *mask.inner)); }

} // namespace qel
