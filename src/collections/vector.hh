// vector<T, allocator_t>: a growable array whose element storage comes from a separate provider,
// and heap_allocator<T>, the provider that keeps the elements in one heap block grown by realloc.
// The elements of v are data(&v.store)[0] to data(&v.store)[v.size - 1].
//
// Growth moves the elements bytewise (realloc copies the block; no copy constructor or destructor
// runs), so an element type must not depend on its own address: no pointer into the element
// itself, no registration of the element's address anywhere else.  Values that own heap storage
// through plain pointers, counted pointers and the like move that way without harm.
#pragma once
#include <memory>
#include <stddef.h>
#include <stdint.h>
#include "assert.hh"
#include "builtins.hh"
#include "collections/unwind_guard.hh"
#include "heap.hh"
#include "interpose.hh"
#include "stdlib.hh"

namespace qel {
// A growth to n elements makes room for GROWTH_RATE × n.
inline constexpr size_t GROWTH_RATE = 2;

template <value_lifecycle T> struct heap_allocator {
    T * storage;            // the element array; null before the first growth
    size_t capacity;        // the number of elements the array holds

    heap_allocator();
    heap_allocator(const heap_allocator & rhs);
    heap_allocator & operator=(const heap_allocator & rhs);
    ~heap_allocator();
};

// What vector asks of its provider beyond the value operations: growth to hold n elements and
// the address of the array.
template <typename A, typename T>
concept storage_provider = value_lifecycle<A> && requires(A * a, size_t n) {
    realloc_storage(a, n);
    { data(a) } -> std::same_as<T *>;
};

template <value_lifecycle T, storage_provider<T> allocator_t = heap_allocator<T>> struct vector {
    // The provider, held by value.  It lives in a union so that _constructor and _destructor, not
    // C++, make and end it.
    union {
        allocator_t store;
    };
    size_t size;            // the number of live elements

    vector();
    vector(const vector & other);
    vector & operator=(const vector & other);
    ~vector();
};

// ---- heap_allocator

// storage moved to a block of n elements (contents kept up to the smaller size), at T's alignment
// where that is stricter than the heap's 16.  A size no block can hold ends the process as the
// allocator's exhaustion does, instead of leaving a short or null array behind.
template <typename T> T * heap_realloc$(T * storage, size_t n) {
    void * p;
    if constexpr (alignof(T) <= 16) {
        p = ::reallocarray(storage, n, sizeof(T));
    } else {
        size_t bytes;
        p = __builtin_mul_overflow(n, sizeof(T), &bytes) ? nullptr : qel::realloc(storage, alignof(T), bytes);
    }
    if (QEL_UNLIKELY(p == nullptr && n != 0)) qel::no_memory_for$(n, sizeof(T));
    return static_cast<T *>(p);
}

template <value_lifecycle T> void _constructor(heap_allocator<T> & this_) {
    this_.storage = nullptr;
    this_.capacity = 0;
}
// A block of rhs's capacity; the elements are not copied (the vector copies its own).
template <value_lifecycle T> void _constructor(heap_allocator<T> & this_, const heap_allocator<T> & rhs) {
    this_.capacity = rhs.capacity;
    this_.storage = heap_realloc$<T>(nullptr, this_.capacity);
}
// rhs's capacity in this's own block; returns a copy of this.
template <value_lifecycle T> heap_allocator<T> _operator_assign(heap_allocator<T> & this_, heap_allocator<T> rhs) {
    this_.capacity = rhs.capacity;
    this_.storage = heap_realloc$<T>(this_.storage, this_.capacity);
    return this_;
}
template <value_lifecycle T> void _destructor(heap_allocator<T> & this_) { free(this_.storage); }

// Room for at least n elements: a growth makes room for GROWTH_RATE × n; a smaller n changes nothing.
template <value_lifecycle T> void realloc_storage(heap_allocator<T> * this_, size_t n) {
    if (n <= this_->capacity) return;
    size_t capacity;
    if (__builtin_mul_overflow(n, GROWTH_RATE, &capacity)) capacity = SIZE_MAX;     // no block holds it
    this_->storage = heap_realloc$<T>(this_->storage, capacity);
    this_->capacity = capacity;
}
template <value_lifecycle T> T * data(heap_allocator<T> * this_) { return this_->storage; }

template <value_lifecycle T> heap_allocator<T>::heap_allocator() { _constructor(*this); }
template <value_lifecycle T> heap_allocator<T>::heap_allocator(const heap_allocator & rhs) { _constructor(*this, rhs); }
template <value_lifecycle T> heap_allocator<T> & heap_allocator<T>::operator=(const heap_allocator & rhs) {
    _operator_assign(*this, rhs);
    return *this;
}
template <value_lifecycle T> heap_allocator<T>::~heap_allocator() { _destructor(*this); }

// ---- vector

template <value_lifecycle T, storage_provider<T> A>
void _constructor(vector<T, A> & this_) {
    std::construct_at(&this_.store);
    this_.size = 0;
}

// Copies other's elements in order into this's storage, which must hold other.size elements
// already.  size counts the elements copied so far, so an element copy that raises leaves a vector
// that holds exactly the elements made.
template <value_lifecycle T, storage_provider<T> A>
void copy_internal(vector<T, A> * this_, const vector<T, A> * other) {
    T * to = data(&this_->store);
    const T * from = data(const_cast<A *>(&other->store));
    this_->size = 0;
    for (size_t i = 0; i < other->size; i += 1) {
        std::construct_at(to + i, from[i]);
        this_->size = i + 1;
    }
}

// A copy of other's provider (for heap_allocator, an array of the same capacity), then copies of its
// elements.  Should an element copy raise, the copies made so far and the provider are destroyed.
template <value_lifecycle T, storage_provider<T> A>
void _constructor(vector<T, A> & this_, const vector<T, A> & other) {
    this_.size = 0;
    std::construct_at(&this_.store, other.store);
    unwind_guard$ undo([&] { _destructor(this_); });
    copy_internal(&this_, &other);
    undo.done();
}

template <value_lifecycle T, storage_provider<T> A>
void clear(vector<T, A> * this_) {
    T * elements = data(&this_->store);
    for (size_t i = 0; i < this_->size; i += 1) std::destroy_at(elements + i);
    this_->size = 0;
}

template <value_lifecycle T, storage_provider<T> A>
void _destructor(vector<T, A> & this_) {
    clear(&this_);
    std::destroy_at(&this_.store);
}

// this = that: this's elements are destroyed, then that's are copied in, in this's own storage
// (grown as a push_back would grow it).  Assigning a vector to itself changes nothing.
template <value_lifecycle T, storage_provider<T> A>
vector<T, A> & _operator_assign(vector<T, A> & this_, const vector<T, A> & that) {
    if (&this_ == &that) return this_;
    clear(&this_);
    realloc_storage(&this_.store, that.size);
    copy_internal(&this_, &that);
    return this_;
}

// The element type is the record's: an argument of another type converts to it, as in any call.
template <value_lifecycle T, storage_provider<T> A>
void push_back(vector<T, A> * this_, std::type_identity_t<T> value) {
    realloc_storage(&this_->store, this_->size + 1);
    std::construct_at(data(&this_->store) + this_->size, value);
    this_->size += 1;
}

// The last element is destroyed; the storage stays.
template <value_lifecycle T, storage_provider<T> A>
void pop_back(vector<T, A> * this_) {
    if (QEL_UNLIKELY(this_->size == 0))
        __assert_fail_f("this->size != 0", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "attempt to pop_back from empty vector");
    this_->size -= 1;
    std::destroy_at(data(&this_->store) + this_->size);
}

template <value_lifecycle T, storage_provider<T> A>
vector<T, A>::vector() { _constructor(*this); }
template <value_lifecycle T, storage_provider<T> A>
vector<T, A>::vector(const vector & other) { _constructor(*this, other); }
template <value_lifecycle T, storage_provider<T> A>
vector<T, A> & vector<T, A>::operator=(const vector & other) {
    return _operator_assign(*this, other);
}
template <value_lifecycle T, storage_provider<T> A>
vector<T, A>::~vector() { _destructor(*this); }
} // namespace qel
