#!/usr/bin/env bash
# Runs a command on a Wayland compositor of its own: weston headless with the
# pixman renderer, on a socket in a runtime folder of its own, ended with the
# command. Several such sessions run side by side. Weston's debug protocol is
# on, so the command can take the output's picture (weston-screenshooter)
# and read its scene graph (weston-debug).
# Usage: waylandsession.sh [--screen WxH] [--scale N] [--idle SECONDS] -- COMMAND [ARGS...]
set -euo pipefail

size=1280x720
scale=1
idle=300
while (($#)); do
  case "$1" in
    --screen) size=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "waylandsession.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
(($#)) || { echo "waylandsession.sh: no command" >&2; exit 2; }

scratch=$(mktemp -d)
weston_pid=
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$scratch/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=wayland-oxel-$$
# The shell's panel at the bottom: the display must still cover it. Weston 14
# (Debian 13, unstable) puts a full-screen surface at the top of the area a
# top panel leaves, so it would start below that panel and run off the
# output's bottom edge; weston 10 covers the output either way.
printf '[shell]\npanel-position=bottom\n' >"$scratch/weston.ini"
weston --config="$scratch/weston.ini" --backend=headless-backend.so --use-pixman --socket="$socket" \
  --width="${size%x*}" --height="${size#*x}" --scale="$scale" --idle-time="$idle" \
  --debug --log="$scratch/weston.log" >"$scratch/weston.out" 2>&1 &
weston_pid=$!
# The socket appears once weston listens; its shell client follows at once.
for _ in $(seq 300); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || { cat "$scratch/weston.log" "$scratch/weston.out" >&2; exit 1; }
  sleep 0.05
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "waylandsession.sh: weston did not start" >&2; exit 1; }

export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
unset DISPLAY
set +e
"$@"
rc=$?
set -e
if ((rc != 0)); then
  echo "--- weston's log" >&2
  cat "$scratch/weston.log" >&2
fi
exit "$rc"
