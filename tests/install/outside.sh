#!/usr/bin/env bash
# Installs the built library into a folder outside the tree and builds a small program against
# it there, once through the CMake package and once through pkg-config, then runs both.  Checks
# on the installed headers: every one is reached from the umbrella header, a program that warns
# of everything (-Wpedantic -Werror) builds, and a compiler in an older standard gets one clear
# message.
# Usage: outside.sh BUILD_DIR CXX TOOLCHAIN_FILE_OR_EMPTY [EMULATOR...]
set -uo pipefail
build=$1 cxx=$2 toolchain=$3
shift 3
emulator=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/qel-outside-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
for f in lib/libqel.so.1 lib/libqel.so lib/cmake/qel/qelConfig.cmake lib/pkgconfig/qel.pc include/qel/qel.hh; do
  [[ -e $prefix/$f ]] || fail "not installed: $f"
done
[[ -e $prefix/include/qel/heap_internal.hh ]] && fail "an internal header is installed"

# Every installed header is part of what the umbrella header includes.
reached=$("$cxx" -std=gnu++20 -M -isystem "$prefix/include" "$prefix/include/qel/qel.hh" 2>&1) || {
  echo "$reached"; fail "the umbrella header does not compile on its own"; }
reached=$(tr ' \\' '\n\n' <<<"$reached" | grep "^$prefix/include/qel/" | sort -u)
missing=$(comm -23 <(find "$prefix/include/qel" -name '*.hh' | sort) <(echo "$reached"))
[[ -z $missing ]] || fail "installed headers the umbrella header does not include (include them in qel.hh, or list them as internal in src/CMakeLists.txt): $missing"

mkdir -p "$work/app"
cat >"$work/app/hello.cc" <<'PROGRAM'
#include <qel/qel.hh>
#include <string>

int main(int argc, char **) {
    std::string who = "outside";
    qel::sout | "hello from" | who | "with" | (qel::convert<int>(std::string_view("41 ")) + argc);
    qel_main_returned = 1;
    return 0;
}
PROGRAM
expected="hello from outside with 42"

# The CMake package, with every warning an error: the library's headers are system headers.
cat >"$work/app/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(outside LANGUAGES CXX)
find_package(qel 1 REQUIRED)
add_executable(hello hello.cc)
target_compile_options(hello PRIVATE -Wall -Wextra -Wpedantic -Werror)
target_link_libraries(hello PRIVATE qel::program)
PROJECT
args=(-S "$work/app" -B "$work/app/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix")
[[ $toolchain != none ]] && args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
{ cmake "${args[@]}" && cmake --build "$work/app/build"; } >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "build through the CMake package"; }
got=$("${emulator[@]}" "$work/app/build/hello") || fail "the program built through the CMake package failed"
[[ $got == "$expected" ]] || fail "through the CMake package it printed: $got"

# pkg-config.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
flags=$(pkg-config --cflags --libs qel) || fail "pkg-config does not know qel"
libdir=$(pkg-config --variable=libdir qel)
"$cxx" -std=gnu++20 -Wall -Wextra -Wpedantic -Werror "$work/app/hello.cc" $flags -Wl,-rpath,"$libdir" -o "$work/hello-pc" \
  || fail "build through pkg-config"
got=$("${emulator[@]}" "$work/hello-pc") || fail "the program built through pkg-config failed"
[[ $got == "$expected" ]] || fail "through pkg-config it printed: $got"

# An older standard: one clear message, not the errors of every header.
if "$cxx" -std=gnu++17 -fsyntax-only $(pkg-config --cflags qel) "$work/app/hello.cc" 2>"$work/old.log"; then
  fail "a C++17 compilation of the umbrella header succeeded"
fi
grep -q "needs C++20" "$work/old.log" || { cat "$work/old.log"; fail "no message that C++20 is needed"; }
errors=$(grep -cE ': error:' "$work/old.log")
((errors == 1)) || { cat "$work/old.log"; fail "$errors errors for an older standard"; }
echo "ok: installed, built and run through the CMake package and through pkg-config"
