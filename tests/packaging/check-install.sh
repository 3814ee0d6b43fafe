#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install` does for a
# user, and checks what lands there: every file in its place, the desktop
# entry and the AppStream metainfo valid, the icons of the sizes their folders
# name, and the installed program answering --version and --help in German.
# Usage: check-install.sh CMAKE BUILD_DIR VERSION
set -uo pipefail
cmake=${1:?cmake} build=${2:?build folder} version=${3:?version} hardened=${4:-1}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Stripped, as the README's install for one user does it.
"$cmake" --install "$build" --prefix "$prefix" --strip >"$scratch/install.log" 2>&1 || {
  cat "$scratch/install.log"; echo "FAIL: cmake --install"; exit 1; }

sizes=(16 22 24 32 48 64 128 256 512)
expected=(
  bin/oxel-display
  bin/oxel-sim
  share/applications/de.oxel.display.desktop
  share/mime/packages/de.oxel.display.xml
  share/metainfo/de.oxel.display.metainfo.xml
  share/icons/hicolor/scalable/apps/oxel-display.svg
  share/man/man1/oxel-display.1.gz
  share/man/man1/oxel-sim.1.gz
  share/doc/oxel-display/copyright
  share/doc/oxel-display/changelog.gz
  share/lintian/overrides/oxel-display
)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/oxel-display.png"); done

for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "missing $f"
done
# Nothing else: a stray file would go into the package unnoticed.
while IFS= read -r f; do
  printf '%s\n' "${expected[@]}" | grep -qxF "$f" || fail "unexpected file $f"
done < <(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)

for p in bin/oxel-display bin/oxel-sim; do
  [ -x "$prefix/$p" ] || fail "$p is not executable"
done

# The installed binaries find Qt where the system keeps it, and nowhere else;
# they carry no symbols (a quarter of the size) and Debian's hardening.
for p in bin/oxel-display bin/oxel-sim; do
  [ -f "$prefix/$p" ] || continue
  dynamic=$(readelf -d "$prefix/$p")
  grep -qE "\((RPATH|RUNPATH)\)" <<<"$dynamic" && fail "$p has a search path: $(grep -E 'R(UN)?PATH' <<<"$dynamic")"
  grep -q GNU_RELRO <<<"$(readelf -lW "$prefix/$p")" || fail "$p has no read-only relocations (-z relro)"
  # A sanitizer build is never packaged and goes without Debian's hardening flags.
  if [ "$hardened" = 1 ]; then
    grep -qE "\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW" <<<"$dynamic" || fail "$p is not bound at start (-z now)"
    grep -q " U __stack_chk_fail" <<<"$(nm -D "$prefix/$p")" || fail "$p is built without a stack protector"
  fi
  file -b "$prefix/$p" | grep -q ", stripped" || fail "$p is not stripped: $(file -b "$prefix/$p")"
done

for s in "${sizes[@]}"; do
  png=$prefix/share/icons/hicolor/${s}x${s}/apps/oxel-display.png
  [ -f "$png" ] || continue
  file -b "$png" | grep -q "PNG image data, $s x $s," || fail "$png is not a ${s}x${s} PNG: $(file -b "$png")"
done

desktop-file-validate "$prefix/share/applications/de.oxel.display.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/de.oxel.display.metainfo.xml" \
  || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/de.oxel.display.metainfo.xml" \
  || fail "metainfo does not name release $version"
entry=$prefix/share/applications/de.oxel.display.desktop
grep -qx "Exec=oxel-display %f" "$entry" || fail "desktop entry's Exec"
grep -qx "Categories=Qt;Utility;" "$entry" || fail "desktop entry's Categories"
grep -qx "MimeType=application/x-oxel-display-config;" "$entry" || fail "desktop entry's MimeType"
# The action shows the display at once, in German.
grep -qx "Name\[de\]=Anzeige sofort zeigen" "$entry" && grep -qx "Exec=oxel-display --fullscreen" "$entry" \
  || fail "desktop entry lacks the action \"Anzeige sofort zeigen\""
for url in homepage bugtracker help; do
  grep -q "<url type=\"$url\">" "$prefix/share/metainfo/de.oxel.display.metainfo.xml" || fail "metainfo lacks the $url URL"
done
for shot in setup-window two-screens web-page; do
  grep -q "/$shot.png</image>" "$prefix/share/metainfo/de.oxel.display.metainfo.xml" || fail "metainfo lacks the screenshot $shot"
done
# The names that tie the files together: the entry's icon is installed, the
# metainfo launches the entry.
icon=$(sed -n 's/^Icon=//p' "$prefix/share/applications/de.oxel.display.desktop")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "desktop entry's icon '$icon' is not installed"
grep -q '<launchable type="desktop-id">de.oxel.display.desktop</launchable>' \
  "$prefix/share/metainfo/de.oxel.display.metainfo.xml" || fail "metainfo does not launch the desktop entry"

for page in oxel-display oxel-sim; do
  man_out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$man_out" ] || fail "man $page warns: $man_out"
  zcat "$prefix/share/man/man1/$page.1.gz" | grep -q "$version" || fail "man $page does not name version $version"
done

# The configuration files' type, as a desktop finds it once the database of
# this prefix is built: a saved .cfg is this program's (opened by its entry),
# another program's .cfg is plain text. GNOME's way (gio) looks at the
# contents; xdg-mime's generic way looks at the name alone.
share=$scratch/share
cp -r "$prefix/share" "$share"
update-mime-database "$share/mime" || fail "update-mime-database"
update-desktop-database "$share/applications" || fail "update-desktop-database"
mkdir -p "$scratch/files"
printf '[Data01]255255000\r\n[Data02]2\r\n' >"$scratch/files/Halle.cfg"
printf '[server]\nport=4001\n' >"$scratch/files/other.cfg"
mimetype_of() { XDG_DATA_DIRS="$share:/usr/share" XDG_DATA_HOME=$scratch/data XDG_CURRENT_DESKTOP=$1 \
  xdg-mime query filetype "$scratch/files/$2" 2>/dev/null; }
[ "$(mimetype_of X-Generic Halle.cfg)" = application/x-oxel-display-config ] \
  || fail "xdg-mime calls Halle.cfg $(mimetype_of X-Generic Halle.cfg)"
[ "$(mimetype_of GNOME Halle.cfg)" = application/x-oxel-display-config ] \
  || fail "xdg-mime (GNOME) calls Halle.cfg $(mimetype_of GNOME Halle.cfg)"
[ "$(mimetype_of GNOME other.cfg)" = text/plain ] || fail "xdg-mime (GNOME) calls other.cfg $(mimetype_of GNOME other.cfg)"
opener=$(XDG_DATA_DIRS="$share:/usr/share" XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config \
  xdg-mime query default application/x-oxel-display-config 2>/dev/null)
[ "$opener" = de.oxel.display.desktop ] || fail "the type opens with '$opener'"

# The installed program, in a home of its own, without a display.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_RUNTIME_DIR=$scratch/run QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
out=$("$prefix/bin/oxel-display" --version 2>&1)
[ "$out" = "oxel-display $version" ] || fail "installed oxel-display --version says: $out"
out=$("$prefix/bin/oxel-display" --help 2>&1)
grep -q "^Aufruf: " <<<"$out" || fail "installed oxel-display --help is not German: $out"
"$prefix/bin/oxel-sim" --help >/dev/null 2>&1 || fail "installed oxel-sim --help"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install tree complete: ${#expected[@]} files"
