// Type identity: every exception type has a type-id record naming its parent's record, and a
// checked down-cast walks that chain from an object's own type towards the root.
#pragma once
#include <stdbool.h>
#include "bits/defs.hh"

#ifdef __cplusplus
extern "C" {
#endif

struct __qelvir_type_info {
    const struct __qelvir_type_info * parent;   // null at the root
};
typedef const struct __qelvir_type_info * __qelvir_type_id;

// The root of all exception types.
QEL_API extern const struct __qelvir_type_info __qeltid_exception_t;

// True when child is parent or one of its descendants.  child must not be null.
QEL_API bool __qelvir_is_parent(__qelvir_type_id parent, __qelvir_type_id child);
// child points at an object whose first word points at its virtual table, whose first word is the
// object's type id.  Answers the object when its type is parent or descends from it, else null.
QEL_API const __qelvir_type_id * __qelvir_virtual_cast(__qelvir_type_id parent, const __qelvir_type_id * child);

#ifdef __cplusplus
}
#endif
