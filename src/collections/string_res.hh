// The representation of string values: a handle on text in a compacting byte heap, and a
// membership in a share set.
//
// A VbyteHeap is one buffer filled from its low end by bumping a pointer; every text in it has a
// HandleNode, and the handles form a ring in ascending order of position.  Nothing is freed
// inside the buffer: when a request does not fit, the heap slides every live text down
// (compaction) or moves them into a larger buffer (extension).  Handles are linked by address,
// so heaps, handles, contexts and values are pinned: none of these types can be copied or moved
// by C++; copies are made only through their constructors with an explicit mode.
//
// Which heap a new value uses is decided by the calling thread's ambient sharing context, the
// top of that thread's stack of string_sharectx records.  A thread that pushed none uses a
// default context of its own (the main thread's is default_string_sharectx).  Values that share
// a heap must be used by one thread at a time.
#pragma once
#include <stddef.h>
#include <string.h>
#include "bits/defs.hh"

namespace qel {

struct VbyteHeap;

struct HandleNode {
    HandleNode * flink;      // next handle in the heap's ring
    HandleNode * blink;      // previous handle in the ring
    VbyteHeap * ulink;       // the heap that holds the text
    char * s;                // first byte of the text
    size_t lnth;             // length in bytes

    HandleNode() = default;  // the fields are the caller's to fill in
    HandleNode(const HandleNode &) = delete;
    HandleNode & operator=(const HandleNode &) = delete;
};

struct VbyteHeap {
    int NoOfCompactions;     // compactions, those inside an extension included
    int NoOfExtensions;      // times the buffer was replaced by a larger one
    int NoOfReductions;      // never changes
    int InitSize;            // the size at construction: the smallest growth step
    int CurrSize;            // the buffer's size
    char * StartVbyte;       // start of the buffer
    char * EndVbyte;         // first free byte
    void * ExtVbyte;         // end of the buffer
    HandleNode Header;       // sentinel of the ring

    explicit VbyteHeap(size_t size);
    ~VbyteHeap();
    VbyteHeap(const VbyteHeap &) = delete;
    VbyteHeap & operator=(const VbyteHeap &) = delete;
};

enum StringSharectx_Mode { NEW_SHARING = 0, NO_SHARING = 1 };

struct string_sharectx;
QEL_API void _constructor(string_sharectx & ctx, StringSharectx_Mode mode);
QEL_API void _destructor(string_sharectx & ctx);

// A sharing context: pushed on the calling thread's stack by construction, removed by
// destruction (in any order).  NEW_SHARING makes a shared heap of 1000 bytes; under NO_SHARING
// every new value gets a private heap and copies are made at once.
struct string_sharectx {
    VbyteHeap * activeHeap;  // null under NO_SHARING
    string_sharectx * older; // the context that was ambient before this one

    explicit string_sharectx(StringSharectx_Mode mode) { _constructor(*this, mode); }
    ~string_sharectx() { _destructor(*this); }
    string_sharectx(const string_sharectx &) = delete;
    string_sharectx & operator=(const string_sharectx &) = delete;
};

// The calling thread's context stack, and the main thread's bottom context, made by the last
// start-up step and destroyed by the first shutdown step.
QEL_API extern thread_local string_sharectx * ambient_string_sharectx __attribute__((tls_model("initial-exec")));
QEL_API extern string_sharectx default_string_sharectx;

// ---- probes and tuning -----------------------------------------------------------------------
extern "C" {
QEL_API VbyteHeap * DEBUG_string_heap(void);
QEL_API unsigned long DEBUG_string_bytes_avail_until_gc(VbyteHeap * heap);
QEL_API unsigned long DEBUG_string_bytes_in_heap(VbyteHeap * heap);
QEL_API unsigned long DEBUG_string_num_compactions(VbyteHeap * heap);
QEL_API const char * DEBUG_string_heap_start(VbyteHeap * heap);
QEL_API void TUNING_set_string_heap_liveness_threshold(double val);
}

// ---- string_res ------------------------------------------------------------------------------
enum StrResInitMode { COPY_VALUE = 0, SHARE_EDITS = 1 };

struct string_res;
struct charclass_res;

QEL_API void _constructor(string_res & s);
QEL_API void _constructor(string_res & s, const char * rhs, size_t rhslnth);
QEL_API void _constructor(string_res & s, long rhs);
QEL_API void _constructor(string_res & s, unsigned long rhs);
QEL_API void _constructor(string_res & s, double rhs);
QEL_API void _constructor(string_res & s, long double rhs);
QEL_API void _constructor(string_res & s, _Complex double rhs);
QEL_API void _constructor(string_res & s, _Complex long double rhs);
QEL_API void _constructor(string_res & s, VbyteHeap & heap, const char * rhs, size_t rhslnth);
QEL_API void _constructor(string_res & s, const string_res & s2, StrResInitMode mode, size_t start, size_t len);
QEL_API void _destructor(string_res & s);

QEL_API string_res & assign_(string_res & s, const char * buffer, size_t bsize, const string_res * valSrc);
QEL_API string_res & _operator_assign(string_res & s, const string_res & rhs);
QEL_API string_res & assign(string_res & s, const string_res & src, size_t maxlen);
QEL_API string_res & assign(string_res & s, const char * buffer, size_t bsize);
QEL_API string_res & _operator_assign(string_res & s, char c);
QEL_API string_res & _operator_assign(string_res & s, long rhs);
QEL_API string_res & _operator_assign(string_res & s, unsigned long rhs);
QEL_API string_res & _operator_assign(string_res & s, double rhs);
QEL_API string_res & _operator_assign(string_res & s, long double rhs);
QEL_API string_res & _operator_assign(string_res & s, _Complex double rhs);
QEL_API string_res & _operator_assign(string_res & s, _Complex long double rhs);
QEL_API void assignAt(const string_res & s, size_t index, char val);
QEL_API void append(string_res & str1, const char * buffer, size_t bsize);
QEL_API void append(string_res & s, const string_res & s2, size_t maxlen);
QEL_API void _operator_multassign(string_res & s, unsigned long factor);

QEL_API char _operator_index(const string_res & s, size_t index);
QEL_API int strcmp$(const char * s1, size_t l1, const char * s2, size_t l2);
QEL_API int find(const string_res & s, char search);
QEL_API int findFrom(const string_res & s, size_t fromPos, char search);
QEL_API int find(const string_res & s, const char * search, size_t searchsize);
QEL_API int findFrom(const string_res & s, size_t fromPos, const char * search, size_t searchsize);
QEL_API int find(const string_res & s, const string_res & search);
QEL_API int findFrom(const string_res & s, size_t fromPos, const string_res & search);
QEL_API int find(const string_res & s, const char * search);
QEL_API int findFrom(const string_res & s, size_t fromPos, const char * search);
QEL_API bool includes(const string_res & s, const string_res & search);
QEL_API bool includes(const string_res & s, const char * search);
QEL_API bool includes(const string_res & s, const char * search, size_t searchsize);
QEL_API bool startsWith(const string_res & s, const char * prefix, size_t prefixsize);
QEL_API bool startsWith(const string_res & s, const string_res & prefix);
QEL_API bool startsWith(const string_res & s, const char * prefix);
QEL_API bool endsWith(const string_res & s, const char * suffix, size_t suffixsize);
QEL_API bool endsWith(const string_res & s, const string_res & suffix);
QEL_API bool endsWith(const string_res & s, const char * suffix);

QEL_API void _constructor(charclass_res & s, const char * chars, size_t charssize);
QEL_API void _constructor(charclass_res & s, const char * chars);
QEL_API void _constructor(charclass_res & s, const string_res & chars);
QEL_API void _destructor(charclass_res & s);
QEL_API bool test(const charclass_res & mask, char c);
QEL_API int exclude(const string_res & s, const charclass_res & mask);
QEL_API int include(const string_res & s, const charclass_res & mask);

// The append that needs no allocation, in line on the hot path: s alone in its share set, its
// text ending at the heap's end, and n more bytes fitting behind it.  Then the bytes are copied
// there and the result is true.  Otherwise nothing changes and the result is false: the caller
// goes on to the exported append, which treats that case the same way.
inline bool append_in_place(string_res & s, const char * p, size_t n);

// White-box checks for tests: the first broken invariant of a heap (ring order, links, every
// text inside the used part) or of a value's share set (links, one heap and one ownership, every
// member in its heap's ring, a private heap holding this set alone), or null when all hold.
QEL_API const char * DEBUG_string_heap_fault(const VbyteHeap * heap);
QEL_API const char * DEBUG_string_res_fault(const string_res & s);
// A collection as an allocation of minreq bytes would run it (compaction or extension).
QEL_API void DEBUG_string_collect(VbyteHeap * heap, int minreq);

struct string_res {
    HandleNode Handle;           // the text
    bool shareSet_owns_ulink;    // the share set owns its (private) heap
    string_res * shareSet_prev;  // previous member of the share set
    string_res * shareSet_next;  // next member of the share set

    string_res() { _constructor(*this); }
    string_res(const char * rhs, size_t rhslnth) { _constructor(*this, rhs, rhslnth); }
    string_res(const char * rhs) { _constructor(*this, rhs, strlen(rhs)); }
    explicit string_res(char c) { _constructor(*this, &c, 1); }
    explicit string_res(long v) { _constructor(*this, v); }
    explicit string_res(unsigned long v) { _constructor(*this, v); }
    explicit string_res(double v) { _constructor(*this, v); }
    explicit string_res(long double v) { _constructor(*this, v); }
    explicit string_res(_Complex double v) { _constructor(*this, v); }
    explicit string_res(_Complex long double v) { _constructor(*this, v); }
    string_res(VbyteHeap & heap, const char * rhs, size_t rhslnth) { _constructor(*this, heap, rhs, rhslnth); }
    string_res(const string_res & s2, StrResInitMode mode, size_t start, size_t len) {
        _constructor(*this, s2, mode, start, len);
    }
    string_res(const string_res & s2, StrResInitMode mode) { _constructor(*this, s2, mode, 0, s2.Handle.lnth); }
    string_res(const string_res & s2, StrResInitMode mode, size_t maxlen) {
        _constructor(*this, s2, mode, 0, maxlen < s2.Handle.lnth ? maxlen : s2.Handle.lnth);
    }
    // No copy or move by accident: a copy names its mode.
    string_res(const string_res &) = delete;
    ~string_res() { _destructor(*this); }

    string_res & operator=(const string_res & rhs) { return _operator_assign(*this, rhs); }
    string_res & operator=(const char * c) { return assign(*this, c, strlen(c)); }
    string_res & operator=(char c) { return _operator_assign(*this, c); }
    string_res & operator+=(const string_res & s2) {
        append(*this, s2, s2.Handle.lnth);
        return *this;
    }
    string_res & operator+=(const char * c) {
        size_t n = strlen(c);
        if (!append_in_place(*this, c, n)) append(*this, c, n);
        return *this;
    }
    string_res & operator+=(char c) {
        if (!append_in_place(*this, &c, 1)) append(*this, &c, 1);
        return *this;
    }
    string_res & operator*=(unsigned long factor) {
        _operator_multassign(*this, factor);
        return *this;
    }
    char operator[](size_t index) const { return _operator_index(*this, index); }
};

inline size_t len(const string_res & s) { return s.Handle.lnth; }
// Whether n bytes fit behind the heap's used part: then an allocation moves nothing.
inline bool fits$(const VbyteHeap & heap, size_t n) {
    return n <= static_cast<size_t>(static_cast<const char *>(heap.ExtVbyte) - heap.EndVbyte);
}
inline bool append_in_place(string_res & s, const char * p, size_t n) {
    VbyteHeap & heap = *s.Handle.ulink;
    char * end = s.Handle.s + s.Handle.lnth;
    if (s.shareSet_next != &s || end != heap.EndVbyte || !fits$(heap, n)) return false;
    memcpy(end, p, n);
    heap.EndVbyte = end + n;
    s.Handle.lnth += n;
    return true;
}
inline void _constructor(string_res & s, const char * rhs) { _constructor(s, rhs, strlen(rhs)); }
inline void _constructor(string_res & s, char c) { _constructor(s, &c, 1); }
inline void _constructor(string_res & s, const string_res & s2, StrResInitMode mode) {
    _constructor(s, s2, mode, 0, s2.Handle.lnth);
}
inline void _constructor(string_res & s, const string_res & s2, StrResInitMode mode, size_t maxlen) {
    _constructor(s, s2, mode, 0, maxlen < s2.Handle.lnth ? maxlen : s2.Handle.lnth);
}
inline string_res & _operator_assign(string_res & s, const char * c) { return assign(s, c, strlen(c)); }
inline string_res & _operator_addassign(string_res & s, const string_res & s2) { return s += s2; }
inline string_res & _operator_addassign(string_res & s, char c) { return s += c; }
inline string_res & _operator_addassign(string_res & s, const char * c) { return s += c; }

struct charclass_res {
    union {
        string_res chars;    // a private copy of the set's characters
    };
    charclass_res(const char * c, size_t n) { _constructor(*this, c, n); }
    explicit charclass_res(const char * c) { _constructor(*this, c); }
    explicit charclass_res(const string_res & c) { _constructor(*this, c); }
    charclass_res(const charclass_res &) = delete;
    charclass_res & operator=(const charclass_res &) = delete;
    ~charclass_res() { _destructor(*this); }
};

} // namespace qel
