// Applying a function to every element of an iterator range, forwards or backwards.
#pragma once
#include <concepts>

namespace qel {
// The operations for_each and for_each_reverse need of an iterator, beyond the value operations.
template <typename It>
concept range_iterator_type = std::semiregular<It> && requires(It i, It j) {
    ++i;
    --i;
    { i == j } -> std::convertible_to<int>;
    { i != j } -> std::convertible_to<int>;
    *i;
};

// Applies func to a copy of each element of [begin, end), from the front.  func is a function
// pointer, or any callable taking an elt_type, which is then named first: for_each<int>(b, e, f).
template <std::semiregular elt_type, range_iterator_type iterator_type, std::invocable<elt_type> F>
void for_each(iterator_type begin, iterator_type end, F func) {
    // The comparison works on copies of both iterators, as a by-value operator would.
    for (iterator_type i = begin; iterator_type(i) != iterator_type(end); (void)++i) func(*i);
}
template <range_iterator_type iterator_type, std::semiregular elt_type>
void for_each(iterator_type begin, iterator_type end, void (*func)(elt_type)) {
    for_each<elt_type>(begin, end, func);
}

// Applies func to a copy of each element of [begin, end), from the back.
template <std::semiregular elt_type, range_iterator_type iterator_type, std::invocable<elt_type> F>
void for_each_reverse(iterator_type begin, iterator_type end, F func) {
    for (iterator_type i = end; iterator_type(i) != iterator_type(begin);) {
        (void)--i;
        func(*i);
    }
}
template <range_iterator_type iterator_type, std::semiregular elt_type>
void for_each_reverse(iterator_type begin, iterator_type end, void (*func)(elt_type)) {
    for_each_reverse<elt_type>(begin, end, func);
}
} // namespace qel
