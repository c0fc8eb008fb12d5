#!/usr/bin/env bash
# Sets up a fresh machine and runs the editor: installs the packages that
# are missing (none on later runs), builds a Release tree with the programs
# (build-release/bin/rx12edit, rx12-virtual, rx12-widget-gallery) and starts
# bin/rx12edit with the arguments given (see bin/rx12edit --help). Without
# MIDI ports it talks to its built-in virtual instrument.
#   KELVA_SKIP_DEPS=1    do not look at packages at all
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
# Warnings stay warnings, also in a tree configured while -Werror was the
# default: a newer compiler's warning never stops the editor's build.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVA_BUILD_TESTS=OFF -DKELVA_WERROR=OFF >/dev/null
# Everything the tree holds without tests: the libraries, the component and
# its add-ons, the data folder and every program.
cmake --build "$build" -j "${KELVA_JOBS:-$(nproc)}"
for program in rx12edit rx12-virtual rx12-widget-gallery; do
  if [ ! -x "$build/bin/$program" ]; then
    echo "run-editor: $build/bin/$program was not built" >&2
    exit 1
  fi
done
exec "$build/bin/rx12edit" "$@"
