// A type named error in another namespace and another file than db::error.
#include "qel.hh"
#include "type_ids.hh"

namespace net {
QEL_EXCEPTION(error, exception_t, "net::error", int code = 0;)
}

void raise_net_error(int code) {
    net::error e;
    e.code = code;
    qel::$throw(e);
}

const void * net_error_type_id() { return &net::__qeltid_error; }
