// The core start-up step seeds the process-wide generator from the counter register, directly:
// this program's own set_seed must not be called for it.
#include <stdio.h>
#include "bits/random.hh"
#include "qel.hh"

extern "C" void set_seed(unsigned long) { puts("program set_seed called"); }

int main() {
    unsigned long seed = get_seed();
    if (seed == 0) puts("not seeded");       // the counter has run since boot
    qel::xoshiro256pp_t state;
    qel::xoshiro256pp_set_seed(state, seed);
    for (int i = 0; i < 3; i += 1)
        if (prng() != qel::xoshiro256pp(state)) printf("draw %d not from the seed\n", i);
    puts("done");
}
