#!/usr/bin/env bash
# Shared set-up for tools/run.sh and tools/test.sh: installs the Debian
# packages that are missing, then configures and builds into the folder given.
# Usage: [OXEL_PACKAGES=run] [OXEL_BUILD_TARGETS="a b"] tools/prepare.sh BUILD_DIR [extra cmake arguments...]
#        [OXEL_PACKAGES=run] tools/prepare.sh --packages-only   (installs, builds nothing)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:?build folder}
shift

# What building and running the program needs (tools/run.sh) ...
run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev
  fonts-dejavu-core
  libqrencode-dev # QR codes of the web output's addresses
  libxcb1-dev # the display window painted with the X server's own requests
  libxcb-render0-dev # the between-races slides cross-faded by the X server (RENDER)
  libxss-dev # the X server's own screensaver held off while the display is shown
  libxext-dev # the monitor switched on from power saving (DPMS) when the display is shown
  libwayland-dev wayland-protocols qt6-base-private-dev # a Wayland compositor held awake (idle inhibition on Qt's surface)
  qt6-wayland # Qt on a Wayland desktop
  libxkbcommon-dev # lets Qt's CMake files find XKB, so configuring prints no "Could NOT find XKB"
  qt6-translations-l10n # Qt's own texts (file dialogs, buttons) in German
  librsvg2-bin # renders the icon's PNGs from its SVG at build time
  libmosquitto-dev # the broker output's MQTT client
  libssl-dev # which certificate check a TLS broker failed (libmosquitto's own TLS library)
  libqt6svg6 # SVG slides between races (Qt's SVG image plugin)
)
# ... and what the tests, the benchmarks and the package add (tools/test.sh).
test_packages=(
  libbenchmark-dev
  clang-format # the format check of tools/test.sh
  clang-tidy # its static analysis (tools/check-tidy.sh), whichever version the release has
  xvfb xauth
  zbar-tools # reads the QR codes back in their test
  chromium # loads the web pages in the browser tests
  qt6-websockets-dev # the web tests' WebSocket clients (the server speaks WebSocket itself)
  python3-h11 python3-wsproto # independent HTTP and WebSocket clients of the web server's test
  openbox xdotool # a window manager and its active window, for the display's focus test
  x11-xserver-utils dbus # xrandr and a session bus for the tests' own desktops
  libx11-dev libxrandr-dev # the tests' screens, set as RandR monitors
  dpkg-dev file # cpack -G DEB works out the package's dependencies with dpkg-shlibdeps
  desktop-file-utils appstream lintian man-db # check the installed files and the package
  shared-mime-info xdg-utils libfile-mimeinfo-perl libglib2.0-bin # the configuration files' type, as a desktop finds it (gio: GNOME's way)
  mosquitto mosquitto-clients # the tests' own brokers (never the system's)
  nodejs # runs aedes, the tests' second broker implementation (MQTT 3.1.1 only)
  openssl # the TLS tests' own CA and certificates, made at test time
  weston # the Wayland tests' own compositor
)
# The browser's MQTT client for the exported viewer page is fetched with npm
# (cmake/MqttBrowserClient.cmake) where it is used: the viewer export's test
# and the package. Debian's npm (about 400 packages of node-*) only there,
# and only where no npm is installed; a build for running fetches nothing.
if ! command -v npm >/dev/null 2>&1; then test_packages+=(npm); fi

# OXEL_PACKAGES names the sets to install: "run" builds only the program and
# the simulator, without tests and benchmarks; unset, both.
sets=${OXEL_PACKAGES:-run test}
packages=("${run_packages[@]}")
with_tests=OFF
if [[ " $sets " == *" test "* ]]; then
  packages+=("${test_packages[@]}")
  with_tests=ON
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    # A Debian installed with a root password has no sudo: say what root runs,
    # once, in the form that works from this user's shell as well as root's.
    if ! command -v sudo >/dev/null 2>&1; then
      echo "prepare.sh: packages are missing and there is no sudo; run this (it asks for root's password):" \
        "su -c 'apt-get update && apt-get install -y ${missing[*]}', then the same command again" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q "${missing[@]}"
fi

[ "$build_dir" = --packages-only ] && exit 0

# Tests and benchmarks are configured only with their packages: their CMake
# files look for them. The browser's MQTT client is fetched only with them.
cmake -S "$here" -B "$build_dir" -G Ninja -DOXEL_BUILD_TESTS=$with_tests -DOXEL_BUILD_BENCH=$with_tests \
  -DOXEL_MQTT_BROWSER_CLIENT=$with_tests "$@"
# OXEL_BUILD_TARGETS names the only targets to build (tools/run.sh builds
# just what it starts); unset, everything is built.
targets=()
for target in ${OXEL_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" --parallel "${targets[@]}"
