#!/usr/bin/env bash
# Runs a command in a desktop session of its own: an Xvfb server on a free
# display number, openbox as its window manager and a D-Bus session bus, all
# ended with the command. Several such sessions run side by side.
# Usage: xsession.sh [--screen WxH] [--saver MINUTES] -- COMMAND [ARGS...]
set -euo pipefail

size=2048x768
saver=10
while (($#)); do
  case "$1" in
    --screen) size=$2; shift 2 ;;
    --saver) saver=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "xsession.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
(($#)) || { echo "xsession.sh: no command" >&2; exit 2; }

scratch=$(mktemp -d)
xvfb=
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb writes the display number it found free to the file descriptor given.
Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi 96 -s "$saver" -nolisten tcp -noreset \
  3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do
  grep -q . "$scratch/display" 2>/dev/null && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
grep -q . "$scratch/display" || { echo "xsession.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"

# openbox runs the start-up command once it manages the screen.
openbox --sm-disable --startup "touch $scratch/wm-ready" >"$scratch/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 300); do
  [ -e "$scratch/wm-ready" ] && break
  sleep 0.05
done
[ -e "$scratch/wm-ready" ] || { echo "xsession.sh: openbox did not start" >&2; cat "$scratch/openbox.log" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb
set +e
dbus-run-session -- "$@"
rc=$?
set -e
exit "$rc"
