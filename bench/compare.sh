#!/usr/bin/env bash
# Compares the benchmarks of an earlier commit with this tree's, side by side:
# builds both as Release trees in temporary worktrees and build folders, then
# runs each benchmark program of both alternately, several rounds, pinned to
# the same cores, and prints the median of each figure and the ratio
# (this / earlier; above 1 is slower, or for throughput figures lower).
#
#   bash bench/compare.sh COMMIT [ROUNDS]
#   KELVA_BENCH_CPUS=2,3      cores both run on (default: the last two)
#   KELVA_BENCH_PROGRAMS="bench_service bench_bulk"   programs to compare
#                             (default: bench_service bench_bulk bench_files;
#                             bench_host needs jackd,
#                             bench_wire runs for minutes)
#   KELVA_BENCH_FILTER=REGEX  --benchmark_filter for every program
#   KELVA_JOBS=N              parallel compile jobs (default: all cores)
#   KELVA_KEEP=1              keep the temporary trees (their path is printed)
#
# Units. Times are CPU time per iteration in the unit the benchmark prints
# (us, ms). Throughput counters come from Google Benchmark's
# bytes_per_second, which it prints as "k/s", "M/s" or "G/s": those are
# KiB/s, MiB/s and GiB/s (powers of 1024). The table gives them in MiB/s.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -lt 1 ]; then
  sed -n '2,22p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 2
fi
old_commit=$(git -C "$root" rev-parse --verify "$1^{commit}")
rounds=${2:-5}
ncpu=$(nproc)
cpus=${KELVA_BENCH_CPUS:-$((ncpu > 1 ? ncpu - 2 : 0)),$((ncpu - 1))}
programs=${KELVA_BENCH_PROGRAMS:-bench_service bench_bulk bench_files}
jobs=${KELVA_JOBS:-$ncpu}
filter=${KELVA_BENCH_FILTER:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/kelva-compare.XXXXXX")
cleanup() {
  if [ "${KELVA_KEEP:-0}" = 1 ]; then
    echo "kept: $work" >&2
    return
  fi
  git -C "$root" worktree remove --force "$work/old" >/dev/null 2>&1 || true
  git -C "$root" worktree remove --force "$work/new" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# This tree as it stands, uncommitted changes included: a worktree of HEAD
# with the working tree's differences applied.
git -C "$root" worktree add --detach "$work/old" "$old_commit" >/dev/null
git -C "$root" worktree add --detach "$work/new" HEAD >/dev/null
git -C "$root" diff HEAD --binary | git -C "$work/new" apply --allow-empty 2>/dev/null || true

# ccache speeds up the second build where it is installed; a fresh machine
# builds without it.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Runs a build step with its output in a log; a failure shows the log's end.
step() {
  local what=$1 log=$2
  shift 2
  local rc=0
  "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "compare: $what failed with exit code $rc (its whole output: $log; KELVA_KEEP=1 keeps it)" >&2
    exit 1
  fi
}

build() {
  local src=$1 out=$2
  # An earlier commit may make warnings errors by default; here it is timed,
  # not judged.
  step "configuring $src" "$out.log" \
    cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVA_BUILD_BENCH=ON \
    -DKELVA_BUILD_TESTS=ON -DKELVA_WERROR=OFF "${launcher[@]}"
  local known targets=()
  known=$(ninja -C "$out" -t targets all 2>/dev/null || true)
  for p in $programs; do
    if grep -q "^$p:" <<<"$known"; then targets+=("$p"); fi
  done
  if [ ${#targets[@]} -eq 0 ]; then
    echo "compare: $src has none of: $programs" >&2
    exit 1
  fi
  step "building ${targets[*]} in $src" "$out.log" cmake --build "$out" -j "$jobs" --target "${targets[@]}"
}
echo "building $old_commit and this tree (Release) ..." >&2
build "$work/old" "$work/old-build"
build "$work/new" "$work/new-build"

export QT_QPA_PLATFORM=offscreen
results=$work/results.tsv
: >"$results"
for ((r = 1; r <= rounds; ++r)); do
  for p in $programs; do
    for side in old new; do
      exe=$work/$side-build/bench/$p
      [ -x "$exe" ] || continue
      args=(--benchmark_format=json)
      [ -n "$filter" ] && args+=(--benchmark_filter="$filter")
      echo "round $r/$rounds: $side $p" >&2
      taskset -c "$cpus" "$exe" "${args[@]}" 2>/dev/null >"$work/out.json" || true
      python3 - "$work/out.json" "$side" "$p" >>"$results" <<'EOF'
import json, sys
path, side, program = sys.argv[1:4]
try:
    data = json.load(open(path))
except Exception:
    sys.exit(0)
for b in data.get("benchmarks", []):
    if b.get("run_type") == "aggregate" or b.get("error_occurred"):
        continue
    name = b["name"]
    print(f"{program}\t{name}\t{side}\tcpu {b['time_unit']}\t{b['cpu_time']}")
    if "bytes_per_second" in b:
        print(f"{program}\t{name}\t{side}\tMiB/s\t{b['bytes_per_second'] / 1048576.0}")
EOF
    done
  done
done

python3 - "$results" "$old_commit" "$rounds" "$cpus" <<'EOF'
import statistics, sys
from collections import defaultdict
path, commit, rounds, cpus = sys.argv[1:5]
values = defaultdict(lambda: {"old": [], "new": []})
order = []
for line in open(path):
    program, name, side, unit, value = line.rstrip("\n").split("\t")
    key = (program, name, unit)
    if key not in values:
        order.append(key)
    values[key][side].append(float(value))
print(f"earlier: {commit[:12]}   this: working tree   rounds: {rounds}   cores: {cpus}")
print("medians; ratio = this / earlier (for MiB/s, below 1 is slower; for times, above 1 is slower)")
print(f"{'benchmark':58} {'unit':8} {'earlier':>11} {'this':>11} {'ratio':>7}")
for key in order:
    program, name, unit = key
    old, new = values[key]["old"], values[key]["new"]
    o = statistics.median(old) if old else float("nan")
    n = statistics.median(new) if new else float("nan")
    ratio = n / o if old and new and o else float("nan")
    print(f"{(program + ' ' + name)[:58]:58} {unit:8} {o:11.3f} {n:11.3f} {ratio:7.2f}")
EOF
