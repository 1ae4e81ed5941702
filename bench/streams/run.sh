#!/usr/bin/env bash
# Builds the library without the sanitizer (build/bench) and runs the stream benchmark.
# Usage: bash bench/streams/run.sh [file]   (the file written, by default /tmp/qel-stream-bench.txt)
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_UBSAN=OFF -DQEL_TESTS=OFF >/dev/null
cmake --build build/bench --target qel >/dev/null
g++ -std=gnu++20 -O2 -Wall -Wextra -Isrc -Iprelude bench/streams/stream_bench.cc -o build/bench/stream_bench \
    -Lbuild/bench/src -Wl,--no-as-needed -lqel -Wl,-rpath,"$PWD/build/bench/src"
build/bench/stream_bench "$@"
