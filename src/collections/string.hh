// The string type: one pointer to a string_res that the string allocates and owns.
//
// Substrings and characters taken from a non-const string are views: members of its share set,
// so assigning to them edits the string.  In C++ they are returned as string_view_proxy (or
// string_char_proxy for s[i]), types derived from string that cannot be copied: initialising a
// string from one calls string's copy constructor and gives an independent value, while assigning
// to one edits the source.
//     string t = s(1, 3);     // a copy: changing t leaves s alone
//     s(1, 3) = "xy";         // an edit of s
//     auto v = s(1, 3);       // v is the view itself
// The same operations on a const string give independent copies.
#pragma once
#include <compare>
#include <concepts>
#include <stddef.h>
#include <string.h>
#include <string_view>
#include "collections/string_res.hh"

namespace qel {

struct string;
struct string_view_proxy;
struct string_char_proxy;

// The result of the postfix share: a string made from it is a view of the whole of *s.
struct string_Share {
    string * s;
};

QEL_API void _constructor(string & s);
QEL_API void _constructor(string & s, const string & c);
QEL_API void _constructor(string & s, const string & s2, size_t maxlen);
QEL_API void _constructor(string & s, char c);
QEL_API void _constructor(string & s, const char * cs);
QEL_API void _constructor(string & s, const char * cs, size_t size);
QEL_API void _constructor(string & s, unsigned long rhs);
QEL_API void _constructor(string & s, long rhs);
QEL_API void _constructor(string & s, double rhs);
QEL_API void _constructor(string & s, long double rhs);
QEL_API void _constructor(string & s, _Complex double rhs);
QEL_API void _constructor(string & s, _Complex long double rhs);
QEL_API void _constructor(string & s, string_Share src);
QEL_API void _destructor(string & s);
// A view of len bytes from start of src.
void _constructor(string & s, string_res & src, size_t start, size_t len);
QEL_API string_Share __postfix_func_share(string & s);

QEL_API string & _operator_assign(string & s, const string & rhs);
QEL_API string & _operator_assign(string & s, char rhs);
QEL_API string & _operator_assign(string & s, const char * rhs);
QEL_API string & assign(string & s, const string & rhs, size_t n);
QEL_API string & assign(string & s, const char * rhs, size_t n);
QEL_API string & _operator_assign(string & s, unsigned long rhs);
QEL_API string & _operator_assign(string & s, long rhs);
QEL_API string & _operator_assign(string & s, double rhs);
QEL_API string & _operator_assign(string & s, long double rhs);
QEL_API string & _operator_assign(string & s, _Complex double rhs);
QEL_API string & _operator_assign(string & s, _Complex long double rhs);

QEL_API size_t strnlen(const string & s, size_t maxlen);
QEL_API char * strncpy(char * dst, const string & src, size_t n);
QEL_API char *& _operator_assign(char *& dst, const string & src);
QEL_API void _constructor(char *& dst, const string & src);

QEL_API string _operator_call(string & s, long start, long len);
QEL_API string _operator_call(string & s, long start);
QEL_API string _operator_call(const string & s, long start, long len);
QEL_API string _operator_call(const string & s, long start);
QEL_API char _operator_index(const string & s, size_t index);
QEL_API string _operator_index(string & s, size_t index);

QEL_API string & _operator_addassign(string & s, char c);
QEL_API string & _operator_addassign(string & s, const string & s2);
QEL_API string & _operator_addassign(string & s, const char * cs);
QEL_API void append(string & s, const string & s2, size_t maxlen);
QEL_API void append(string & s, const char * buffer, size_t bsize);
QEL_API string _operator_add(const string & s, char c);
QEL_API string _operator_add(char c, const string & s);
QEL_API string _operator_add(const string & s, const string & s2);
QEL_API string _operator_add(const char * cs, char c);
QEL_API string _operator_add(char c, const char * cs);
QEL_API string _operator_add(const char * cs1, const char * cs2);
QEL_API string _operator_add(const char * cs, const string & s);
QEL_API string _operator_add(const string & s, const char * cs);
QEL_API string _operator_add(char c1, char c2);
QEL_API string & _operator_multassign(string & s, long long factor);
QEL_API string _operator_multiply(const string & s, long long factor);
QEL_API string _operator_multiply(char c, long long factor);
QEL_API string _operator_multiply(const char * cs, long long factor);

QEL_API int strncmp(const string & s, const string & s2, size_t maxlen);
QEL_API int strncmp(const string & s, const char * cs, size_t maxlen);
QEL_API int strncmp(const char * cs, const string & s, size_t maxlen);
QEL_API size_t find(const string & s, char key);
QEL_API size_t find(const string & s, const string & key);
QEL_API size_t find(const string & s, const char * key);
QEL_API size_t find(const string & s, const char * key, size_t keysize);
QEL_API size_t find(const string & s, size_t start, char key);
QEL_API size_t find(const string & s, size_t start, const char * key);
QEL_API size_t find(const string & s, size_t start, const char * key, size_t keysize);
QEL_API size_t find(const string & s, size_t start, size_t len, const string & key, size_t kstart, size_t klen);
QEL_API bool startsWith(const string & s, const string & prefix);
QEL_API bool startsWith(const string & s, const char * prefix);
QEL_API bool startsWith(const string & s, const char * prefix, size_t prefixsize);
QEL_API bool endsWith(const string & s, const string & suffix);
QEL_API bool endsWith(const string & s, const char * suffix);
QEL_API bool endsWith(const string & s, const char * suffix, size_t suffixsize);
QEL_API string replace(const string & s, const string & from, const string & to);
QEL_API string translate(const string & s, int (*f)(int));
QEL_API size_t include(const string & s, int (*f)(int));
QEL_API size_t exclude(const string & s, int (*f)(int));

struct string {
    string_res * inner;

private:
    static const char * bytes_of(std::string_view v) { return v.data() != nullptr ? v.data() : ""; }

public:

    string() { _constructor(*this); }
    string(const string & c) { _constructor(*this, c); }
    string(const string & s2, size_t maxlen) { _constructor(*this, s2, maxlen); }
    explicit string(char c) { _constructor(*this, c); }
    string(const char * cs) { _constructor(*this, cs); }
    string(const char * cs, size_t size) { _constructor(*this, cs, size); }
    // An empty std::string_view may have no data at all; the byte operations want an address.
    string(std::string_view v) { _constructor(*this, bytes_of(v), v.size()); }
    explicit string(unsigned long v) { _constructor(*this, v); }
    explicit string(long v) { _constructor(*this, v); }
    explicit string(double v) { _constructor(*this, v); }
    explicit string(long double v) { _constructor(*this, v); }
    explicit string(_Complex double v) { _constructor(*this, v); }
    explicit string(_Complex long double v) { _constructor(*this, v); }
    // Other integers take the long or unsigned long form.
    template <std::integral T>
        requires(!std::same_as<T, char> && !std::same_as<T, bool> && !std::same_as<T, long> &&
                 !std::same_as<T, unsigned long>)
    explicit string(T v) {
        if constexpr (std::is_signed_v<T>) _constructor(*this, static_cast<long>(v));
        else _constructor(*this, static_cast<unsigned long>(v));
    }
    string(string_Share src) { _constructor(*this, src); }
    ~string() { _destructor(*this); }

    string & operator=(const string & rhs) { return _operator_assign(*this, rhs); }
    string & operator=(char c) { return _operator_assign(*this, c); }
    string & operator=(const char * cs) { return _operator_assign(*this, cs); }
    string & operator=(std::string_view v) { return assign(*this, bytes_of(v), v.size()); }
    template <typename N>
        requires(std::is_arithmetic_v<N> && !std::same_as<N, char> && !std::same_as<N, bool>)
    string & operator=(N v) {
        if constexpr (std::is_floating_point_v<N>) return _operator_assign(*this, v);
        else if constexpr (std::is_signed_v<N>) return _operator_assign(*this, static_cast<long>(v));
        else return _operator_assign(*this, static_cast<unsigned long>(v));
    }
    string & operator=(_Complex double v) { return _operator_assign(*this, v); }
    string & operator=(_Complex long double v) { return _operator_assign(*this, v); }

    // An append that fits behind a text alone at its heap's end is done in line (see
    // append_in_place); every other one calls the exported operation.
    string & operator+=(char c) {
        if (append_in_place(*inner, &c, 1)) return *this;
        return _operator_addassign(*this, c);
    }
    string & operator+=(const string & s2) { return _operator_addassign(*this, s2); }
    string & operator+=(const char * cs) {
        size_t n = strlen(cs);
        if (!append_in_place(*inner, cs, n)) append(*this, cs, n);
        return *this;
    }
    string & operator*=(long long factor) { return _operator_multassign(*this, factor); }

    // Views from a non-const string; copies from a const one.
    string_view_proxy operator()(long start, long len);
    string_view_proxy operator()(long start);
    string operator()(long start, long len) const { return _operator_call(*this, start, len); }
    string operator()(long start) const { return _operator_call(*this, start); }
    string_char_proxy operator[](size_t index);
    char operator[](size_t index) const { return _operator_index(*this, index); }

    // The text in the heap: valid until the next string operation that allocates in that heap.
    explicit operator std::string_view() const { return {inner->Handle.s, inner->Handle.lnth}; }

protected:
    struct unmade {};
    explicit string(unmade) {}     // inner is the caller's to construct
    friend string _operator_call(string & s, long start, long len);
    friend string _operator_call(string & s, long start);
    friend string _operator_index(string & s, size_t index);
};

// A view returned by s(start, len) and s(start): not copyable, so that a string initialised from
// it is a copy (string's copy constructor) and an assignment to it edits the source.
struct string_view_proxy : string {
    QEL_API string_view_proxy(string & s, long start, long len);
    QEL_API string_view_proxy(string & s, long start);
    string_view_proxy(const string_view_proxy &) = delete;
    using string::operator=;
    string & operator=(const string_view_proxy & rhs) { return _operator_assign(*this, rhs); }

protected:
    explicit string_view_proxy(unmade u) : string(u) {}
};

// The one-character view of s[i], which also reads as its character.
struct string_char_proxy : string_view_proxy {
    QEL_API string_char_proxy(string & s, size_t index);
    using string::operator=;
    string & operator=(const string_char_proxy & rhs) { return _operator_assign(*this, rhs); }
    operator char() const { return inner->Handle.s[0]; }
};

inline size_t len(const string & s) { return s.inner->Handle.lnth; }
inline size_t len(const char * cs) { return strlen(cs); }

inline string_view_proxy string::operator()(long start, long len) { return string_view_proxy(*this, start, len); }
inline string_view_proxy string::operator()(long start) { return string_view_proxy(*this, start); }
inline string_char_proxy string::operator[](size_t index) { return string_char_proxy(*this, index); }

inline string operator+(const string & s, char c) { return _operator_add(s, c); }
inline string operator+(char c, const string & s) { return _operator_add(c, s); }
inline string operator+(const string & s, const string & s2) { return _operator_add(s, s2); }
inline string operator+(const char * cs, const string & s) { return _operator_add(cs, s); }
inline string operator+(const string & s, const char * cs) { return _operator_add(s, cs); }
inline string operator*(const string & s, long long factor) { return _operator_multiply(s, factor); }

// Comparison of the texts, bytewise (a shorter text that is a prefix of the other is less).
inline int compare$(const string & a, const char * b, size_t lb) {
    return strcmp$(a.inner->Handle.s, a.inner->Handle.lnth, b, lb);
}
inline bool operator==(const string & a, const string & b) {
    return compare$(a, b.inner->Handle.s, b.inner->Handle.lnth) == 0;
}
inline bool operator==(const string & a, const char * b) { return compare$(a, b, strlen(b)) == 0; }
inline std::strong_ordering operator<=>(const string & a, const string & b) {
    return compare$(a, b.inner->Handle.s, b.inner->Handle.lnth) <=> 0;
}
inline std::strong_ordering operator<=>(const string & a, const char * b) { return compare$(a, b, strlen(b)) <=> 0; }

// Character classes.
struct charclass;
QEL_API void _constructor(charclass & s, const string & chars);
QEL_API void _constructor(charclass & s, const char * chars);
QEL_API void _constructor(charclass & s, const char * chars, size_t charssize);
QEL_API void _destructor(charclass & s);
QEL_API size_t exclude(const string & s, const charclass & mask);
QEL_API size_t include(const string & s, const charclass & mask);

struct charclass {
    charclass_res * inner;
    explicit charclass(const string & chars) { _constructor(*this, chars); }
    explicit charclass(const char * chars) { _constructor(*this, chars); }
    charclass(const char * chars, size_t charssize) { _constructor(*this, chars, charssize); }
    charclass(const charclass &) = delete;
    charclass & operator=(const charclass &) = delete;
    ~charclass() { _destructor(*this); }
};

} // namespace qel
