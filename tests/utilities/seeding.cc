// The core start-up step seeds the process-wide generator from the counter register, directly:
// this program's own set_seed must not be called for it.
#include <stdio.h>
#include "arch/counter.hh"
#include "bits/random.hh"
#include "qel.hh"

extern "C" void set_seed(unsigned long) { puts("program set_seed called"); }

int main() {
    unsigned long seed = get_seed();
    // the counter runs from before start-up, so the seed is non-zero and not ahead of it
    if (seed == 0 || seed > qel_read_counter()) printf("seed %lu not from the counter\n", seed);
    qel::xoshiro256pp_t state;
    qel::xoshiro256pp_set_seed(state, seed);
    for (int i = 0; i < 3; i += 1)
        if (prng() != qel::xoshiro256pp(state)) printf("draw %d not from the seed\n", i);
    puts("done");
}
