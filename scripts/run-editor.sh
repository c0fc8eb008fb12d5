#!/usr/bin/env bash
# Sets up a fresh machine and runs the editor: installs the packages, builds
# a Release tree and starts bin/rx12edit with the arguments given (see
# bin/rx12edit --help). Without MIDI ports it talks to its built-in virtual
# instrument.
#   KELVA_SKIP_DEPS=1    do not install packages
#   KELVA_BUILD_DIR=...  build folder (default: build-release)
#   KELVA_JOBS=N         parallel compile jobs (default: all cores)
#
#   bash scripts/run-editor.sh
#   bash scripts/run-editor.sh --midi-backend jack --midi-in 'X' --midi-out 'Y'
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ "${KELVA_SKIP_DEPS:-0}" != 1 ]; then
  bash "$root/scripts/install-deps.sh"
fi

build=${KELVA_BUILD_DIR:-$root/build-release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${KELVA_JOBS:-$(nproc)}" --target rx12edit rx12-virtual kelva21_genericeditor
exec "$build/bin/rx12edit" "$@"
