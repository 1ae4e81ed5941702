// Standard utilities: the random-number entry points.
#include "stdlib.hh"
#include <stdlib.h>
#include "bits/random.hh"

namespace qel {
xoshiro256pp_t __global_random_state;
}

extern "C" {
unsigned long __global_random_seed;

void set_seed(unsigned long seed) { qel::global_random_seed$(seed); }
unsigned long get_seed(void) { return __global_random_seed; }
unsigned long prng(void) { return qel::xoshiro256pp(qel::__global_random_state); }

void srandom(unsigned int seed) noexcept { srand48(long(seed)); }
long random(void) noexcept { return lrand48(); }
}

namespace qel {
template <random_result T> T random() {
    if constexpr (std::same_as<T, long>) {
        return mrand48();
    } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
        return T(drand48());
    } else {
        using E = decltype(__real__ T{});
        E re = E(drand48());                 // the real part is drawn first
        E im = E(drand48());
        T z;
        __real__ z = re;
        __imag__ z = im;
        return z;
    }
}

#define QEL_RANDOM_INSTANCE(T) template T random<T>();
QEL_RANDOM_TYPES(QEL_RANDOM_INSTANCE)
} // namespace qel
