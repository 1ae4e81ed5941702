#!/usr/bin/env bash
# Installs what is missing (as root, with apt-get), builds the library and its tests for x86_64
# (natively, with the undefined-behaviour sanitizer) and for AArch64 (cross-compiled, run under
# qemu-user), runs every test on both and ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."

# command or file -> Debian package
declare -A needs=(
  [cmake]=cmake [ninja]=ninja-build [g++]=g++ [python3]=python3 [pkg-config]=pkg-config [clang++]=clang
  [aarch64-linux-gnu-g++]=g++-aarch64-linux-gnu [qemu-aarch64]=qemu-user
  [/usr/src/googletest/CMakeLists.txt]=googletest
  [/usr/aarch64-linux-gnu/include/stdio.h]=libc6-dev-arm64-cross
)
missing=()
for what in "${!needs[@]}"; do
  if [[ $what == /* ]]; then [[ -e $what ]] || missing+=("${needs[$what]}")
  else command -v "$what" >/dev/null 2>&1 || missing+=("${needs[$what]}"); fi
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null || { echo "apt-get failed"; exit 1; }
fi

ulimit -c 0            # qemu and the kernel write no core files for the tests that die by a signal
jobs=$(nproc)
passed=0 failed=0 status=0

run() {  # name, cmake arguments...
  local name=$1; shift
  local dir=build/$name
  echo "=== $name: configure and build"
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; status=1; return
  fi
  if ! cmake --build "$dir" -j "$jobs"; then status=1; return; fi
  echo "=== $name: test"
  local log=$dir.ctest.log
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 600) 2>&1 | tee "$log"
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
    ((BASH_REMATCH[1] == 0)) || status=1
  else
    status=1
  fi
}

mkdir -p build
run x86_64 -DQEL_UBSAN=ON
run aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake

echo "total: $passed passed, $failed failed"
exit $status
