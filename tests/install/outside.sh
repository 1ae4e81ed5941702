#!/usr/bin/env bash
# Installs the built library into a folder outside the tree and builds a small program against
# it there, once through the CMake package and once through pkg-config, then runs both; the
# examples of the tree are copied there and built and run as a user would.  Each compiler does
# it: the tree's, and clang++ as well for a native build (the library stays the one built here).
# Checks on the installed headers: every one is reached from the umbrella header, a program that
# warns of everything (-Wpedantic -Werror) builds, after libc's <assert.h> and <complex.h> (whose
# macro I the headers must not use as a name), the program's templates link with the library's
# instantiations, the version header carries the package's version, and a compilation in an older
# standard or without exceptions gets one clear message.  The link line keeps
# --no-as-needed to the library: a program needs no more libraries through it.
# Usage: outside.sh BUILD_DIR CXX TOOLCHAIN_FILE_OR_EMPTY [EMULATOR...]
set -uo pipefail
build=$1 cxx=$2 toolchain=$3
shift 3
emulator=("$@")
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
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
#include <assert.h>         // libc's declarations first, as a program may have them
#include <complex.h>        // and its macros: I
#include <qel/qel.hh>
#include <string>

// A list node that holds its successor: counter_ptr of a type still incomplete.
struct node {
    int value;
    qel::counter_ptr<node> next;
    explicit node(int v) : value(v) {}
};

// The version the build passes on (the package's, or pkg-config's) is the headers' own.
#if defined(PACKAGE_MAJOR) && (PACKAGE_MAJOR != QEL_VERSION_MAJOR || PACKAGE_MINOR != QEL_VERSION_MINOR)
#error "the version header differs from the package's version"
#endif

int main(int argc, char ** argv) {
    std::string who = "outside";
    qel::sout | "hello from" | who | "with" | (qel::convert<int>(std::string_view("41 ")) + argc);
    qel::sout | "version" | QEL_VERSION_MAJOR | QEL_VERSION_MINOR;
    // The library's instantiations of its templates, as this compiler names them.
    char * end;
    size_t used;
    qel::sout | qel::strto<long>("123", &end, 10) | qel::strto<unsigned char>("300", &end, 10)
              | qel::strto<double>("2.5", &end) | qel::strto<int>(std::string_view("77x"), &used, 10) | used;
    double r = qel::random<double>();
    qel::sout | (r >= 0 && r < 1);
    qel::rational<int> a(1, 2), b(3, 4);
    qel::rational<long> c = qel::narrow(0.75, 100L);
    qel::sout | (a + b) | (a * b) | (a - b) | (a / b) | (a < b) | qel::widen(b) | c
              | qel::_operator_exponential(a, -3l) | qel::numerator(b);
    // Requests built here and printed by the library: both read the flags' byte alike.
    qel::sout | qel::hex(255) | qel::wd(8, 3, 7) | qel::left(qel::wd(6, qel::bin(5))) | qel::upcase(qel::hex(48879));
    // A quoted field read into a string.
    qel::string s, w;
    qel::istrstream is("\"quoted text\" word");
    is | qel::quote(qel::wdi(s)) | w;
    qel::sout | qel::quote(s, '[', ']') | w;
    qel::sout | qel::rational<unsigned long long>(6ull, 8ull);
    qel::counter_ptr<node> list(1);
    list->next = qel::counter_ptr<node>(2);
    qel::sout | list->value | list->next->value;
    if (argc > 99) qel::abort(true, "%s", argv[0]);    // the signal handlers' form, never reached
    qel_main_returned = 1;
    return 0;
}
PROGRAM
expected="hello from outside with 42
version VERSION
123 255 2.5 77 2
true
5/4 3/8 -1/4 2/3 true 0.75 3/4 8/1 3
0xff      007 0b101  0XBEEF
[quoted text] word
3/4
1 2"
echo 'int main() { return 0; }' >"$work/app/empty.cc"
mkdir -p "$work/app/examples" && cp "$examples"/*.cc "$examples"/*.conf "$work/app/examples/"

# The CMake package, with every warning an error: the library's headers are system headers.  The
# examples build as they are; empty links nothing, for the libraries any program of this compiler
# needs.
cat >"$work/app/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(outside LANGUAGES CXX)
find_package(qel 1 REQUIRED)
add_executable(hello hello.cc)
target_compile_options(hello PRIVATE -Wall -Wextra -Wpedantic -Werror)
target_compile_definitions(hello PRIVATE PACKAGE_MAJOR=${qel_VERSION_MAJOR} PACKAGE_MINOR=${qel_VERSION_MINOR})
target_link_libraries(hello PRIVATE qel::program)
foreach(example IN ITEMS hello options server)
  add_executable(example_${example} examples/${example}.cc)
  target_compile_options(example_${example} PRIVATE -Wall -Wextra -Werror)
  target_link_libraries(example_${example} PRIVATE qel::program)
endforeach()
add_executable(empty empty.cc)
PROJECT

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
flags=$(pkg-config --cflags --libs qel) || fail "pkg-config does not know qel"
libdir=$(pkg-config --variable=libdir qel)
version=$(pkg-config --modversion qel)
[[ $version =~ ^([0-9]+)\.([0-9]+) ]] || fail "pkg-config gives the version $version"
major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]}
expected=${expected/VERSION/$major $minor}
needs_libm() { readelf -d "$1" | grep -q 'NEEDED.*\[libm\.so'; }

compilers=("$cxx")
if [[ $toolchain == none ]]; then
  command -v clang++ >/dev/null || fail "clang++ is not installed (scripts/test-all.sh installs it)"
  compilers+=(clang++)
fi
for c in "${compilers[@]}"; do
  name=$(basename "$c")
  build=$work/app/build-$name
  args=(-S "$work/app" -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix")
  if [[ $toolchain != none ]]; then args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain"); else args+=(-DCMAKE_CXX_COMPILER="$c"); fi
  { cmake "${args[@]}" && cmake --build "$build"; } >"$work/cmake-$name.log" 2>&1 || { cat "$work/cmake-$name.log"; fail "$name: build through the CMake package"; }
  got=$("${emulator[@]}" "$build/hello") || fail "$name: the program built through the CMake package failed"
  [[ $got == "$expected" ]] || fail "$name: through the CMake package it printed: $got"
  if needs_libm "$build/example_hello" && ! needs_libm "$build/empty"; then
    fail "$name: qel::program keeps --no-as-needed on after the library: hello needs libm"
  fi

  # The examples, copied out of the tree.
  got=$("${emulator[@]}" "$build/example_hello" 2>/dev/null) || fail "$name: the example hello failed"
  [[ $got == *"the answer is 42"* ]] || fail "$name: the example hello printed: $got"
  got=$("${emulator[@]}" "$build/example_options" -v --count=2 --name x a) || fail "$name: the example options failed"
  [[ $got == $'hello x, verbosely\nhello x, verbosely\nfile a' ]] || fail "$name: the example options printed: $got"
  got=$("${emulator[@]}" "$build/example_server" "$work/app/examples/server.conf") || fail "$name: the example server failed"
  [[ $got == "port 8080, name alpha, debug off" ]] || fail "$name: the example server printed: $got"

  # pkg-config.
  "$c" -std=gnu++20 -Wall -Wextra -Wpedantic -Werror -DPACKAGE_MAJOR="$major" -DPACKAGE_MINOR="$minor" "$work/app/hello.cc" \
    $flags -Wl,-rpath,"$libdir" -o "$work/hello-pc-$name" || fail "$name: build through pkg-config"
  got=$("${emulator[@]}" "$work/hello-pc-$name") || fail "$name: the program built through pkg-config failed"
  [[ $got == "$expected" ]] || fail "$name: through pkg-config it printed: $got"

  # An older standard, or no exceptions: one clear message, not the errors of every header.
  for mode in "-std=gnu++17:needs C++20" "-fno-exceptions:needs exceptions"; do
    option=${mode%%:*} message=${mode#*:}
    if "$c" -std=gnu++20 "$option" -fsyntax-only $(pkg-config --cflags qel) "$work/app/hello.cc" 2>"$work/stop.log"; then
      fail "$name: a compilation with $option of the umbrella header succeeded"
    fi
    grep -q "$message" "$work/stop.log" || { cat "$work/stop.log"; fail "$name: no message that libqel $message ($option)"; }
    errors=$(grep -cE ': error:' "$work/stop.log")
    ((errors == 1)) || { cat "$work/stop.log"; fail "$name: $errors errors for $option"; }
  done
done
echo "ok: installed, built and run through the CMake package and through pkg-config with ${compilers[*]}"
