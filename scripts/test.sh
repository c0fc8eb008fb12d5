#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: installs the packages, builds
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer, warnings as
# errors and the lock annotations checked (-Wthread-safety), the libFuzzer
# targets in the same build, and runs the tests through CTest; runs the
# threaded tests again under ThreadSanitizer (clang too), then each fuzz target
# under libFuzzer: its corpus replayed, then a short run with a
# fixed seed and a fixed number of inputs rather than a time, so that a slow
# machine tries what a fast one does (long runs that look for new faults are
# scripts/fuzz.sh). Last it builds the whole tree optimised (-O2, NDEBUG) with
# GCC, the test programs and the benchmarks included, warnings as errors, and
# runs the tests through CTest once more there: a test must pass optimised
# too, not only in the unoptimised sanitizer builds.
# At the end it prints each stage's time: wall clock, and the CPU time (user
# + system) of the stage's processes, which on a shared machine says more.
#   KELVA_SKIP_DEPS=1      do not install packages
#   KELVA_SKIP_TSAN=1      skip the ThreadSanitizer runs of the threaded tests
#   KELVA_SKIP_LIBFUZZER=1 no libFuzzer targets and runs (CTest then runs the
#                          fuzz targets through their standalone driver)
#   KELVA_BUILD_DIR=...    build folder (default: build-test)
#   KELVA_JOBS=N           parallel build and test jobs (default: every core)
#   KELVA_FUZZ_SEED=N      seed of the short libFuzzer runs (default: 1)
#   KELVA_FUZZ_SCALE=N     inputs of a short run: N times the target's count (default: 5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${KELVA_JOBS:-$(nproc)}

# Stage times. `times` gives the CPU time of every finished child process of
# this shell (run in this shell, not in a subshell, whose children are not
# ours): it leaves it in a file, and `cpu` is the total in seconds.
stage_lines=()
stage_wall0=$(date +%s)
times_file=$(mktemp)
cpu=0
cpu_seconds() {
  times >"$times_file"
  cpu=$(awk 'NR == 2 {
    split($1, u, /[ms]/); split($2, s, /[ms]/)
    printf "%.0f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file")
}
cpu_seconds
stage_cpu0=$cpu
start_wall=$stage_wall0
start_cpu=$stage_cpu0
stage_done() {
  local wall
  wall=$(date +%s)
  cpu_seconds
  stage_lines+=("$(printf '%-16s %6d s wall %7d s CPU' "$1" $((wall - stage_wall0)) $((cpu - stage_cpu0)))")
  stage_wall0=$wall
  stage_cpu0=$cpu
}
stage_skipped() {
  stage_lines+=("$(printf '%-16s skipped' "$1")")
}
report() {
  local rc=$?
  echo "scripts/test.sh stage times ($jobs jobs):"
  for line in "${stage_lines[@]}"; do echo "  $line"; done
  cpu_seconds
  printf '  %-16s %6d s wall %7d s CPU\n' total $(($(date +%s) - start_wall)) $((cpu - start_cpu))
  rm -f "$times_file"
  if [ "$rc" -ne 0 ]; then echo "scripts/test.sh FAILED (exit code $rc)"; fi
}
trap report EXIT

# Runs "$1 NAME" for every further argument NAME, $jobs at a time, each with
# its output kept in a file and shown whole when it ends, so that programs
# run side by side never interleave their lines; fails once all have ended
# when any of them failed.
side_by_side() {
  local step=$1 dir failed=0 running=0 n=0 name
  shift
  dir=$(mktemp -d)
  declare -A named=() output=()
  reap() {
    local pid rc=0
    wait -n -p pid || rc=$?
    cat "${output[$pid]}"
    if [ "$rc" -ne 0 ]; then
      echo "${named[$pid]%%|*} failed (exit code $rc)"
      failed=1
    fi
    running=$((running - 1))
  }
  for name in "$@"; do
    if [ "$running" -ge "$jobs" ]; then reap; fi
    n=$((n + 1))
    "$step" "$name" >"$dir/$n" 2>&1 &
    named[$!]=$name
    output[$!]=$dir/$n
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do reap; done
  rm -rf "$dir"
  return "$failed"
}

if [ "${KELVA_SKIP_DEPS:-0}" != 1 ]; then
  bash "$root/scripts/install-deps.sh"
  stage_done deps
else
  stage_skipped deps
fi

# The folders stay layered, without include cycles (a second, before the build).
python3 "$root/scripts/check-layers.py" --root "$root"
stage_done layering

# The builds of this script carry line tables only (-g1): stack traces keep
# their files and lines, and the compiler and linker write a fraction of the
# full debug information. They link with lld, which takes a fraction of the
# time of the default linker. In the builds whose tests CTest runs, each
# test program is one CTest test that runs all its cases in one process
# (KELVA_TEST_DISCOVERY=PROGRAM): a process per case, as a developer's build
# has it, spends most of a sanitizer run starting processes. Benchmarks are
# built by bench/compare.sh and the release build, not here.
# The tests take Qt and GoogleTest from one precompiled header, and the
# libraries and programs are unity builds: each compiles in a few large files
# rather than one per source, which parses Qt's headers and instantiates its
# templates a few times rather than once per file.
# The builds' processes take their malloc memory in huge pages where the
# kernel gives them on request (glibc 2.35 and later; older ones ignore it):
# clang then spends about a sixth less time, much of it in page faults.
build_env=(env "GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1")
linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
# The ASan build is clang's: it compiles the tree in about half of GCC's time,
# its undefined-behaviour checks reach further (enumeration values, array
# bounds), and the same build checks the lock annotations and carries the
# libFuzzer targets, its libraries instrumented for them, so that the tree is
# compiled once for the three. The sanitizers' options hold from here on,
# for every program the builds run as well.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
libfuzzer=0
if [ "${KELVA_SKIP_LIBFUZZER:-0}" != 1 ] && ls "$root"/fuzz/*.cmake >/dev/null 2>&1; then
  libfuzzer=1
fi
build=${KELVA_BUILD_DIR:-$root/build-test}
cmake -S "$root" -B "$build" -G Ninja "${linker[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DKELVA_TEST_DISCOVERY=PROGRAM \
  -DKELVA_SANITIZERS=address,undefined -DKELVA_THREAD_SAFETY=ON -DKELVA_FUZZ=$([ "$libfuzzer" = 1 ] && echo ON || echo OFF) \
  -DKELVA_WERROR=ON -DKELVA_BUILD_BENCH=OFF -DKELVA_QUICK_TESTS=ON -DCMAKE_UNITY_BUILD=ON
"${build_env[@]}" cmake --build "$build" -j "$jobs"
stage_done "ASan build"

# --no-tests=error: a build that lost its tests fails here, never passes.
(cd "$build" && ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 600)
stage_done ctest

# The threaded test programs once more under ThreadSanitizer, in a clang build
# of their own (clang compiles them in about two thirds of GCC's time).
if [ "${KELVA_SKIP_TSAN:-0}" != 1 ]; then
  threaded=(utilities_test_CircularBuffer utilities_test_ComSupport
            test_MemAPITask test_Proxies test_StdIMemAPI
            test_appserver_hostloop test_appserver_qtapp
            virtualinstrument_test_VirtualInstrument
            service_test_NotificationTask service_test_ServiceEndToEnd service_test_ServiceLifecycle
            service_test_BulkRx service_test_BulkTx service_test_ServiceBulk service_test_MidiPorts
            service_test_SessionObject model_test_BulkEngine service_test_TotalRecall
            widgets_test_Sliders widgets_test_Buttons
            genericeditor_test_Component genericeditor_test_Connection genericeditor_test_EventFilter
            genericeditor_test_InputOutput genericeditor_test_ServiceConnection
            genericeditor_test_Teardown genericeditor_test_PropertyPage genericeditor_test_Persistence
            genericeditor_test_WindowState genericeditor_test_HostServices genericeditor_test_PortSettling
            platform_test_KCoreMIDI platform_test_KCoreMIDIJack
            transport_test_TMIDITransport transport_test_TMacMIDI transport_test_TransportJack
            host_test_EndToEnd host_test_HostParts remote_test_RemoteSurface
            service_test_LockUse platform_test_MIDIInputRing
            addons_mainlayer_test_MultiReceive addons_mainlayer_test_RemoteRequests
            addons_mainlayer_test_PagesInBundle addons_test_DetailAddOnsInBundle
            dialogs_test_DialogsAddOn dialogs_test_DialogsInBundle
            dialogs_test_TransferDialogs dialogs_test_TransferDialogShots)
  tbuild=${build}-tsan
  cmake -S "$root" -B "$tbuild" -G Ninja "${linker[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DKELVA_SANITIZERS=thread -DKELVA_WERROR=ON -DKELVA_BUILD_BENCH=OFF -DKELVA_QUICK_TESTS=ON -DCMAKE_UNITY_BUILD=ON
  "${build_env[@]}" cmake --build "$tbuild" -j "$jobs" --target "${threaded[@]}"
  stage_done "TSan build"
  # Side by side, as CTest runs them: each test program makes a home of its own.
  home=$(mktemp -d)
  tsan_run() {
    echo "ThreadSanitizer: $1"
    cd "$tbuild" && QT_QPA_PLATFORM=offscreen HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" "./tests/$1" --gtest_brief=1
  }
  side_by_side tsan_run "${threaded[@]}"
  rm -rf "$home"
  stage_done "TSan runs"
else
  stage_skipped "TSan build"
  stage_skipped "TSan runs"
fi

if [ "$libfuzzer" = 1 ]; then
  # The libFuzzer targets of the ASan build: name, corpus folder, inputs of a
  # short run, dictionary, one target a line, written by the configure step.
  fbuild=$build
  fuzzers=()
  while IFS=$'\t' read -r name corpus runs dict; do
    fuzzers+=("$name|$corpus|$runs|$dict")
  done <"$fbuild/fuzz/targets.tsv"

  seed=${KELVA_FUZZ_SEED:-1}
  scale=${KELVA_FUZZ_SCALE:-5}
  artifacts=$fbuild/fuzz/findings
  mkdir -p "$artifacts"
  # Runs one libFuzzer command; on failure shows the end of its output and how
  # to run it again.
  fuzz_step() {
    local what=$1 log
    shift
    log=$(mktemp)
    if ! "$@" >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "libFuzzer: $name failed ($what); run it again with:"
      printf ' %q' "$@"
      echo
      rm -f "$log"
      return 1
    fi
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
    rm -f "$log"
  }
  # One target: the corpus first, each input once; then new inputs from the
  # fixed seed (and the target's dictionary, if it has one), kept in a folder
  # that goes away (the corpus is never written). The targets run side by
  # side, each in one process of its own.
  fuzz_target() {
    local name corpus runs dict exe work inputs=0 cov=
    IFS='|' read -r name corpus runs dict <<<"$1"
    exe=$fbuild/fuzz/$name
    work=$(mktemp -d)
    if [ -d "$corpus" ]; then
      inputs=$(find "$corpus" -type f | wc -l)
      fuzz_step "corpus replay" "$exe" -runs=0 -rss_limit_mb=2048 -artifact_prefix="$artifacts/$name-" "$corpus"
    else
      corpus=
    fi
    fuzz_step "short run" "$exe" -seed="$seed" -runs=$((runs * scale)) -rss_limit_mb=2048 \
      ${dict:+"-dict=$dict"} -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "$work" ${corpus:+"$corpus"}
    echo "libFuzzer: $name: $inputs corpus inputs replayed, $((runs * scale)) runs with seed $seed, $cov"
    rm -rf "$work"
  }
  side_by_side fuzz_target "${fuzzers[@]}"
  stage_done "fuzz runs"
else
  stage_skipped "fuzz runs"
fi

# The whole tree once more, optimised as a user's or a packager's build is
# (-O2, NDEBUG), warnings as errors: GCC warns of some faults (an access
# through a pointer that may be null, a write past an object) only when it
# optimises, and the builds above compile the test programs unoptimised. No
# debug information. The test programs keep the precompiled header,
# optimised as the rest. Then every test runs in it: an optimised program
# differs (the libraries it links, its speed, NDEBUG), and a test that passes
# only unoptimised must not land.
rbuild=${build}-release
cmake -S "$root" -B "$rbuild" -G Ninja "${linker[@]}" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DKELVA_TEST_DISCOVERY=PROGRAM \
  -DKELVA_WERROR=ON -DKELVA_BUILD_BENCH=ON -DKELVA_TEST_PCH=ON -DCMAKE_UNITY_BUILD=ON
"${build_env[@]}" cmake --build "$rbuild" -j "$jobs"
stage_done "release build"

(cd "$rbuild" && ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 600)
stage_done "release ctest"
