#!/usr/bin/env bash
# Builds the library without the sanitizer (build/bench) and runs the string benchmark.
# Usage: bash bench/strings/run.sh
exec bash "$(dirname "$0")/../run-with-library.sh" bench/strings/string_bench.cc string_bench "$@"
