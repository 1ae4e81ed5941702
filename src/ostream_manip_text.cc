// The output operators of floating, character and C-string requests, once for every stream type.
// A character or a text in a base other than c or s prints its bytes' codes through the unsigned
// char request.
#include <stdlib.h>
#include <string.h>
#include "bits/float_text.hh"
#include "ostream_manip.hh"

namespace qel {
namespace {

using table = const basic_ostream_data *;

using detail::separate;

// Storage for a text that outgrows the operator's own buffer, freed however the operator is left.
class text_storage {
    char * heap_ = nullptr;

public:
    text_storage() = default;
    text_storage(const text_storage &) = delete;
    text_storage & operator=(const text_storage &) = delete;
    ~text_storage() { free(heap_); }
    char * get(char * own, size_t own_size, size_t size) {
        if (size <= own_size) return own;
        heap_ = (char *)malloc(size);
        return heap_;
    }
};

// Most floating texts fit the 48 bytes; a wider field, a larger precision or a huge fixed value is
// built again in storage of its own size.
template <class F> void put_floating(table t, void * os, const _Ostream_Manip<F> & f) {
    separate(t, os);
    char buf[48];
    detail::float_span s = detail::float_text(buf, sizeof buf, f);
    text_storage storage;
    char * text = buf;
    if (!s.fits) {
        text = storage.get(buf, sizeof buf, s.need);
        s = detail::float_text(text, s.need, f);
    }
    t->fmt(os, "%s", text + s.start);
}

// The numeric form of a byte: the unsigned char request with only pc and nobsdp kept.
_Ostream_Manip<unsigned char> byte_request(const _Ostream_Manip<char> & f) {
    _Ostream_Manip<unsigned char> b{(unsigned char)f.val, f.wd, f.pc, f.base, {0}, 0, 0};
    b.flags.pc = f.flags.pc;
    b.flags.nobsdp = f.flags.nobsdp;
    return b;
}

void put_text(table t, void * os, _Ostream_Manip<const char *> f);

void put_char(table t, void * os, const _Ostream_Manip<char> & f) {
    if (f.base != 'c') {
        _operator_bitor(t, os, byte_request(f));
        return;
    }
    if (f.flags.quote) {
        char quoted[4] = {f.qleft, f.val, f.qright != '\0' ? f.qright : f.qleft, '\0'};
        _Ostream_Manip<const char *> q{quoted, f.wd, f.pc, 's', {f.all}, '\0', '\0'};
        q.flags.quote = 0;
        put_text(t, os, q);
        t->nosep(os);
        return;
    }
    separate(t, os);
    t->fmt(os, f.flags.left ? "%-*c" : "%*c", f.wd, f.val);
    t->nosep(os);
}

void put_text(table t, void * os, _Ostream_Manip<const char *> f) {
    if (f.val == nullptr) return;
    if (f.base != 's') {
        _Ostream_Manip<char> c{'\0', f.wd, f.pc, f.base, {f.all}, '\0', '\0'};
        _Ostream_Manip<unsigned char> b = byte_request(c);
        for (const char * p = f.val; *p != '\0'; p += 1) {
            b.val = (unsigned char)*p;
            _operator_bitor(t, os, b);
        }
        return;
    }
    if (f.flags.quote) {
        // The quoted copy lives on the stack when it is short, else on the heap.
        size_t len = strlen(f.val);
        char own[256];
        text_storage storage;
        char * quoted = storage.get(own, sizeof own, len + 3);
        quoted[0] = f.qleft;
        memcpy(quoted + 1, f.val, len);
        quoted[len + 1] = f.qright != '\0' ? f.qright : f.qleft;
        quoted[len + 2] = '\0';
        f.val = quoted;
        f.flags.quote = 0;
        f.qleft = f.qright = '\0';
        put_text(t, os, f);
        return;
    }
    bool empty = f.val[0] == '\0';
    if (!empty) separate(t, os);
    if (f.flags.pc) t->fmt(os, f.flags.left ? "%-*.*s" : "%*.*s", f.wd, f.pc, f.val);
    else t->fmt(os, f.flags.left ? "%-*s" : "%*s", f.wd, f.val);
    if (empty) t->nosep(os);
}

inline void put(table t, void * os, const _Ostream_Manip<double> & f) { put_floating(t, os, f); }
inline void put(table t, void * os, const _Ostream_Manip<long double> & f) { put_floating(t, os, f); }
inline void put(table t, void * os, const _Ostream_Manip<char> & f) { put_char(t, os, f); }
inline void put(table t, void * os, const _Ostream_Manip<const char *> & f) { put_text(t, os, f); }

} // namespace

QEL_OSTREAM_MANIP_FLOATING(QEL_OSTREAM_MANIP_DEFINE$)
QEL_OSTREAM_MANIP_CHARACTERS(QEL_OSTREAM_MANIP_DEFINE$)

} // namespace qel
