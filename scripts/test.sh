#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: installs the packages, builds
# with AddressSanitizer and UndefinedBehaviorSanitizer on all cores, runs the
# tests through CTest, runs the threaded tests again under ThreadSanitizer,
# then builds the fuzz targets with clang, checking the lock annotations of the
# libraries that carry them (-Wthread-safety, as errors) in the same build,
# and runs each fuzz target briefly under libFuzzer.
#   KELVA_SKIP_DEPS=1      do not install packages
#   KELVA_SKIP_TSAN=1      skip the ThreadSanitizer runs of the threaded tests
#   KELVA_SKIP_LIBFUZZER=1 skip the clang build: the libFuzzer runs and the lock check
#   KELVA_BUILD_DIR=...    build folder (default: build-test)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
start=$(date +%s)

if [ "${KELVA_SKIP_DEPS:-0}" != 1 ]; then
  bash "$root/scripts/install-deps.sh"
fi

# The folders stay layered, without include cycles (a second, before the build).
python3 "$root/scripts/check-layers.py" --root "$root"

build=${KELVA_BUILD_DIR:-$root/build-test}
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DKELVA_SANITIZERS=address,undefined -DKELVA_WERROR=ON
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)

# The threaded test programs once more under ThreadSanitizer, in a build of their own.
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
            genericeditor_test_WindowState genericeditor_test_HostServices
            platform_test_KCoreMIDI platform_test_KCoreMIDIJack
            transport_test_TMIDITransport transport_test_TMacMIDI transport_test_TransportJack
            host_test_EndToEnd host_test_HostParts remote_test_RemoteSurface
            service_test_LockUse platform_test_MIDIInputRing
            addons_mainlayer_test_MultiReceive addons_mainlayer_test_RemoteRequests
            addons_mainlayer_test_PagesInBundle addons_test_DetailAddOnsInBundle
            dialogs_test_DialogsAddOn dialogs_test_DialogsInBundle
            dialogs_test_TransferDialogs dialogs_test_TransferDialogShots)
  tbuild=${build}-tsan
  cmake -S "$root" -B "$tbuild" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DKELVA_SANITIZERS=thread -DKELVA_WERROR=ON -DKELVA_BUILD_BENCH=OFF
  cmake --build "$tbuild" -j "$jobs" --target "${threaded[@]}"
  home=$(mktemp -d)
  for t in "${threaded[@]}"; do
    echo "ThreadSanitizer: $t"
    (cd "$tbuild" && QT_QPA_PLATFORM=offscreen HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" "./tests/$t" --gtest_brief=1)
  done
  rm -rf "$home"
fi

if [ "${KELVA_SKIP_LIBFUZZER:-0}" != 1 ] && command -v clang++ >/dev/null && ls "$root"/fuzz/*.cmake >/dev/null 2>&1; then
  fbuild=${build}-fuzz
  cmake -S "$root" -B "$fbuild" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DKELVA_FUZZ=ON -DKELVA_THREAD_SAFETY=ON -DKELVA_SANITIZERS=address,undefined -DKELVA_WERROR=OFF
  # Every library with lock annotations, so that the analysis sees all of them.
  targets=(kelva21_memapi kelva21_console kelva21_genericeditor)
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
