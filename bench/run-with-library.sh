#!/usr/bin/env bash
# Builds the library without the sanitizer (build/bench), compiles one benchmark program against
# it and runs the program with the remaining arguments.
# Usage: bash bench/run-with-library.sh SOURCE NAME [arguments...]   (the program: build/bench/NAME)
# BENCH_LIBS adds libraries to the program's link (for peers such as {fmt}: BENCH_LIBS=-lfmt).
set -euo pipefail
cd "$(dirname "$0")/.."
source=$1 name=$2
shift 2
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_UBSAN=OFF -DQEL_TESTS=OFF >/dev/null
cmake --build build/bench --target qel >/dev/null
g++ -std=gnu++20 -O2 -Wall -Wextra -Isrc -Iprelude -Ibuild/bench/src/include "$source" -o "build/bench/$name" \
    -Lbuild/bench/src -Wl,--no-as-needed -lqel -Wl,-rpath,"$PWD/build/bench/src" ${BENCH_LIBS:-}
"build/bench/$name" "$@"
