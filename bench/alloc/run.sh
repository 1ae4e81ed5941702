#!/usr/bin/env bash
# Runs every allocator workload against the library and four other allocators and prints one
# table of medians (wall time of the work, peak resident memory) with the ratios library/peer.
#
#   bash bench/alloc/run.sh                      # everything, 5 runs each (about 10 minutes)
#   RUNS=3 WORKLOADS="pairs larson:8" bash bench/alloc/run.sh
#   ALLOCATORS="qel glibc" QEL_LIB=/path/libqel.so.1 bash bench/alloc/run.sh
#
# Run as root the first time: the other allocators are Debian packages, installed with apt-get
# when missing. The library is built without the sanitizer (build/bench-lib), the workloads by
# their own CMake project (build/bench-alloc). Runs alternate between allocators (the order rotates each
# round) so that a slow phase of the shared machine does not land on one allocator only. Raw
# results go to build/bench-alloc/alloc-results.txt, the table also to build/bench-alloc/alloc-table.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

runs=${RUNS:-5}
workloads=${WORKLOADS:-"pairs batch threads:1 threads:2 threads:4 threads:8 larson:8 xmalloc:4 scratch:8 wset large"}
allocators=${ALLOCATORS:-"qel glibc jemalloc mimalloc tcmalloc"}
libdir=/usr/lib/x86_64-linux-gnu
declare -A package=([jemalloc]=libjemalloc2 [mimalloc]=libmimalloc2.0 [tcmalloc]=libtcmalloc-minimal4)
declare -A preload=([glibc]=""
                    [jemalloc]=$libdir/libjemalloc.so.2
                    [mimalloc]=$libdir/libmimalloc.so.2.0
                    [tcmalloc]=$libdir/libtcmalloc_minimal.so.4)

missing=()
for a in $allocators; do
  [[ -n ${package[$a]:-} && ! -e ${preload[$a]} ]] && missing+=("${package[$a]}")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1 ||
    { apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null; }
fi

# The library as programs get it, but without the sanitizer of the test build.
if [[ -z ${QEL_LIB:-} ]]; then
  cmake -S . -B build/bench-lib -G Ninja -DQEL_TESTS=OFF -DQEL_UBSAN=OFF >/dev/null
  cmake --build build/bench-lib >/dev/null
  QEL_LIB=$root/build/bench-lib/src/libqel.so.1
fi
cmake -S bench -B build/bench-alloc -G Ninja >/dev/null
cmake --build build/bench-alloc >/dev/null
prog=$root/build/bench-alloc/alloc/alloc-workloads

# Until the library has its allocator, its column shows n/a.
if [[ $allocators == *qel* ]]; then
  symbols=$(nm -D --defined-only "$QEL_LIB" 2>/dev/null || true)   # grep -q would cut the pipe
  if grep -qw malloc <<<"$symbols"; then
    preload[qel]=$QEL_LIB
  else
    echo "note: $QEL_LIB defines no malloc; its column is n/a"
    allocators=${allocators//qel/}
  fi
fi
read -ra order <<<"$allocators"

results=$root/build/bench-alloc/alloc-results.txt
: >"$results"
echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
for ((r = 1; r <= runs; r += 1)); do
  echo "round $r of $runs"
  for w in $workloads; do
    args=${w/:/ }
    for a in "${order[@]}"; do
      out=$(LD_PRELOAD=${preload[$a]} "$prog" $args) || { echo "failed: $a $w" >&2; exit 1; }
      set -- $out          # <name> threads <n> seconds <t> ops <ops> rss_kib <kib>
      echo "$a $w $5 $9" >>"$results"
    done
  done
  order=("${order[@]:1}" "${order[0]}")   # the next round starts with the next allocator
done

python3 - "$results" "qel glibc jemalloc mimalloc tcmalloc" "$workloads" <<'EOF' | tee "$root/build/bench-alloc/alloc-table.txt"
import statistics, sys
results, allocs, works = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
data = {}
for line in open(results):
    a, w, t, rss = line.split()
    data.setdefault((a, w), []).append((float(t), int(rss) / 1024))
def med(a, w, i):
    v = data.get((a, w))
    return statistics.median(x[i] for x in v) if v else None
peers = [a for a in allocs if a != "qel"]
head = f"{'workload':<11} {'metric':<8}" + "".join(f"{a:>10}" for a in allocs) + \
       "".join(f"{'qel/' + p[:5]:>11}" for p in peers)
print(head)
print("-" * len(head))
for w in works:
    for i, metric in ((0, "time s"), (1, "rss MiB")):
        row = f"{w:<11} {metric:<8}"
        for a in allocs:
            m = med(a, w, i)
            row += f"{'n/a' if m is None else format(m, '.3f' if i == 0 else '.1f'):>10}"
        q = med("qel", w, i)
        for p in peers:
            m = med(p, w, i)
            row += f"{'n/a' if q is None or not m else format(q / m, '.2f'):>11}"
        print(row)
EOF
