#!/usr/bin/env bash
# Long fuzz runs, apart from CI: builds the fuzz targets with clang and
# libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer, runs each
# given target for SECONDS on a working copy of its corpus, merges the inputs
# that reach new code back into fuzz/corpus/TARGET (minimally, -merge=1), and
# at the end lists every finding with the command that replays it.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   (default 900 s, every fuzz/*.cmake)
#
#   KELVA_FUZZ_JOBS=N        cores to use (default: nproc); targets run side by
#                            side, one core each, more each when there are
#                            fewer targets than cores
#   KELVA_FUZZ_BUILD_DIR=... build folder (default: build-fuzz)
#   KELVA_FUZZ_OUT=...       where findings and logs go (default: BUILD/fuzz-out)
#   KELVA_FUZZ_TIMEOUT=S     one input taking longer is a finding (default 10;
#                            wall-clock time: the first input of each run
#                            also pays for the target's setup)
#   KELVA_FUZZ_RSS_MB=M      memory limit of a run (default 2048)
#
# A finding does not end a target's run: libFuzzer's fork mode goes on past
# crashes, out-of-memory inputs and time-outs, keeping each one's input.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

seconds=${1:-900}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$root"/fuzz/*.cmake; do targets+=("$(basename "$f" .cmake)"); done
fi
for t in "${targets[@]}"; do
  if [ ! -f "$root/fuzz/$t.cmake" ]; then
    echo "scripts/fuzz.sh: no fuzz target $t (fuzz/$t.cmake)" >&2
    exit 2
  fi
done

jobs=${KELVA_FUZZ_JOBS:-$(nproc)}
build=${KELVA_FUZZ_BUILD_DIR:-$root/build-fuzz}
out=${KELVA_FUZZ_OUT:-$build/fuzz-out}
timeout=${KELVA_FUZZ_TIMEOUT:-10}
rss=${KELVA_FUZZ_RSS_MB:-2048}

if ! command -v clang++ >/dev/null; then
  echo "scripts/fuzz.sh: clang++ is needed for libFuzzer" >&2
  exit 1
fi

# The build: as scripts/test.sh configures its libFuzzer build, without the
# tests.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DKELVA_FUZZ=ON -DKELVA_BUILD_TESTS=OFF -DKELVA_SANITIZERS=address,undefined -DKELVA_WERROR=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
# Each target's dictionary, from the list the configure step writes (name,
# corpus, runs, dictionary a line).
declare -A dicts=()
while IFS=$'\t' read -r name _ _ dict; do
  dicts[$name]=$dict
done <"$build/fuzz/targets.tsv"

# The environment a target runs in; the replay commands print it too.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

mkdir -p "$out"
out=$(cd "$out" && pwd)
per=$(( jobs / ${#targets[@]} ))
[ "$per" -lt 1 ] && per=1
slots=$(( jobs / per ))

run_target() {
  local t=$1
  local dict=${dicts[$t]:-}
  local dir="$out/$t"
  local work="$dir/corpus"
  local home="$dir/home"
  rm -rf "$work" "$home"
  mkdir -p "$work" "$home"
  if [ -d "$root/fuzz/corpus/$t" ]; then cp -r "$root/fuzz/corpus/$t/." "$work/"; fi
  (
    cd "$dir"
    export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
    "$build/fuzz/$t" -fork="$per" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
      -max_total_time="$seconds" -rss_limit_mb="$rss" -timeout="$timeout" ${dict:+"-dict=$dict"} \
      -artifact_prefix="$dir/" -print_final_stats=1 "$work" >"$dir/fuzz.log" 2>&1 || true
    # Only the inputs that reach code (an edge, not a new hit count) the
    # corpus does not yet reach join it, so that it stays small.
    mkdir -p "$root/fuzz/corpus/$t"
    "$build/fuzz/$t" -merge=1 -use_counters=0 -rss_limit_mb="$rss" -timeout="$timeout" \
      "$root/fuzz/corpus/$t" "$work" >"$dir/merge.log" 2>&1 || true
  )
  rm -rf "$work" "$home"
  echo "$t: done; $(grep -o '[0-9]* new files' "$dir/merge.log" | tail -n 1 || echo 'no new files') for its corpus"
}

children=()
stop() {
  for p in "${children[@]}"; do kill "$p" 2>/dev/null || true; done
  exit 130
}
trap stop INT TERM

echo "Fuzzing ${#targets[@]} target(s) for $seconds s each, $slots at a time, $per worker(s) each; output in $out"
before=$(date +%s)
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$slots" ]; then
    wait -n || true
    running=$(( running - 1 ))
  fi
  run_target "$t" &
  children+=($!)
  running=$(( running + 1 ))
done
wait || true

echo
echo "Fuzzing took $(( $(date +%s) - before )) s."
found=0
for t in "${targets[@]}"; do
  for f in "$out/$t"/crash-* "$out/$t"/oom-* "$out/$t"/timeout-* "$out/$t"/leak-*; do
    [ -e "$f" ] || continue
    found=$(( found + 1 ))
    echo "finding: $t: $(basename "$f")"
    echo "  replay: QT_QPA_PLATFORM=offscreen ASAN_OPTIONS='$ASAN_OPTIONS' LSAN_OPTIONS='$LSAN_OPTIONS'" \
      "UBSAN_OPTIONS='$UBSAN_OPTIONS' $build/fuzz/$t -rss_limit_mb=$rss -timeout=$timeout $f"
  done
done
if [ "$found" -eq 0 ]; then
  echo "No findings."
else
  echo "$found finding(s); each target's log is $out/TARGET/fuzz.log."
fi
for t in "${targets[@]}"; do
  added=$(git -C "$root" ls-files --others --exclude-standard -- "fuzz/corpus/$t" | grep -c '' || true)
  if [ "$added" -gt 0 ]; then echo "fuzz/corpus/$t: $added new entries (not committed)"; fi
done
