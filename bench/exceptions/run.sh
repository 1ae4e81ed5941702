#!/usr/bin/env bash
# Builds the library without the sanitizer (build/bench) and runs the exception benchmark.
# Usage: bash bench/exceptions/run.sh [scale]   (scale multiplies the iteration counts)
exec bash "$(dirname "$0")/../run-with-library.sh" bench/exceptions/bench.cc exceptions_bench "$@"
