// Enumerations for the tests, with the operations translated code supplies for each.
#pragma once
#include "qel.hh"

namespace shade {
// Positions 0 to 4.
enum class Colour { red, orange, yellow, green, blue };
inline const char * const labels[] = {"red", "orange", "yellow", "green", "blue"};
inline int fromInstance(Colour c) { return int(c); }
inline int posn(Colour c) { return int(c); }
inline const char * label(Colour c) { return labels[int(c)]; }
inline Colour succ_unsafe(Colour c) { return Colour(int(c) + 1); }
inline Colour pred_unsafe(Colour c) { return Colour(int(c) - 1); }
// The last position the unchecked conversion was given, so that a test sees unchecked steps.
inline int unsafe_position = -100;

// Positions 1 to 12, to tell the lower bound in the messages from 0.
enum Month { jan = 1, feb, mar, apr, may, jun, jul, aug, sep, oct, nov, dec };
inline int fromInstance(Month m) { return int(m); }
inline Month succ_unsafe(Month m) { return Month(m + 1); }
inline Month pred_unsafe(Month m) { return Month(m - 1); }
} // namespace shade

template <> inline shade::Colour qel::fromInt_unsafe<shade::Colour>(int i) {
    shade::unsafe_position = i;
    return shade::Colour(i);
}
template <> inline shade::Colour qel::lowerBound<shade::Colour>() { return shade::Colour::red; }
template <> inline shade::Colour qel::upperBound<shade::Colour>() { return shade::Colour::blue; }
template <> inline shade::Month qel::fromInt_unsafe<shade::Month>(int i) { return shade::Month(i); }
template <> inline shade::Month qel::lowerBound<shade::Month>() { return shade::jan; }
template <> inline shade::Month qel::upperBound<shade::Month>() { return shade::dec; }
