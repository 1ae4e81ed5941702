#!/usr/bin/env bash
# Builds the library without the sanitizer (build/bench) and runs the output benchmark against
# fprintf, std::ofstream and {fmt} (Debian's libfmt-dev, installed when missing).
# Usage: bash bench/streams/output.sh [file]   (the file written, by default /tmp/qel-output-bench.txt)
set -euo pipefail
[[ -e /usr/include/fmt/format.h ]] || apt-get install -y -qq libfmt-dev >/dev/null
BENCH_LIBS=-lfmt exec bash "$(dirname "$0")/../run-with-library.sh" bench/streams/output_bench.cc output_bench "$@"
