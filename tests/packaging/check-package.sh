#!/usr/bin/env bash
# Builds the Debian package with CPack into a temporary folder and checks it
# with dpkg-deb (the files, the dependencies worked out from the binaries)
# and lintian (no errors, no warnings).
# Usage: check-package.sh CPACK BUILD_DIR VERSION
set -uo pipefail
cpack=${1:?cpack} build=${2:?build folder} version=${3:?version}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# lintian leaves temporary files behind (mldbm-elf-*): in this folder, removed at exit.
mkdir "$scratch/tmp"
export TMPDIR=$scratch/tmp
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cpack" -G DEB -B "$scratch" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$scratch/oxel-display_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$scratch"; echo "FAIL: no $deb"; exit 1; }

echo "== contents"
contents=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c"
echo "$contents"
for f in usr/bin/oxel-display usr/bin/oxel-sim usr/share/applications/de.oxel.display.desktop usr/share/mime/packages/de.oxel.display.xml \
         usr/share/metainfo/de.oxel.display.metainfo.xml usr/share/icons/hicolor/scalable/apps/oxel-display.svg \
         usr/share/icons/hicolor/48x48/apps/oxel-display.png usr/share/man/man1/oxel-display.1.gz \
         usr/share/man/man1/oxel-sim.1.gz usr/share/doc/oxel-display/copyright usr/share/doc/oxel-display/changelog.gz; do
  grep -q " \./$f\$" <<<"$contents" || fail "package lacks /$f"
done
grep -q "^-rwxr-xr-x root/root .* \./usr/bin/oxel-display$" <<<"$contents" || fail "oxel-display not root-owned 0755"

echo "== control"
dpkg-deb -I "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
# Debian 13 renamed some libraries for the 64-bit time_t move (libqt6core6t64).
for d in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6network6 libstdc++6 libc6 qt6-qpa-plugins; do
  grep -qxF -e "$d" -e "${d}t64" <<<"$names" || fail "Depends lacks $d: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"

if command -v lintian >/dev/null; then
  echo "== lintian"
  lintian --fail-on error,warning --pedantic "$deb" 2>&1 | grep -v "running with root privileges" || true
  lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"
  # At the -I level only what the README names: the compiler's .comment
  # section that cpack's strip keeps, and fortified calls lintian cannot see
  # where no call has a size known when compiling.
  unexpected=$(lintian -I "$deb" 2>&1 | grep -E '^[EWI]: ' |
    grep -vE '^I: oxel-display: (binary-has-unneeded-section \.comment|hardening-no-fortify-functions) \[usr/bin/oxel-(display|sim)\]$')
  [ -z "$unexpected" ] || fail "lintian -I says: $unexpected"
else
  echo "lintian not installed: package not linted"
fi

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package $deb checked"
