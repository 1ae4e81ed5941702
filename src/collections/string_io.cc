// Stream output of strings through the C-string requests.
#include "collections/string_io.hh"
#include <stdlib.h>
#include <string.h>

namespace qel {

namespace {
using table = const basic_ostream_data *;

// The value's bytes through the C-string request of width 0 and precision equal to the length,
// so no byte past the text is read; an empty text prints nothing and disarms the separator.
void put_value(table t, void * os, const string_res & s) {
    if (s.Handle.lnth == 0) t->nosep(os);
    else _operator_bitor(t, os, wd(0, static_cast<unsigned int>(s.Handle.lnth), s.Handle.s));
    nonl(t, os);
}

// A request prints a NUL-terminated copy of the text: on the stack when it is short, else on the
// heap (a long text would overflow the stack).
void put_request(table t, void * os, const _Ostream_Manip<string> & f) {
    const string_res & s = *f.val.inner;
    size_t l = s.Handle.lnth;
    char own[256];
    char * text = l < sizeof own ? own : static_cast<char *>(::malloc(l + 1));
    memcpy(text, s.Handle.s, l);
    text[l] = '\0';
    _Ostream_Manip<const char *> c{text, f.wd, f.pc, f.base, {f.all}, f.qleft, f.qright};
    _operator_bitor(t, os, c);
    if (text != own) ::free(text);
    nonl(t, os);
}
} // namespace

void * _operator_bitor(table t, void * os, const string_res & s) {
    put_value(t, os, s);
    return os;
}
void _operator_bitor_stmt(table t, void * os, const string_res & s) {
    put_value(t, os, s);
    t->ends(os);
}
void * _operator_bitor(table t, void * os, const string & s) {
    put_value(t, os, *s.inner);
    return os;
}
void _operator_bitor_stmt(table t, void * os, const string & s) {
    put_value(t, os, *s.inner);
    t->ends(os);
}
void * _operator_bitor(table t, void * os, _Ostream_Manip<string> f) {
    put_request(t, os, f);
    return os;
}
void _operator_bitor_stmt(table t, void * os, _Ostream_Manip<string> f) {
    put_request(t, os, f);
    t->ends(os);
}

} // namespace qel
