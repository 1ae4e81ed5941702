// Owning pointers: counter_ptr<T> shares one heap object among any number of pointers and destroys
// it with the last one; unique_ptr<T> is the single owner of one heap object.  Both make their
// object with malloc<T> and release it with delete_.  The language's literal 0 (the empty pointer)
// is literal_zero_t{}.  The counts change without atomic operations: pointers that share a record
// must not be copied or destroyed by several threads at once without the caller's own locking.
#pragma once
#include <concepts>
#include <new>
#include <utility>
#include "assert.hh"
#include "builtins.hh"
#include "stdlib.hh"

namespace qel {
// One allocation per shared object: the count of pointers that refer to it, then the object.
template <typename T> struct counter_data {
    unsigned int counter;
    T object;

    template <typename... Args>
    explicit counter_data(Args &&... args) : counter(1), object(std::forward<Args>(args)...) {}
    // The check's text names the field as the language writes it, where this is a reference.
    ~counter_data() {
        if (QEL_UNLIKELY(0 != counter)) __assert_fail("0 == this.counter", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    }
};

// Args is one pointer of the type P itself (the argument of a copy or a move).
template <typename P, typename... Args>
concept self_argument$ = sizeof...(Args) == 1 && (std::same_as<std::remove_cvref_t<Args>, P> && ...);

template <typename T> struct counter_ptr;
template <typename T> void internal_decrement(counter_ptr<T> & p);
template <typename T> void internal_copy(counter_ptr<T> & p, const counter_ptr<T> & that);

template <typename T> struct counter_ptr {
    using element$ = T;
    counter_data<T> * data = nullptr;

    counter_ptr() = default;
    counter_ptr(literal_zero_t) {}
    // A new shared object made from args, with a count of 1.  A pointer of this type alone is a
    // copy, and is excluded before T is asked anything: T may be incomplete while a member of this
    // type is declared (a list node holding its next).
    template <typename... Args>
        requires(sizeof...(Args) > 0 && !self_argument$<counter_ptr, Args...> && std::constructible_from<T, Args...>)
    explicit counter_ptr(Args &&... args) {
        data = ::new (static_cast<void *>(malloc<counter_data<T>>())) counter_data<T>(std::forward<Args>(args)...);
    }
    counter_ptr(const counter_ptr & that) { internal_copy(*this, that); }
    ~counter_ptr() { internal_decrement(*this); }

    // Assigning a pointer that shares this one's record (itself included) changes nothing.  that may
    // live inside the object this pointer lets go of (p = p->next on a list), so its record is held
    // by a copy while the old one goes.
    counter_ptr & operator=(const counter_ptr & that) {
        if (data != that.data) {
            counter_ptr keep(that);
            internal_decrement(*this);
            internal_copy(*this, keep);
        }
        return *this;
    }
    counter_ptr & operator=(literal_zero_t) {
        internal_decrement(*this);
        data = nullptr;
        return *this;
    }
    T & operator*() const { return _operator_deref(*this); }
    T * operator->() const { return &_operator_deref(*this); }
};

// Drops this pointer's unit; the one that reaches 0 destroys the object and frees the record.
// data is left as it was: the caller resets or overwrites it.
template <typename T> void internal_decrement(counter_ptr<T> & p) {
    if (p.data == nullptr) return;
    p.data->counter -= 1;
    if (p.data->counter == 0) delete_(p.data);
}
template <typename T> void internal_copy(counter_ptr<T> & p, const counter_ptr<T> & that) {
    p.data = that.data;
    if (p.data != nullptr) p.data->counter += 1;
}
// An empty pointer gives a null reference: using it is a null-pointer fault.
template <typename T> T & _operator_deref(const counter_ptr<T> & p) {
    return *(p.data != nullptr ? &p.data->object : static_cast<T *>(nullptr));
}

// The single owner of one object; ownership passes only by move and release.
template <typename T> struct unique_ptr {
    using element$ = T;
    T * data = nullptr;

    unique_ptr() = default;
    unique_ptr(literal_zero_t) {}
    template <typename... Args>
        requires(sizeof...(Args) > 0 && !self_argument$<unique_ptr, Args...> && std::constructible_from<T, Args...>)
    explicit unique_ptr(Args &&... args) {
        data = ::new (static_cast<void *>(malloc<T>())) T(std::forward<Args>(args)...);
    }
    unique_ptr(const unique_ptr &) = delete;
    unique_ptr & operator=(const unique_ptr &) = delete;
    ~unique_ptr() { delete_(data); }

    unique_ptr & operator=(literal_zero_t) {
        delete_(data);
        data = nullptr;
        return *this;
    }
    T & operator*() const { return _operator_deref(*this); }
    T * operator->() const { return data; }
};

// No null check: an empty pointer gives a null reference.
template <typename T> T & _operator_deref(const unique_ptr<T> & p) { return *p.data; }
// Deletes this's object and takes that's; move(a, a) therefore leaves a empty.  that's object is
// taken before the old one goes, since that may live inside it (move(head, head->next)).
template <typename T> void move(unique_ptr<T> & self, unique_ptr<T> & that) {
    T * old = self.data;
    self.data = that.data;
    that.data = nullptr;
    delete_(old);
}
// The caller becomes the owner; the pointer is left empty.
template <typename T> T * release(unique_ptr<T> & p) {
    T * data = p.data;
    p.data = nullptr;
    return data;
}

// Both kinds compare their data pointers: the same object or not, empty or not.
template <typename P>
concept owning_ptr$ = requires { typename P::element$; } && (std::same_as<P, counter_ptr<typename P::element$>> ||
                                                             std::same_as<P, unique_ptr<typename P::element$>>);
template <owning_ptr$ P> int _operator_equal(const P & a, const P & b) { return a.data == b.data; }
template <owning_ptr$ P> int _operator_notequal(const P & a, const P & b) { return a.data != b.data; }
template <owning_ptr$ P> int _operator_equal(const P & a, literal_zero_t) { return a.data == nullptr; }
template <owning_ptr$ P> int _operator_notequal(const P & a, literal_zero_t) { return a.data != nullptr; }
template <owning_ptr$ P> bool operator==(const P & a, const P & b) { return _operator_equal(a, b); }
template <owning_ptr$ P> bool operator==(const P & a, literal_zero_t z) { return _operator_equal(a, z); }
template <owning_ptr$ P> bool operator!=(const P & a, const P & b) { return _operator_notequal(a, b); }
template <owning_ptr$ P> bool operator!=(const P & a, literal_zero_t z) { return _operator_notequal(a, z); }
} // namespace qel
