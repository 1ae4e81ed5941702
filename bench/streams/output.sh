#!/usr/bin/env bash
# Builds the library without the sanitizer (build/bench) and runs the output benchmark against
# fprintf, std::ofstream and {fmt} (Debian's libfmt-dev; without it the {fmt} variants are left out).
# Usage: bash bench/streams/output.sh [file [line...]]   (the file written, by default
# /tmp/qel-output-bench.txt; the lines mixed, int, flushed, ints, by default all)
set -euo pipefail
fmt=
[[ -e /usr/include/fmt/format.h ]] && fmt=-lfmt
BENCH_LIBS=$fmt exec bash "$(dirname "$0")/../run-with-library.sh" bench/streams/output_bench.cc output_bench "$@"
