// Type ids belong to the C++ type: two exception types of one name in two namespaces, in one
// file and across files, are two types with two type ids.  A C-named type keeps its C symbols.
#include <dlfcn.h>
#include <stdio.h>
#include "qel.hh"
#include "type_ids.hh"

using namespace qel;

namespace db {
QEL_EXCEPTION(error, exception_t, "db::error", int code = 0;)
}
namespace cache {
QEL_EXCEPTION(error, exception_t, "cache::error", int code = 0;)
}
QEL_EXCEPTION_C(legacy, exception_t, "legacy")

namespace {
template <typename E>
void raise(int code) {
    E e;
    e.code = code;
    $throw(e);
}

// Which clause takes an exception raised by raiser.
void which(const char * what, void (*raiser)()) {
    try_(raiser, catch_<db::error>([&](db::error & e) { printf("%s: db clause %d\n", what, e.code); }),
         catch_<exception_t>([&](exception_t & e) { printf("%s: root clause, %s\n", what, e.virtual_table->msg(&e)); }));
}
} // namespace

int main() {
    which("cache::error", [] { raise<cache::error>(1); });
    which("net::error from the other file", [] { raise_net_error(2); });
    which("db::error", [] { raise<db::error>(3); });
    printf("type ids apart %d %d\n", &db::__qeltid_error != &cache::__qeltid_error,
           (const void *)&db::__qeltid_error != net_error_type_id());
    // only the C-named type has symbols of C names
    printf("C names: legacy %d %d, error %d\n", dlsym(RTLD_DEFAULT, "__qeltid_legacy") == &__qeltid_legacy,
           dlsym(RTLD_DEFAULT, "legacy_vt") == &legacy_vt, dlsym(RTLD_DEFAULT, "__qeltid_error") != nullptr);
    return 0;      // (not marked as returned: a failed dlsym keeps its message allocated)
}
