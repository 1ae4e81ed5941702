// Type-id chains and the checked down-cast.
#include "virtual.hh"
#include "assert.hh"

namespace {
// Every catch clause's matching runs this; the cast calls it directly, not through the exported
// (replaceable) entry.
inline bool is_parent(__qelvir_type_id parent, __qelvir_type_id child) {
    qel_assert(child);
    for (; child != nullptr; child = child->parent)
        if (child == parent) return true;
    return false;
}
} // namespace

extern "C" {
const __qelvir_type_info __qeltid_exception_t = {nullptr};

bool __qelvir_is_parent(__qelvir_type_id parent, __qelvir_type_id child) { return is_parent(parent, child); }

// The walk starts at the object's virtual-table pointer read as a type id: its "parent" is the
// table's first slot, the object's own type id.  The table itself never equals a type id, so the
// first step only moves onto the chain.
const __qelvir_type_id * __qelvir_virtual_cast(__qelvir_type_id parent, const __qelvir_type_id * child) {
    qel_assert(child);
    return is_parent(parent, *child) ? child : nullptr;
}
}
