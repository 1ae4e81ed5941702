// The string units' internals: the byte heap's operations, and the direct entry points of
// string_res (which the exported forms call too: a call to an exported function goes through the
// PLT, as a program may replace it).  What every construction and destruction of a small value
// runs is defined here, in line: the ring operations, the look-up of the ambient context, and the
// common cases of construction from bytes and of destruction.
#pragma once
#include "collections/string_check.hh"
#include "collections/string_res.hh"
#include "stdlib.hh"

namespace qel {

void _constructor(VbyteHeap & heap, size_t size);
void _destructor(VbyteHeap & heap);
void MoveThisAfter(HandleNode & s, const HandleNode & h);
char * VbyteAlloc(VbyteHeap & heap, size_t size);
char * VbyteTryAdjustLast(VbyteHeap & heap, long delta);
void garbage(VbyteHeap & heap, int minreq);
void compaction(VbyteHeap & heap);
void extend(VbyteHeap & heap, int size);

// s right after n (both of one heap).
inline void AddThisAfter(HandleNode & s, HandleNode & n) {
    QEL_STRING_CHECK(n.ulink != nullptr, "n.ulink != 0p");
    QEL_STRING_CHECK(s.ulink == n.ulink, "s.ulink == n.ulink");
    s.flink = n.flink;
    s.blink = &n;
    n.flink->blink = &s;
    n.flink = &s;
}

// s out of its ring; its own links are left as they were.
inline void DeleteNode(HandleNode & s) {
    s.flink->blink = s.blink;
    s.blink->flink = s.flink;
}

// No position yet, at the ring's end.
inline void _constructor(HandleNode & h, VbyteHeap & vh) {
    h.s = nullptr;
    h.lnth = 0;
    h.ulink = &vh;
    AddThisAfter(h, *vh.Header.blink);
}
inline void _destructor(HandleNode & h) { DeleteNode(h); }

// The calling thread's ambient context; a thread that has none is given its default one.
string_sharectx & thread_default_sharectx();
inline string_sharectx & ambient_sharectx() {
    string_sharectx * ctx = ambient_string_sharectx;
    return QEL_LIKELY(ctx != nullptr) ? *ctx : thread_default_sharectx();
}

inline void alone(string_res & s) { s.shareSet_prev = s.shareSet_next = &s; }

// A new value's handle on the n bytes at `at` of heap, linked at the ring's end (where a text at
// the heap's end belongs), alone in its share set.
inline void settle(string_res & s, VbyteHeap & heap, char * at, size_t n, bool owns) {
    s.Handle.ulink = &heap;
    s.Handle.s = at;
    s.Handle.lnth = n;
    AddThisAfter(s.Handle, *heap.Header.blink);
    s.shareSet_owns_ulink = owns;
    alone(s);
}

// The n bytes from p at the heap's end, where they fit (fits$): no allocation, nothing moves.
inline char * bump_copy(VbyteHeap & heap, const char * p, size_t n) {
    char * at = heap.EndVbyte;
    heap.EndVbyte = at + n;
    memcpy(at, p, n);
    return at;
}

// _constructor(s, rhs, n): in line when the bytes fit behind the ambient heap's used part.
void make_from_bytes_general(string_res & s, const char * rhs, size_t n);
inline void make_from_bytes(string_res & s, const char * rhs, size_t n) {
    VbyteHeap * heap = ambient_sharectx().activeHeap;
    if (QEL_LIKELY(heap != nullptr && fits$(*heap, n))) {
        settle(s, *heap, bump_copy(*heap, rhs, n), n, false);
        return;
    }
    make_from_bytes_general(s, rhs, n);
}

// _destructor(s): out of the share set and the ring; the last member of a set that owns its heap
// deletes it.
inline void drop(string_res & s) {
    bool last = s.shareSet_next == &s;
    s.shareSet_next->shareSet_prev = s.shareSet_prev;
    s.shareSet_prev->shareSet_next = s.shareSet_next;
    VbyteHeap * heap = s.Handle.ulink;
    _destructor(s.Handle);
    if (QEL_UNLIKELY(s.shareSet_owns_ulink && last)) delete_(heap);
}

// Append of bsize bytes that belong to own's text (or to no value).
void append_bytes(string_res & str1, const char * buffer, size_t bsize, const HandleNode * own);

// Append of n bytes of src's text from start, found again through src's handle after the
// allocation (src may be str1 itself).
void append_part(string_res & str1, const string_res & src, size_t start, size_t n);

} // namespace qel
