#!/usr/bin/env bash
# Builds the library without the sanitizer (build/bench) and runs the stream benchmark.
# Usage: bash bench/streams/run.sh [file]   (the file written, by default /tmp/qel-stream-bench.txt)
exec bash "$(dirname "$0")/../run-with-library.sh" bench/streams/stream_bench.cc stream_bench "$@"
