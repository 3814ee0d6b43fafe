#!/usr/bin/env bash
# Shows the board moving without a timing device: builds like tools/run.sh,
# starts the simulator's demo race on a pseudo-terminal and the program in a
# profile of its own ("Demo"), on port 1, layout 3, full-screen. The
# operator's own setup is never touched. Esc leaves the full screen; closing
# the setup window ends the program and the simulator with it.
# Usage: tools/demo.sh [more options for the program]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OXEL_PACKAGES=run OXEL_BUILD_TARGETS="oxel-display oxel-sim" bash "$here/tools/prepare.sh" "$here/build"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No desktop session here (neither DISPLAY nor WAYLAND_DISPLAY is set): start tools/demo.sh from a terminal of the desktop." >&2
  exit 1
fi

# The link keeps its path from run to run, so the profile's port mapping is
# written once; it lies in the user's own cache, never shared with another.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/oxel-display
mkdir -p "$cache"
link=$cache/demo-device
store_dir=${XDG_CONFIG_HOME:-$HOME/.config}/OxelPCD-Demo
store=$store_dir/OxelPCD-Demo.conf
mkdir -p "$store_dir"
if [ ! -e "$store" ]; then
  printf '[Ports]\n1=%s\n' "$link" >"$store"
elif ! grep -qxF "1=$link" "$store"; then
  # Port 1 of the demo profile points at the link, whatever it said before.
  awk -v entry="1=$link" '
    /^\[/ { if (inPorts && !done) { print entry; done = 1 } inPorts = ($0 == "[Ports]") }
    inPorts && /^1=/ { next }
    { print }
    END { if (!done) { if (!inPorts) print "[Ports]"; print entry } }
  ' "$store" >"$store.new" && mv "$store.new" "$store"
fi

"$here/build/tools/sim/oxel-sim" --link "$link" --demo >/dev/null &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT
"$here/build/app/oxel-display" --profile Demo --port 1 --layout 3 --fullscreen "$@"
