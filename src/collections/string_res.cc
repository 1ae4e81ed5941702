// string_res values: construction, share sets, edits and their propagation, appending, and the
// queries.  Any allocation in a heap may move every text in it, so a position held across one is
// taken again from its handle afterwards.
#include "collections/string_res.hh"
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "collections/string_internal.hh"
#include "stdlib.hh"

namespace qel {

namespace {
inline uintptr_t addr(const void * p) { return reinterpret_cast<uintptr_t>(p); }
inline char * end_of(const string_res & s) { return s.Handle.s + s.Handle.lnth; }

bool in_buffer(const VbyteHeap & heap, const char * p, size_t n) {
    return n != 0 && addr(p) >= addr(heap.StartVbyte) && addr(p) < addr(heap.ExtVbyte);
}

// The bytes of an edit or an append, found again after an allocation in heap that may move them:
// through the handle of the value they belong to, or from a copy set aside when they lie in the
// heap without a known owner (or when the caller rewrites the heap in place).
class bytes_ref {
    const char * raw = nullptr;
    const HandleNode * owner = nullptr;
    size_t off = 0;
    char * aside = nullptr;
    char small[64];

public:
    bytes_ref(const VbyteHeap & heap, const char * p, size_t n, const HandleNode * own, bool in_place) {
        if (!in_buffer(heap, p, n)) {
            raw = p;
        } else if (own != nullptr && own->ulink == &heap && !in_place) {
            owner = own;
            off = p - own->s;
        } else {
            char * to = n <= sizeof small ? small : (aside = static_cast<char *>(::malloc(n)));
            memcpy(to, p, n);
            raw = to;
        }
    }
    bytes_ref(const bytes_ref &) = delete;
    ~bytes_ref() { ::free(aside); }
    const char * get() const { return owner != nullptr ? owner->s + off : raw; }
};

bool member_of(const string_res & s, const string_res * p) {
    const string_res * m = &s;
    do {
        if (m == p) return true;
        m = m->shareSet_next;
    } while (m != &s);
    return false;
}

// n bytes from p (belonging to own, when known) at the heap's end.
char * alloc_copy(VbyteHeap & heap, const char * p, size_t n, const HandleNode * own) {
    if (QEL_LIKELY(fits$(heap, n))) return bump_copy(heap, p, n);
    bytes_ref src(heap, p, n, own, false);
    char * at = VbyteAlloc(heap, n);
    memcpy(at, src.get(), n);
    return at;
}

// Eager construction: into heap, or into a new private heap of exactly n bytes when heap is null.
// own is the handle of the value the bytes belong to, when there is one.
void eager(string_res & s, VbyteHeap * heap, const char * rhs, size_t n, const HandleNode * own) {
    bool owns = heap == nullptr;
    if (owns) heap = new_<VbyteHeap>(n);
    settle(s, *heap, alloc_copy(*heap, rhs, n, own), n, owns);
}

// Private heaps are rewritten in place, which can leave members out of ring order: sorted again
// by insertion (a private heap holds one share set, and an edit disturbs few of its handles).
void sort_ring(VbyteHeap & heap) {
    HandleNode * header = &heap.Header;
    HandleNode * h = header->flink;
    while (h != header) {
        HandleNode * next = h->flink;
        if (h->blink != header && addr(h->blink->s) > addr(h->s)) {
            HandleNode * at = h->blink;
            while (at != header && addr(at->s) > addr(h->s)) at = at->blink;
            DeleteNode(*h);
            AddThisAfter(*h, *at);
        }
        h = next;
    }
}

void locateInShareSet(string_res & s, string_res *& startPeer, string_res *& endPeer) {
    startPeer = endPeer = &s;
    for (string_res * p = s.shareSet_next; p != &s; p = p->shareSet_next) {
        if (addr(p->Handle.s) < addr(startPeer->Handle.s)) startPeer = p;
        if (addr(end_of(*p)) > addr(end_of(*endPeer))) endPeer = p;
    }
}

// Every member of s's set, retargeted onto the new span text.  Old positions are taken as
// offsets from the span's start before anything changes, so the new span may lie in another
// buffer.
void assignEditSet(string_res & s, string_res * startPeer, string_res * endPeer, char * resultSesStart,
                   size_t resultSesLnth, const HandleNode * pad, size_t bsize) {
    char * beforeBegin = startPeer->Handle.s;
    size_t beforeLen = s.Handle.s - beforeBegin;
    size_t oldLnth = s.Handle.lnth;
    size_t a = beforeLen, b = beforeLen + oldLnth;            // s's old start and end, as offsets
    size_t spanEnd = end_of(*endPeer) - beforeBegin;

    s.Handle.s = resultSesStart + beforeLen;
    s.Handle.lnth = bsize;
    if (pad != nullptr) MoveThisAfter(s.Handle, *pad);
    size_t limit = resultSesLnth;
    for (string_res * p = s.shareSet_next; p != &s; p = p->shareSet_next) {
        QEL_STRING_CHECK(addr(p->Handle.s) >= addr(beforeBegin), "p->Handle.s >= beforeBegin");
        size_t ps = p->Handle.s - beforeBegin, pe = ps + p->Handle.lnth;
        if (ps >= b) {
            QEL_STRING_CHECK(ps <= spanEnd, "p->Handle.s <= afterBegin + afterLen");
            QEL_STRING_CHECK(pe <= spanEnd, "p->Handle.s + p->Handle.lnth <= afterBegin + afterLen");
            p->Handle.s = resultSesStart + (limit - (spanEnd - ps));
        } else if (ps <= a) {
            p->Handle.s = resultSesStart + ps;
            if (pe <= a) {
            } else if (pe < b) {
                p->Handle.lnth = beforeLen - ps;
            } else {
                QEL_STRING_CHECK(pe <= spanEnd, "p->Handle.s + p->Handle.lnth <= afterBegin + afterLen");
                p->Handle.lnth = p->Handle.lnth + bsize - oldLnth;
            }
        } else {
            QEL_STRING_CHECK(ps < b, "p->Handle.s < afterBegin");
            QEL_STRING_CHECK(pe >= a, "p->Handle.s + p->Handle.lnth >= beforeBegin + beforeLen");
            if (pe < b) {
                p->Handle.s = s.Handle.s;
                p->Handle.lnth = 0;
            } else {
                p->Handle.s = end_of(s);
                p->Handle.lnth = pe - b;
            }
        }
        if (pad != nullptr) MoveThisAfter(p->Handle, *pad);
    }
}

// assign_ with the owner of the new bytes (to find them again after an allocation) apart from
// valSrc (the value s may come to share without a copy).
string_res & edit(string_res & s, const char * buffer, size_t bsize, const HandleNode * own, const string_res * valSrc) {
    string_res *startPeer, *endPeer;
    locateInShareSet(s, startPeer, endPeer);
    QEL_STRING_CHECK(addr(endPeer->Handle.s) >= addr(startPeer->Handle.s),
                     "shareSetEndPeer->Handle.s >= shareSetStartPeer->Handle.s");
    size_t origEditSetLength = end_of(*endPeer) - startPeer->Handle.s;
    QEL_STRING_CHECK(origEditSetLength >= s.Handle.lnth, "origEditSetLength >= s.Handle.lnth");
    VbyteHeap & heap = *s.Handle.ulink;
    size_t prefixLen = s.Handle.s - startPeer->Handle.s;
    size_t suffixLen = end_of(*endPeer) - end_of(s);
    long delta = static_cast<long>(bsize) - static_cast<long>(s.Handle.lnth);
    size_t newLnth = origEditSetLength + delta;

    if (s.shareSet_owns_ulink) {
        // A private heap holds this set alone: the span is rewritten in place.
        char * prefixStartOrig = startPeer->Handle.s;
        char * suffixStartOrig = end_of(s);
        bytes_ref src(heap, buffer, bsize, own, true);
        char * oldBytes = VbyteTryAdjustLast(heap, delta);
        if (oldBytes == nullptr) {
            memmove(suffixStartOrig + delta, suffixStartOrig, suffixLen);
            memcpy(s.Handle.s, src.get(), bsize);
            assignEditSet(s, startPeer, endPeer, prefixStartOrig, newLnth, nullptr, bsize);
        } else {
            char * dest = VbyteAlloc(heap, newLnth);
            memcpy(dest, prefixStartOrig, prefixLen);
            memcpy(dest + prefixLen, src.get(), bsize);
            memcpy(dest + prefixLen + bsize, suffixStartOrig, suffixLen);
            assignEditSet(s, startPeer, endPeer, dest, newLnth, nullptr, bsize);
            ::free(oldBytes);
        }
        sort_ring(heap);
        return s;
    }
    if (s.Handle.lnth == origEditSetLength && valSrc != nullptr && valSrc->Handle.ulink == &heap &&
        !member_of(s, valSrc)) {
        // s and its members come to look at valSrc's bytes.
        assignEditSet(s, startPeer, endPeer, valSrc->Handle.s, valSrc->Handle.lnth, &valSrc->Handle, bsize);
        return s;
    }
    // The new span text at the heap's end, allocated whole; every source is read after the
    // allocation, through the handles.
    bytes_ref src(heap, buffer, bsize, own, false);
    char * dest = VbyteAlloc(heap, newLnth);
    // A compaction closes gaps between members, so the span may have shrunk.
    prefixLen = s.Handle.s - startPeer->Handle.s;
    suffixLen = end_of(*endPeer) - end_of(s);
    newLnth = prefixLen + bsize + suffixLen;
    memcpy(dest, startPeer->Handle.s, prefixLen);
    memcpy(dest + prefixLen, src.get(), bsize);
    memcpy(dest + prefixLen + bsize, end_of(s), suffixLen);
    HandleNode pasting;
    pasting.ulink = &heap;
    pasting.s = dest;
    pasting.lnth = newLnth;
    AddThisAfter(pasting, *heap.Header.blink);
    assignEditSet(s, startPeer, endPeer, dest, newLnth, &pasting, bsize);
    DeleteNode(pasting);
    return s;
}

// str1's text followed by the appended bytes at a fresh place at the heap's end, and str1's
// handle re-linked at the ring's end; the caller sets the new length.
void move_to_end(string_res & str1, const bytes_ref & src, size_t bsize) {
    VbyteHeap & heap = *str1.Handle.ulink;
    char * to = VbyteAlloc(heap, str1.Handle.lnth + bsize);
    memcpy(to, str1.Handle.s, str1.Handle.lnth);
    memcpy(to + str1.Handle.lnth, src.get(), bsize);
    str1.Handle.s = to;
    MoveThisAfter(str1.Handle, *heap.Header.blink);
}

// Appending to a value alone in its set.
void append_alone(string_res & str1, const char * buffer, size_t bsize, const HandleNode * own) {
    VbyteHeap & heap = *str1.Handle.ulink;
    size_t clnth = str1.Handle.lnth + bsize;
    if (buffer == end_of(str1) && addr(buffer) + bsize <= addr(heap.EndVbyte) && in_buffer(heap, buffer, bsize)) {
        // the bytes already follow the text
    } else if (end_of(str1) == heap.EndVbyte && fits$(heap, bsize)) {
        bump_copy(heap, buffer, bsize);
    } else if (end_of(str1) == heap.EndVbyte) {
        bytes_ref src(heap, buffer, bsize, own, false);
        char * at = VbyteAlloc(heap, bsize);
        if (at == end_of(str1)) {
            memcpy(at, src.get(), bsize);
        } else {
            // not reached while the ring is in order: a collection keeps the last run last
            move_to_end(str1, src, bsize);
        }
    } else {
        bytes_ref src(heap, buffer, bsize, own, false);
        move_to_end(str1, src, bsize);
    }
    str1.Handle.lnth = clnth;
}

// Whether every other member of s's set lies wholly at or before s's start.
bool others_before(const string_res & s) {
    for (const string_res * p = s.shareSet_next; p != &s; p = p->shareSet_next)
        if (addr(end_of(*p)) > addr(s.Handle.s)) return false;
    return true;
}

// Appending to a value with other members changes that value alone: its text and the new bytes
// go to a fresh place at the heap's end, it stays in its set, and every other member keeps its
// text and its position (an empty one at the value's old end stays there).  Where the value's
// text lay does not matter, and appending no bytes moves the value all the same.  When the value
// already ends at the heap's end with every other member before it, growing it in place leaves
// the same relations between the members, so repeated appends (a repetition) copy only the new
// bytes.
void append_member(string_res & str1, const char * buffer, size_t bsize, const HandleNode * own) {
    if (end_of(str1) == str1.Handle.ulink->EndVbyte && others_before(str1)) {
        append_alone(str1, buffer, bsize, own);
        return;
    }
    bytes_ref src(*str1.Handle.ulink, buffer, bsize, own, false);
    move_to_end(str1, src, bsize);
    str1.Handle.lnth += bsize;
}
} // namespace

void append_bytes(string_res & str1, const char * buffer, size_t bsize, const HandleNode * own) {
    if (str1.shareSet_next == &str1)
        append_alone(str1, buffer, bsize, own);
    else
        append_member(str1, buffer, bsize, own);
}

namespace {
template <typename... V> void number(string_res & s, const char * fmt, V... v) {
    char buf[64];
    int n = snprintf(buf, 63, fmt, v...);
    if (n > 62) n = 62;
    if (n < 0) n = 0;
    _constructor(s, buf, static_cast<size_t>(n));
}
} // namespace

// ---- construction ----------------------------------------------------------------------------

// In a shared heap a new empty value takes the heap's end as its position, at the ring's end:
// no handle is left without a position.
void _constructor(string_res & s) {
    VbyteHeap * heap = ambient_sharectx().activeHeap;
    if (heap != nullptr) {
        _constructor(s.Handle, *heap);
        QEL_STRING_CHECK(s.Handle.s == nullptr && s.Handle.lnth == 0, "Handle.s == 0p && Handle.lnth == 0");
        s.Handle.s = heap->EndVbyte;
        s.shareSet_owns_ulink = false;
    } else {
        heap = new_<VbyteHeap>(10);
        _constructor(s.Handle, *heap);
        s.Handle.s = heap->StartVbyte;
        QEL_STRING_CHECK(s.Handle.lnth == 0, "Handle.lnth == 0");
        s.shareSet_owns_ulink = true;
    }
    alone(s);
}

void make_from_bytes_general(string_res & s, const char * rhs, size_t n) {
    eager(s, ambient_sharectx().activeHeap, rhs, n, nullptr);
}
void _constructor(string_res & s, const char * rhs, size_t rhslnth) { make_from_bytes(s, rhs, rhslnth); }
void _constructor(string_res & s, VbyteHeap & heap, const char * rhs, size_t rhslnth) {
    eager(s, &heap, rhs, rhslnth, nullptr);
}

// The numbers' texts: a %zd or %zu of the value, %g or %Lg for the floating types, and the real
// and imaginary parts for the complex ones.
void _constructor(string_res & s, long rhs) { number(s, "%zd", rhs); }
void _constructor(string_res & s, unsigned long rhs) { number(s, "%zu", rhs); }
void _constructor(string_res & s, double rhs) { number(s, "%g", rhs); }
void _constructor(string_res & s, long double rhs) { number(s, "%Lg", rhs); }
void _constructor(string_res & s, _Complex double rhs) { number(s, "%g+%gi", __real__ rhs, __imag__ rhs); }
void _constructor(string_res & s, _Complex long double rhs) { number(s, "%Lg+%Lgi", __real__ rhs, __imag__ rhs); }

void _constructor(string_res & s, const string_res & s2, StrResInitMode mode, size_t start, size_t len) {
    size_t end = start + len;
    QEL_STRING_CHECK(start <= end && end <= s2.Handle.lnth, "start <= end && end <= s2.Handle.lnth");
    VbyteHeap * ambient = ambient_sharectx().activeHeap;
    if (mode == COPY_VALUE && s2.Handle.ulink != ambient) {
        eager(s, ambient, s2.Handle.s + start, len, &s2.Handle);
        QEL_STRING_CHECK(s.shareSet_prev == &s, "s.shareSet_prev == &s");
        QEL_STRING_CHECK(s.shareSet_next == &s, "s.shareSet_next == &s");
        return;
    }
    s.Handle.ulink = s2.Handle.ulink;
    s.Handle.s = s2.Handle.s + start;
    s.Handle.lnth = len;
    AddThisAfter(s.Handle, const_cast<HandleNode &>(s2.Handle));
    MoveThisAfter(s.Handle, s2.Handle);
    if (mode == COPY_VALUE) {
        QEL_STRING_CHECK(s2.Handle.ulink == ambient, "s2.Handle.ulink == ambient_string_sharectx->activeHeap");
        s.shareSet_owns_ulink = false;
        alone(s);
        return;
    }
    QEL_STRING_CHECK(mode == SHARE_EDITS, "mode == SHARE_EDITS");
    string_res & src = const_cast<string_res &>(s2);
    s.shareSet_owns_ulink = src.shareSet_owns_ulink;
    s.shareSet_prev = &src;
    s.shareSet_next = src.shareSet_next;
    src.shareSet_next->shareSet_prev = &s;
    src.shareSet_next = &s;
}

void _destructor(string_res & s) { drop(s); }

// ---- changes ---------------------------------------------------------------------------------

string_res & assign_(string_res & s, const char * buffer, size_t bsize, const string_res * valSrc) {
    return edit(s, buffer, bsize, valSrc != nullptr ? &valSrc->Handle : nullptr, valSrc);
}
string_res & _operator_assign(string_res & s, const string_res & rhs) {
    return assign_(s, rhs.Handle.s, rhs.Handle.lnth, &rhs);
}
string_res & assign(string_res & s, const string_res & src, size_t maxlen) {
    return edit(s, src.Handle.s, maxlen < src.Handle.lnth ? maxlen : src.Handle.lnth, &src.Handle, nullptr);
}
string_res & assign(string_res & s, const char * buffer, size_t bsize) { return assign_(s, buffer, bsize, nullptr); }
string_res & _operator_assign(string_res & s, char c) { return assign(s, &c, 1); }

namespace {
template <typename T> string_res & assign_number(string_res & s, T v) {
    string_res tmp(v);
    return _operator_assign(s, tmp);
}
} // namespace
string_res & _operator_assign(string_res & s, long rhs) { return assign_number(s, rhs); }
string_res & _operator_assign(string_res & s, unsigned long rhs) { return assign_number(s, rhs); }
string_res & _operator_assign(string_res & s, double rhs) { return assign_number(s, rhs); }
string_res & _operator_assign(string_res & s, long double rhs) { return assign_number(s, rhs); }
string_res & _operator_assign(string_res & s, _Complex double rhs) { return assign_number(s, rhs); }
string_res & _operator_assign(string_res & s, _Complex long double rhs) { return assign_number(s, rhs); }

void assignAt(const string_res & s, size_t index, char val) {
    string_res at(s, SHARE_EDITS, index, 1);
    assign(at, &val, 1);
}

void append(string_res & str1, const char * buffer, size_t bsize) { append_bytes(str1, buffer, bsize, nullptr); }
void append(string_res & s, const string_res & s2, size_t maxlen) {
    append_bytes(s, s2.Handle.s, maxlen < s2.Handle.lnth ? maxlen : s2.Handle.lnth, &s2.Handle);
}

void append_part(string_res & str1, const string_res & src, size_t start, size_t n) {
    append_bytes(str1, src.Handle.s + start, n, &src.Handle);
}

void _operator_multassign(string_res & s, unsigned long factor) {
    // The result's length is known before any byte is copied: a result longer than a string heap
    // can hold (its sizes are int) is refused at once.  The empty text repeated needs one append
    // only: the first may move a value that has other members behind them, and every further
    // one then finds nothing to do.
    size_t len = s.Handle.lnth;
    if (len == 0) factor = factor != 0 ? 1 : 0;
    else if (factor > (size_t)INT_MAX / len) no_memory_for$(factor, len);
    string_res s2(s, COPY_VALUE);
    assign(s, "", 0);
    for (unsigned long i = 0; i < factor; i += 1) append(s, s2, s2.Handle.lnth);
}

// ---- queries ---------------------------------------------------------------------------------

char _operator_index(const string_res & s, size_t index) { return s.Handle.s[index]; }

int strcmp$(const char * s1, size_t l1, const char * s2, size_t l2) {
    size_t n = l1 < l2 ? l1 : l2;
    if (n != 0) {
        int r = memcmp(s1, s2, n);
        if (r != 0) return r;
    }
    return static_cast<int>(l1) - static_cast<int>(l2);
}

int findFrom(const string_res & s, size_t fromPos, char search) {
    size_t n = s.Handle.lnth;
    if (fromPos >= n) return static_cast<int>(n);
    const void * at = memchr(s.Handle.s + fromPos, search, n - fromPos);
    return static_cast<int>(at == nullptr ? n : static_cast<const char *>(at) - s.Handle.s);
}
int find(const string_res & s, char search) { return findFrom(s, 0, search); }

int findFrom(const string_res & s, size_t fromPos, const char * search, size_t searchsize) {
    if (searchsize == 0) return 0;
    size_t n = s.Handle.lnth;
    for (size_t i = fromPos; i < n && n - i >= searchsize; i += 1)
        if (memcmp(s.Handle.s + i, search, searchsize) == 0) return static_cast<int>(i);
    return static_cast<int>(n);
}
int find(const string_res & s, const char * search, size_t searchsize) { return findFrom(s, 0, search, searchsize); }
int find(const string_res & s, const string_res & search) {
    return findFrom(s, 0, search.Handle.s, search.Handle.lnth);
}
int findFrom(const string_res & s, size_t fromPos, const string_res & search) {
    return findFrom(s, fromPos, search.Handle.s, search.Handle.lnth);
}
int find(const string_res & s, const char * search) { return findFrom(s, 0, search, strlen(search)); }
int findFrom(const string_res & s, size_t fromPos, const char * search) {
    return findFrom(s, fromPos, search, strlen(search));
}

bool includes(const string_res & s, const char * search, size_t searchsize) {
    return static_cast<size_t>(find(s, search, searchsize)) < s.Handle.lnth;
}
bool includes(const string_res & s, const string_res & search) {
    return includes(s, search.Handle.s, search.Handle.lnth);
}
bool includes(const string_res & s, const char * search) { return includes(s, search, strlen(search)); }

bool startsWith(const string_res & s, const char * prefix, size_t prefixsize) {
    return prefixsize <= s.Handle.lnth && (prefixsize == 0 || memcmp(s.Handle.s, prefix, prefixsize) == 0);
}
bool startsWith(const string_res & s, const string_res & prefix) {
    return startsWith(s, prefix.Handle.s, prefix.Handle.lnth);
}
bool startsWith(const string_res & s, const char * prefix) { return startsWith(s, prefix, strlen(prefix)); }
bool endsWith(const string_res & s, const char * suffix, size_t suffixsize) {
    return suffixsize <= s.Handle.lnth &&
           (suffixsize == 0 || memcmp(end_of(s) - suffixsize, suffix, suffixsize) == 0);
}
bool endsWith(const string_res & s, const string_res & suffix) {
    return endsWith(s, suffix.Handle.s, suffix.Handle.lnth);
}
bool endsWith(const string_res & s, const char * suffix) { return endsWith(s, suffix, strlen(suffix)); }

// ---- character classes -----------------------------------------------------------------------

void _constructor(charclass_res & s, const char * chars, size_t charssize) { _constructor(s.chars, chars, charssize); }
void _constructor(charclass_res & s, const char * chars) { _constructor(s, chars, strlen(chars)); }
void _constructor(charclass_res & s, const string_res & chars) {
    eager(s.chars, ambient_sharectx().activeHeap, chars.Handle.s, chars.Handle.lnth, &chars.Handle);
}
void _destructor(charclass_res & s) { _destructor(s.chars); }

bool test(const charclass_res & mask, char c) {
    return mask.chars.Handle.lnth != 0 && memchr(mask.chars.Handle.s, c, mask.chars.Handle.lnth) != nullptr;
}
int exclude(const string_res & s, const charclass_res & mask) {
    size_t i = 0;
    while (i < s.Handle.lnth && !test(mask, s.Handle.s[i])) i += 1;
    return static_cast<int>(i);
}
int include(const string_res & s, const charclass_res & mask) {
    size_t i = 0;
    while (i < s.Handle.lnth && test(mask, s.Handle.s[i])) i += 1;
    return static_cast<int>(i);
}

// ---- checks ----------------------------------------------------------------------------------

const char * DEBUG_string_res_fault(const string_res & s) {
    const VbyteHeap * heap = s.Handle.ulink;
    if (const char * f = DEBUG_string_heap_fault(heap)) return f;
    size_t members = 0;
    const string_res * m = &s;
    do {
        if (m->shareSet_next->shareSet_prev != m) return "share set links broken";
        if (m->Handle.ulink != heap) return "share set spans heaps";
        if (m->shareSet_owns_ulink != s.shareSet_owns_ulink) return "share set disagrees on ownership";
        const HandleNode * h = heap->Header.flink;
        while (h != &heap->Header && h != &m->Handle) h = h->flink;
        if (h != &m->Handle) return "member not in its heap's ring";
        members += 1;
        m = m->shareSet_next;
    } while (m != &s);
    if (s.shareSet_owns_ulink) {
        size_t handles = 0;
        for (const HandleNode * h = heap->Header.flink; h != &heap->Header; h = h->flink) handles += 1;
        if (handles != members) return "private heap holds another share set";
    }
    return nullptr;
}

} // namespace qel
