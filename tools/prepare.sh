#!/usr/bin/env bash
# Shared set-up for tools/run.sh and tools/test.sh: installs the Debian
# packages that are missing, then configures and builds into the folder given.
# Usage: tools/prepare.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:?build folder}
shift

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev
  libbenchmark-dev
  clang-format # the format check among the tests
  xvfb xauth fonts-dejavu-core
  libqrencode-dev # QR codes of the web output's addresses
  zbar-tools # reads the QR codes back in their test
  chromium # loads the web pages in the browser tests
  openbox xdotool # a window manager and its active window, for the display's focus test
  x11-xserver-utils dbus # xrandr and a session bus for the tests' own desktops
  libx11-dev libxrandr-dev # the tests' screens, set as RandR monitors
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q "${missing[@]}"
fi

cmake -S "$here" -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir" --parallel
