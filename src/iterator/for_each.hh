// Applying a function to every element of an iterator range, forwards or backwards.
#pragma once
#include <concepts>

namespace qel {
// The operations for_each and for_each_reverse need of an iterator, beyond the value operations.
template <typename I>
concept range_iterator_type = std::semiregular<I> && requires(I i, I j) {
    ++i;
    --i;
    { i == j } -> std::convertible_to<int>;
    { i != j } -> std::convertible_to<int>;
    *i;
};

// Applies func to a copy of each element of [begin, end), from the front.
template <range_iterator_type iterator_type, std::semiregular elt_type>
void for_each(iterator_type begin, iterator_type end, void (*func)(elt_type)) {
    // The comparison works on copies of both iterators, as a by-value operator would.
    for (iterator_type i = begin; iterator_type(i) != iterator_type(end); (void)++i) func(*i);
}

// Applies func to a copy of each element of [begin, end), from the back.
template <range_iterator_type iterator_type, std::semiregular elt_type>
void for_each_reverse(iterator_type begin, iterator_type end, void (*func)(elt_type)) {
    for (iterator_type i = end; iterator_type(i) != iterator_type(begin);) {
        (void)--i;
        func(*i);
    }
}
} // namespace qel
