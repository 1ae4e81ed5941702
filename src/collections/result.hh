// result<T, E>: a value of type T or an error of type E, held inside the record.  Exactly one of
// them is alive at any time: the value while has_value is true, the error while it is false (a
// default result holds a default E).  The literal tag picks the state of a new result:
// result<T, E>(literal_one_t{}, v) holds the value v, result<T, E>(literal_zero_t{}, e) the error e.
//
// A change of state destroys the old member, then changes the flag, then makes the new member; an
// operation that keeps the state assigns the member.  Should the new member's copy raise, the
// result holds a default-constructed member of the new state, so that it is still whole.
#pragma once
#include <memory>
#include "assert.hh"
#include "builtins.hh"
#include "collections/unwind_guard.hh"

namespace qel {
template <value_lifecycle T, value_lifecycle E> struct result {
    bool has_value;
    // The members share one storage and have no behaviour of their own: result's operations make,
    // assign and end the one has_value names.
    union inner$ {
        T value;
        E error;
        inner$() {}
        ~inner$() {}
    } inner_result;

    result();
    result(literal_one_t, const T & value);
    result(literal_zero_t, const E & error);
    result(const result & other);
    result & operator=(const result & that);
    ~result();
    // The truth test, r != 0: a value is held.
    explicit operator bool() const;
};

// The member of the new state made in place, after the old one is gone and the flag changed.
template <typename M> void enter$(M & member, const M & from) {
    unwind_guard$ undo([&] { std::construct_at(&member); });
    std::construct_at(&member, from);
    undo.done();
}
// The state changes to a value copied from value, or to an error copied from error.
template <value_lifecycle T, value_lifecycle E> void to_value$(result<T, E> & this_, const T & value) {
    std::destroy_at(&this_.inner_result.error);
    this_.has_value = true;
    enter$(this_.inner_result.value, value);
}
template <value_lifecycle T, value_lifecycle E> void to_error$(result<T, E> & this_, const E & error) {
    std::destroy_at(&this_.inner_result.value);
    this_.has_value = false;
    enter$(this_.inner_result.error, error);
}

template <value_lifecycle T, value_lifecycle E> void _constructor(result<T, E> & this_) {
    this_.has_value = false;
    std::construct_at(&this_.inner_result.error);
}
// The element types are the record's (set and set_error too): an argument of another type
// converts to them.
template <value_lifecycle T, value_lifecycle E> void _constructor(result<T, E> & this_, literal_one_t,
                                                                std::type_identity_t<T> value) {
    this_.has_value = true;
    std::construct_at(&this_.inner_result.value, value);
}
template <value_lifecycle T, value_lifecycle E> void _constructor(result<T, E> & this_, literal_zero_t,
                                                                std::type_identity_t<E> error) {
    this_.has_value = false;
    std::construct_at(&this_.inner_result.error, error);
}
template <value_lifecycle T, value_lifecycle E> void _constructor(result<T, E> & this_, const result<T, E> & other) {
    this_.has_value = other.has_value;
    if (other.has_value) std::construct_at(&this_.inner_result.value, other.inner_result.value);
    else std::construct_at(&this_.inner_result.error, other.inner_result.error);
}
template <value_lifecycle T, value_lifecycle E> void _destructor(result<T, E> & this_) {
    if (this_.has_value) std::destroy_at(&this_.inner_result.value);
    else std::destroy_at(&this_.inner_result.error);
}

template <value_lifecycle T, value_lifecycle E>
result<T, E> _operator_assign(result<T, E> & this_, result<T, E> that) {
    if (this_.has_value && that.has_value) this_.inner_result.value = that.inner_result.value;
    else if (this_.has_value) to_error$(this_, that.inner_result.error);
    else if (that.has_value) to_value$(this_, that.inner_result.value);
    else this_.inner_result.error = that.inner_result.error;
    return this_;
}

template <value_lifecycle T, value_lifecycle E> bool _operator_notequal(result<T, E> this_, literal_zero_t) {
    return this_.has_value;
}

// Both types come first, as the call cannot tell the other one: result_value<int, err>(3).
template <value_lifecycle T, value_lifecycle E> result<T, E> result_value(T value) {
    return result<T, E>(literal_one_t{}, value);
}
template <value_lifecycle T, value_lifecycle E> result<T, E> result_error(E error) {
    return result<T, E>(literal_zero_t{}, error);
}

template <value_lifecycle T, value_lifecycle E> bool has_value(result<T, E> * this_) { return this_->has_value; }

template <value_lifecycle T, value_lifecycle E> T get(result<T, E> * this_) {
    if (QEL_UNLIKELY(!this_->has_value))
        __assert_fail_f("this->has_value", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "attempt to get from result without value");
    return this_->inner_result.value;
}
template <value_lifecycle T, value_lifecycle E> E get_error(result<T, E> * this_) {
    if (QEL_UNLIKELY(this_->has_value))
        __assert_fail_f("!this->has_value", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "attempt to get from result without error");
    return this_->inner_result.error;
}

template <value_lifecycle T, value_lifecycle E> void set(result<T, E> * this_, std::type_identity_t<T> value) {
    if (this_->has_value) this_->inner_result.value = value;
    else to_value$(*this_, value);
}
template <value_lifecycle T, value_lifecycle E> void set_error(result<T, E> * this_, std::type_identity_t<E> error) {
    if (this_->has_value) to_error$(*this_, error);
    else this_->inner_result.error = error;
}

template <value_lifecycle T, value_lifecycle E> result<T, E>::result() { _constructor(*this); }
template <value_lifecycle T, value_lifecycle E> result<T, E>::result(literal_one_t one, const T & value) {
    _constructor(*this, one, value);
}
template <value_lifecycle T, value_lifecycle E> result<T, E>::result(literal_zero_t zero, const E & error) {
    _constructor(*this, zero, error);
}
template <value_lifecycle T, value_lifecycle E> result<T, E>::result(const result & other) {
    _constructor(*this, other);
}
template <value_lifecycle T, value_lifecycle E> result<T, E> & result<T, E>::operator=(const result & that) {
    _operator_assign(*this, that);
    return *this;
}
template <value_lifecycle T, value_lifecycle E> result<T, E>::~result() { _destructor(*this); }
template <value_lifecycle T, value_lifecycle E> result<T, E>::operator bool() const {
    return _operator_notequal(*this, literal_zero_t{});
}
} // namespace qel
