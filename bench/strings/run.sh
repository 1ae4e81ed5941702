#!/usr/bin/env bash
# Builds the library without the sanitizer (build/bench) and the two sides of the string
# benchmark: build/bench/string_bench (qel::string, on the library's allocator) and
# build/bench/string_bench_std (std::string, a program without the library, on glibc's). Runs
# every workload in both, alternating the processes (the side that goes first changes every round),
# and prints one markdown table of medians.
#
#   bash bench/strings/run.sh                  # 7 rounds on processor 2
#   ROUNDS=11 CPU=5 WORKLOADS="construct14 mem" bash bench/strings/run.sh
#   BASELINE=main bash bench/strings/run.sh    # also the library of another commit, in the same rounds
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${ROUNDS:-7}
cpu=${CPU:-2}
workloads=${WORKLOADS:-"construct14 construct100 copy1m substr1m edit1m append1 append2 replace mem"}

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_UBSAN=OFF -DQEL_TESTS=OFF >/dev/null
cmake --build build/bench --target qel -j8 >/dev/null
src=bench/strings/string_bench.cc
g++ -std=gnu++20 -O2 -Wall -Wextra -DQEL_SIDE -Isrc -Iprelude -Ibuild/bench/src/include "$src" -o build/bench/string_bench \
    -Lbuild/bench/src -Wl,--no-as-needed -lqel -Wl,-rpath,"$PWD/build/bench/src"
g++ -std=gnu++20 -O2 -Wall -Wextra "$src" -o build/bench/string_bench_std
if ldd build/bench/string_bench_std | grep -q libqel; then echo "the peer links the library" >&2; exit 1; fi
sides=(qel std)
declare -A prog=([qel]=build/bench/string_bench [std]=build/bench/string_bench_std)
if [[ -n ${BASELINE:-} ]]; then
  # The other commit's tree, library and headers (its in-line paths are in the headers).
  base=build/bench-baseline
  rm -rf "$base/tree" && mkdir -p "$base/tree"
  git archive "$BASELINE" | tar -x -C "$base/tree"
  cmake -S "$base/tree" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_UBSAN=OFF -DQEL_TESTS=OFF >/dev/null
  cmake --build "$base/build" --target qel -j8 >/dev/null
  g++ -std=gnu++20 -O2 -Wall -Wextra -DQEL_SIDE -I"$base/tree/src" -I"$base/tree/prelude" -I"$base/build/src/include" "$src" -o "$base/string_bench" \
      -L"$base/build/src" -Wl,--no-as-needed -lqel -Wl,-rpath,"$PWD/$base/build/src"
  sides=(base qel std)
  prog[base]=$base/string_bench
fi

results=build/bench/string-results.txt
: >"$results"
for ((r = 1; r <= rounds; r += 1)); do
  for w in $workloads; do
    for side in "${sides[@]}"; do
      echo "$side $w $(taskset -c "$cpu" "${prog[$side]}" "$w")" >>"$results"
    done
  done
  sides=("${sides[@]:1}" "${sides[0]}")   # the next round starts with the next side
done

python3 - "$results" "$workloads" "$rounds" "${BASELINE:-}" <<'EOF'
import statistics, sys
results, works, rounds, baseline = sys.argv[1], sys.argv[2].split(), sys.argv[3], sys.argv[4]
names = {
    "construct14": ("construct+destroy, 14 bytes", 1000000),
    "construct100": ("construct+destroy, 100 bytes", 1000000),
    "copy1m": ("copy of 1 MiB", 1000),
    "substr1m": ("substring of 1 MiB (512 KiB)", 1000),
    "edit1m": ("one-character edit through a view of 1 MiB", 200),
    "append1": ("append 1 byte to one string (1 M times)", 1000000),
    "append2": ("append 1 byte to two strings in turn (20 k each)", 40000),
    "replace": ("replace 100 k occurrences (per occurrence)", 100000),
    "mem": ("peak memory of 1 M live 14-byte strings (bytes per string)", 1000000),
}
data = {}
for line in open(results):
    side, w, *v = line.split()
    data.setdefault((side, w), []).append([float(x) for x in v])
med = lambda side, w, i: statistics.median(v[i] for v in data[(side, w)])
print(f"medians of {rounds} interleaved rounds" + (f"; before: the library of {baseline}" if baseline else ""))
before = "| before | before/std " if baseline else ""
print(f"| workload | ops {before}| qel | std | qel/std | compactions | extensions |")
print("|---|---" + ("|---|---" if baseline else "") + "|---|---|---|---|---|")
for w in works:
    name, ops = names[w]
    q, s = med("qel", w, 0), med("std", w, 0)
    b = f"| {med('base', w, 0):.1f} | {med('base', w, 0) / s:.2f} " if baseline else ""
    extra = "| - | - |" if w == "mem" else f"| {med('qel', w, 1):.0f} | {med('qel', w, 2):.0f} |"
    print(f"| {name} | {ops} {b}| {q:.1f} | {s:.1f} | {q / s:.2f} {extra}")
EOF
