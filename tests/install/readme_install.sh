#!/usr/bin/env bash
# The install command of the README, configured as written (in a scratch folder in place of its
# build folder): it builds the library and the examples, and none of the test programs.
# Usage: readme_install.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/qel-readme-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

line=$(grep -m1 -E '^cmake -S .*&& cmake --install ' "$src/README.md") || fail "no install command in the README"
configure=${line%% && *}
configure=${configure//build\/plain/$work/build}
(cd "$src" && eval "$configure") >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "$configure"; }
targets=$(ninja -C "$work/build" -t targets all) || fail "no build.ninja"
grep -q '^examples/hello:' <<<"$targets" || fail "the install command does not build the examples"
tests=$(grep -c '^tests/bin/' <<<"$targets")
((tests == 0)) || fail "the install command builds $tests test programs: $configure"
echo "ok: $configure"
