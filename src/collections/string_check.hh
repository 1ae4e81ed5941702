// The string units' consistency checks: assertion reports with fixed texts, none of which fails
// while the heap's and the share sets' invariants hold.
#pragma once
#include "assert.hh"

#define QEL_STRING_CHECK(expr, text) \
    (QEL_LIKELY(expr) ? (void)0 : __assert_fail(text, "src/collections/string_res", __LINE__, __PRETTY_FUNCTION__))
