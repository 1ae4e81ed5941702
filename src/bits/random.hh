// The generator algorithms behind prng: SplitMix64 (to spread a seed) and xoshiro256++.  Compiled
// into the units that seed or draw (stdlib and startup); nothing here is exported.
#pragma once
#include "defs.hh"

namespace qel {
struct xoshiro256pp_t {
    unsigned long s0, s1, s2, s3;
};

// SplitMix64: adding the increment before mixing makes even a zero seed give non-zero output.
inline unsigned long splitmix64(unsigned long & state) {
    state += 0x9E3779B97F4A7C15UL;
    unsigned long z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9UL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBUL;
    return z ^ (z >> 31);
}

inline unsigned long xoshiro_rotl$(unsigned long x, int k) { return (x << k) | (x >> (64 - k)); }

inline unsigned long xoshiro256pp(xoshiro256pp_t & rs) {
    unsigned long result = xoshiro_rotl$(rs.s0 + rs.s3, 23) + rs.s0;
    unsigned long t = rs.s1 << 17;
    rs.s2 ^= rs.s0;
    rs.s3 ^= rs.s1;
    rs.s1 ^= rs.s2;
    rs.s0 ^= rs.s3;
    rs.s2 ^= t;
    rs.s3 = xoshiro_rotl$(rs.s3, 45);
    return result;
}

// Four successive SplitMix64 outputs of the seed; the caller's seed is not advanced.
inline void xoshiro256pp_set_seed(xoshiro256pp_t & state, unsigned long seed) {
    unsigned long sm = seed;
    state.s0 = splitmix64(sm);
    state.s1 = splitmix64(sm);
    state.s2 = splitmix64(sm);
    state.s3 = splitmix64(sm);
}

// The process-wide state behind prng, shared by the library's units only.
extern xoshiro256pp_t __global_random_state;
} // namespace qel

extern "C" {
// The seed last given to the process-wide state.
QEL_API extern unsigned long __global_random_seed;
}

namespace qel {
// Seeds the process-wide state directly: used by set_seed and by the core start-up step, which
// must not go through a program's replacement of set_seed.
inline void global_random_seed$(unsigned long seed) {
    __global_random_seed = seed;
    xoshiro256pp_set_seed(__global_random_state, seed);
}
} // namespace qel
