// maybe<T>: a value of type T or nothing, held inside the record.  The value is made, assigned and
// destroyed only through T's own operations, and only while has_value says it is there.
//
// Operations that take a T or a maybe by value get their own copy, as the language's by-value
// arguments are: m = n copies n, and returns a copy of m as assigned.
#pragma once
#include <memory>
#include "assert.hh"
#include "builtins.hh"
#include "collections/unwind_guard.hh"

namespace qel {
template <value_lifecycle T> struct maybe {
    bool has_value;
    // Constructed only while has_value is true; the union keeps C++ from making or ending it.
    union {
        T value;
    };

    maybe();
    explicit maybe(const T & value);
    maybe(const maybe & other);
    maybe & operator=(const maybe & that);
    ~maybe();
    // The truth test, m != 0.
    explicit operator bool() const;
};

// Gives an empty maybe the value copied from from: the flag first, then the copy.  Should the copy
// raise, the maybe is empty again.
template <value_lifecycle T> void fill$(maybe<T> & this_, const T & from) {
    this_.has_value = true;
    unwind_guard$ undo([&] { this_.has_value = false; });
    std::construct_at(&this_.value, from);
    undo.done();
}

template <value_lifecycle T> void _constructor(maybe<T> & this_) { this_.has_value = false; }
// The element type is the record's (set too): an argument of another type converts to it.
template <value_lifecycle T> void _constructor(maybe<T> & this_, std::type_identity_t<T> value) {
    this_.has_value = true;
    std::construct_at(&this_.value, value);
}
template <value_lifecycle T> void _constructor(maybe<T> & this_, const maybe<T> & other) {
    this_.has_value = other.has_value;
    if (other.has_value) std::construct_at(&this_.value, other.value);
}
template <value_lifecycle T> void _destructor(maybe<T> & this_) {
    if (this_.has_value) std::destroy_at(&this_.value);
}

template <value_lifecycle T> maybe<T> _operator_assign(maybe<T> & this_, maybe<T> that) {
    if (this_.has_value && that.has_value) {
        this_.value = that.value;
    } else if (this_.has_value) {
        std::destroy_at(&this_.value);
        this_.has_value = false;
    } else if (that.has_value) {
        fill$(this_, that.value);
    }
    return this_;
}

template <value_lifecycle T> bool _operator_notequal(maybe<T> this_, literal_zero_t) { return this_.has_value; }

template <value_lifecycle T> maybe<T> maybe_value(T value) { return maybe<T>(value); }
// The element type comes first, as the call cannot tell it: maybe_none<int>().
template <value_lifecycle T> maybe<T> maybe_none() { return maybe<T>(); }

template <value_lifecycle T> bool has_value(maybe<T> * this_) { return this_->has_value; }

template <value_lifecycle T> T get(maybe<T> * this_) {
    if (QEL_UNLIKELY(!this_->has_value))
        __assert_fail_f("this->has_value", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "attempt to get from maybe without value");
    return this_->value;
}

template <value_lifecycle T> void set(maybe<T> * this_, std::type_identity_t<T> value) {
    if (this_->has_value) this_->value = value;
    else fill$(*this_, value);
}

// The flag goes first, then the value.
template <value_lifecycle T> void set_none(maybe<T> * this_) {
    if (!this_->has_value) return;
    this_->has_value = false;
    std::destroy_at(&this_->value);
}

template <value_lifecycle T> maybe<T>::maybe() { _constructor(*this); }
template <value_lifecycle T> maybe<T>::maybe(const T & value) { _constructor(*this, value); }
template <value_lifecycle T> maybe<T>::maybe(const maybe & other) { _constructor(*this, other); }
template <value_lifecycle T> maybe<T> & maybe<T>::operator=(const maybe & that) {
    _operator_assign(*this, that);
    return *this;
}
template <value_lifecycle T> maybe<T>::~maybe() { _destructor(*this); }
template <value_lifecycle T> maybe<T>::operator bool() const { return _operator_notequal(*this, literal_zero_t{}); }
} // namespace qel
