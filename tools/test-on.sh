#!/usr/bin/env bash
# Builds and runs the whole suite (tools/test.sh) on another Debian release, in a
# chroot made with debootstrap, so the build uses that release's compiler and Qt.
#
# Usage: tools/test-on.sh [--fresh] debian13|unstable [-- COMMAND...]
#   debian13   Debian 13 "trixie" (Qt 6.8)
#   unstable   Debian unstable "sid" (Qt 6.11)
#   --fresh    throw the release's chroot away and make it anew
#   COMMAND    run this in the chroot's copy of the tree instead of the suite
#              (e.g. -- cmake --build build -- -k 0)
#
# The chroots live in ${OXEL_CHROOT_DIR:-/var/tmp/oxel-chroots}/<release> and are
# reused from run to run (with their build folders). Packages come from the mirror
# this machine's own apt sources name. Needs root (debootstrap, mount, chroot).
# Everything mounted for a run lives in a mount namespace of its own and is
# unmounted on exit, also on failure; runs for different releases go side by side.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "${BASH_SOURCE[0]}" >&2
  exit 2
}

fresh=0
release=
command=()
args=("$@")
while (($#)); do
  arg=$1
  shift
  case "$arg" in
    --) command=("$@"); break ;;
    --fresh) fresh=1 ;;
    -h | --help) usage ;;
    debian13 | trixie) release=debian13 suite=trixie ;;
    unstable | sid) release=unstable suite=sid ;;
    *) echo "test-on.sh: unknown argument: $arg" >&2; usage ;;
  esac
done
[ -n "$release" ] || usage
((${#command[@]})) || command=(bash tools/test.sh)

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=OXEL_CHROOT_DIR bash "${BASH_SOURCE[0]}" "${args[@]}"
fi

base=${OXEL_CHROOT_DIR:-/var/tmp/oxel-chroots}
root=$base/$release
log=$base/$release.log

# Stage 2 runs inside a private mount and PID namespace (see below): whatever it
# mounts is gone when it ends, and every process left in the chroot (Xvfb, a bus)
# is ended with it.
if [ "${OXEL_TEST_ON_STAGE:-}" != inside ]; then
  mkdir -p "$base"
  for tool in debootstrap unshare flock; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap util-linux
      break
    fi
  done
  # One run per release at a time; other releases have their own lock.
  exec 9>"$base/$release.lock"
  if ! flock -n 9; then
    echo "test-on.sh: another run for $release is going on; waiting for it" >&2
    flock 9
  fi
  status=0
  OXEL_TEST_ON_STAGE=inside OXEL_FRESH=$fresh unshare --mount --pid --fork --propagation private \
    bash "${BASH_SOURCE[0]}" "$release" -- "${command[@]}" 2>&1 | tee "$log" || status=$?
  exit "$status"
fi

# The mirror the host's own apt sources name (one-line or deb822 style).
host_mirror() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'tolower($1) == "uris:" { print $2 }' "$f"
  done
}
mirror=$(host_mirror | grep -v -- '-security' | head -n 1)
[ -n "$mirror" ] || { echo "test-on.sh: no Debian mirror in /etc/apt/sources*" >&2; exit 1; }

# In the background, waited for: a signal's trap then runs at once, and the
# namespace's end takes every process of the run with it.
waitfor() {
  "$@" &
  wait $!
}

mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -l "${mounts[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
mountin() { # mountin TARGET mount-arguments...
  local target=$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounts+=("$target")
}

if [ "${OXEL_FRESH:-0}" = 1 ] && [ -e "$root" ]; then
  echo "== removing $root"
  rm -rf --one-file-system "$root"
fi
if [ ! -e "$root/.oxel-ready" ]; then
  echo "== debootstrap $suite into $root"
  rm -rf --one-file-system "$root"
  waitfor debootstrap --variant=minbase "$suite" "$root" "$mirror"
  # Its Release file may read as expired (sid's often does).
  echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99oxel-no-valid-until"
  # Packages' scripts start no services inside the chroot.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$root/etc/machine-id"
  echo >>"$root/etc/machine-id"
  touch "$root/.oxel-ready"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

mountin "$root/proc" -t proc proc
mountin "$root/sys" -t sysfs sysfs
mountin "$root/dev" --bind /dev
mountin "$root/dev/pts" --bind /dev/pts
mountin "$root/dev/shm" -t tmpfs -o mode=1777 tmpfs

# The source is copied, not shared: the chroot's build folders stay inside it
# and the suite runs on exactly the files of this tree, committed or not.
src=$root/oxel/src
mkdir -p "$src"
find "$src" -mindepth 1 -maxdepth 1 ! -name 'build*' -exec rm -rf {} +
if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$here" ls-files -z --cached --others --exclude-standard |
    tar -C "$here" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$src" -xf -
else
  tar -C "$here" --exclude='./build*' -cf - . | tar -C "$src" -xf -
fi

inchroot() {
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" "$@"
}
grep -qs '^127\.0\.0\.1.*localhost' "$root/etc/hosts" || printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >>"$root/etc/hosts"

start=$(date +%s)
status=0
# Packages first, with the network: prepare.sh installs what is missing. The suite then runs in a network namespace of its own
# with only loopback, so its ports, abstract sockets (X displays, buses) and
# the host's or another chroot's tests never meet.
echo "== $release: packages"
waitfor inchroot env OXEL_PACKAGES="run test" bash /oxel/src/tools/prepare.sh --packages-only || status=$?
# What the build would fetch, fetched now by this machine's npm, whose
# registry and certificates the chroot lacks: the browser's MQTT client
# (cmake/MqttBrowserClient.cmake holds it to its checksum).
mqttjs=$(sed -n 's/^set(OXEL_MQTT_JS_VERSION \(.*\))$/\1/p' "$here/cmake/MqttBrowserClient.cmake")
tarball=/var/cache/oxel/mqtt-$mqttjs.tgz
if [ "$status" = 0 ] && [ ! -s "$root$tarball" ]; then
  mkdir -p "$root${tarball%/*}"
  (cd "$root${tarball%/*}" && npm pack "mqtt@$mqttjs" --silent --no-audit --no-fund >/dev/null) ||
    echo "test-on.sh: npm could not fetch mqtt@$mqttjs; the viewer export's test will fail" >&2
fi
if [ "$status" = 0 ]; then
  waitfor unshare --net bash -c 'ip link set lo up && exec "$@"' inner \
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" OXEL_MQTT_JS_TARBALL="$tarball" \
    bash -c 'cd /oxel/src && exec "$@"' inner "${command[@]}" ||
    status=$?
fi
took=$(($(date +%s) - start))

qt=$(inchroot dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo unknown)
gcc=$(inchroot g++ -dumpfullversion 2>/dev/null || echo unknown)
echo "== $release ($suite): Qt ${qt%%+*}, GCC $gcc, $(date -u +%F), $((took / 60)) min $((took % 60)) s, exit $status"
echo "   log: $log"
exit "$status"
