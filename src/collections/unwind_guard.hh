// Undoing a half-made change when an element's operation raises.  The collections build their
// members in storage that no C++ constructor prepared, so an exception between two steps of a
// change must be caught up by hand: the guard runs its action when its scope is left by an
// exception (of C++ or of the language, whose unwinding runs C++ destructors too) and does nothing
// once done() has been called.
#pragma once
#include <utility>

namespace qel {
template <typename F> struct unwind_guard$ {
    F undo;
    bool armed = true;

    explicit unwind_guard$(F f) : undo(std::move(f)) {}
    unwind_guard$(const unwind_guard$ &) = delete;
    unwind_guard$ & operator=(const unwind_guard$ &) = delete;
    ~unwind_guard$() {
        if (armed) undo();
    }
    void done() { armed = false; }
};
} // namespace qel
