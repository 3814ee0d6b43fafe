#!/usr/bin/env bash
# tools/prepare.sh and tools/run.sh as a new user meets them, with stand-ins
# for the package tools and the build (nothing is installed or built): a
# user without sudo is told in one line what root runs instead; a build for
# running installs no npm and fetches no browser bundle; run.sh without a
# desktop session says so, naming the built program, and starts nothing;
# test.sh --help says what it does.
# Usage: check-setup-scripts.sh SOURCE_DIR
set -uo pipefail
root=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Only these commands on the PATH: no sudo, no npm, whatever this machine has.
bin=$scratch/bin
mkdir "$bin"
for tool in bash dirname grep cat env; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
standin() { printf '#!%s\n%s\n' "$(command -v bash)" "$2" >"$bin/$1" && chmod +x "$bin/$1"; }
standin id '[ "$1" = -u ] && { echo 1000; exit 0; }; exec /usr/bin/id "$@"'
standin dpkg-query '[ "$STANDIN_INSTALLED" = 1 ] && printf "install ok installed"'
standin apt-get 'echo "apt-get $*" >>"$STANDIN_LOG"; exit 1'
standin cmake 'echo "cmake $*" >>"$STANDIN_LOG"'

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# run INSTALLED ENV... -- SCRIPT ARGS...: the script's exit code in $rc,
# what it said in $said, what the stand-ins were asked in $log.
run() {
  local installed=$1
  shift
  : >"$scratch/log"
  said=$(env -i PATH="$bin" HOME="$scratch" STANDIN_INSTALLED="$installed" STANDIN_LOG="$scratch/log" \
    "$@" 2>&1)
  rc=$?
  log=$(cat "$scratch/log")
}

# No sudo, packages missing: one line, the exact list, nothing run.
for sets in run "run test"; do
  run 0 OXEL_PACKAGES="$sets" bash "$root/tools/prepare.sh" "$scratch/build"
  [ "$rc" != 0 ] || fail "prepare.sh ($sets) without sudo: exit 0"
  [ "$(wc -l <<<"$said")" = 1 ] || fail "prepare.sh ($sets) without sudo says more than one line: $said"
  grep -q -F "su -c 'apt-get update && apt-get install -y cmake ninja-build" <<<"$said" ||
    fail "prepare.sh ($sets) without sudo does not say what root runs: $said"
  [ -z "$log" ] || fail "prepare.sh ($sets) without sudo ran: $log"
done
grep -q -w npm <<<"$said" || fail "prepare.sh (run test) does not install npm where none is: $said"
run 0 OXEL_PACKAGES=run bash "$root/tools/prepare.sh" "$scratch/build"
! grep -q -w npm <<<"$said" || fail "prepare.sh (run) installs npm: $said"

# Everything installed: no sudo needed; a build for running fetches nothing.
run 1 OXEL_PACKAGES=run bash "$root/tools/prepare.sh" "$scratch/build"
[ "$rc" = 0 ] || fail "prepare.sh (run) with every package installed: exit $rc: $said"
grep -q -e '-DOXEL_MQTT_BROWSER_CLIENT=OFF' <<<"$log" || fail "prepare.sh (run) lets the build fetch: $log"
run 1 OXEL_PACKAGES="run test" bash "$root/tools/prepare.sh" "$scratch/build"
grep -q -e '-DOXEL_MQTT_BROWSER_CLIENT=ON' <<<"$log" || fail "prepare.sh (run test) does not fetch: $log"

# No desktop session: after the build, a message naming the program.
run 1 bash "$root/tools/run.sh"
[ "$rc" != 0 ] || fail "run.sh without a display: exit 0"
grep -q -F "$root/build/app/oxel-display" <<<"$said" && grep -q -F "xvfb-run" <<<"$said" ||
  fail "run.sh without a display does not say what to do: $said"
grep -q -e '--build' <<<"$log" || fail "run.sh without a display did not build first: $log"
# ... but --version needs none (the program itself may be missing here).
run 1 bash "$root/tools/run.sh" --version
! grep -q "desktop session" <<<"$said" || fail "run.sh --version asks for a display: $said"

# tools/test.sh --help says what it does and starts nothing; an unknown option is refused.
run 1 bash "$root/tools/test.sh" --help
[ "$rc" = 0 ] && grep -q "ThreadSanitizer" <<<"$said" && [ -z "$log" ] || fail "test.sh --help: exit $rc, ran: $log"
run 1 bash "$root/tools/test.sh" --frob
[ "$rc" = 2 ] && grep -q -e "--frob" <<<"$said" && [ -z "$log" ] || fail "test.sh --frob: exit $rc: $said; ran: $log"

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
echo "prepare.sh and run.sh: no sudo, no npm for running, no display: each said what to do"
