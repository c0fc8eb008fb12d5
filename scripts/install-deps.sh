#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the editor need
# that are not installed yet.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev lld
  librtmidi-dev libjack-jackd2-dev
  jackd2  # also brings jack_midi_dump, which the JACK end-to-end test listens with
  fonts-dejavu-core
  xvfb xauth qt6-qpa-plugins libxcb1-dev
  python3
)
# Installed once: when every package is there already, nothing is asked of
# apt (no root, no network).
missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
