#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: installs the packages, builds
# with AddressSanitizer and UndefinedBehaviorSanitizer on all cores, runs the
# tests through CTest, then runs each fuzz target briefly under libFuzzer.
#   KELVA_SKIP_DEPS=1      do not install packages
#   KELVA_SKIP_LIBFUZZER=1 skip the libFuzzer runs
#   KELVA_BUILD_DIR=...    build folder (default: build-test)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
start=$(date +%s)

if [ "${KELVA_SKIP_DEPS:-0}" != 1 ]; then
  bash "$root/scripts/install-deps.sh"
fi

build=${KELVA_BUILD_DIR:-$root/build-test}
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DKELVA_SANITIZERS=address,undefined -DKELVA_WERROR=ON
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)

if [ "${KELVA_SKIP_LIBFUZZER:-0}" != 1 ] && command -v clang++ >/dev/null && ls "$root"/fuzz/*.cmake >/dev/null 2>&1; then
  fbuild=${build}-fuzz
  cmake -S "$root" -B "$fbuild" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DKELVA_FUZZ=ON -DKELVA_SANITIZERS=address,undefined -DKELVA_WERROR=OFF
  targets=()
  for f in "$root"/fuzz/*.cmake; do targets+=("$(basename "$f" .cmake)"); done
  cmake --build "$fbuild" -j "$jobs" --target "${targets[@]}"
  for f in "$root"/fuzz/*.cmake; do
    name=$(basename "$f" .cmake)
    work=$(mktemp -d)
    if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$work/"; fi
    echo "libFuzzer: $name"
    "$fbuild/fuzz/$name" -max_total_time="${KELVA_FUZZ_SECONDS:-10}" -print_final_stats=0 "$work" 2>&1 | tail -n 3
    rm -rf "$work"
  done
fi
echo "scripts/test.sh finished in $(( $(date +%s) - start )) s"
