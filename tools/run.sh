#!/usr/bin/env bash
# Installs what building and running need (none of the test tools), builds
# the program and the simulator (nothing else, so a first start is quick),
# and starts the program.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OXEL_PACKAGES=run OXEL_BUILD_TARGETS="oxel-display oxel-sim" bash "$here/tools/prepare.sh" "$here/build"
program=$here/build/app/oxel-display

# Over SSH or on a PC without a desktop session the program's windows have
# nowhere to go (Qt aborts); --help, --version and --export-viewer need none,
# nor Qt's platforms that draw without a display server.
needs_window=1
for argument in "$@"; do
  case $argument in
    -h | --help | -v | --version | --export-viewer | --export-viewer=*) needs_window=0 ;;
  esac
done
case ${QT_QPA_PLATFORM:-} in offscreen* | minimal* | eglfs* | linuxfb* | vnc*) needs_window=0 ;; esac
if ((needs_window)) && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: built $program, but there is no desktop session here (neither DISPLAY nor WAYLAND_DISPLAY):" \
    "start it from the desktop, or for a check: xvfb-run -a $program (package xvfb)" >&2
  exit 1
fi
exec "$program" "$@"
