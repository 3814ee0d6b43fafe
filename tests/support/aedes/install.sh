#!/bin/sh
# Installs the pinned aedes (package-lock.json) into DEST for the tests,
# with npm's cache in the build folder. Without npm or the registry the
# tests that need aedes skip and the build goes on; the stamp is left
# unwritten then, so the next build tries again.
# Usage: install.sh SOURCE_DIR DEST_DIR CACHE_DIR STAMP
src=$1 dest=$2 cache=$3 stamp=$4
mkdir -p "$dest" "$cache"
cp "$src/package.json" "$src/package-lock.json" "$src/aedes-broker.js" "$dest/"
if command -v npm >/dev/null 2>&1 &&
  (cd "$dest" && npm ci --cache "$cache" --no-audit --no-fund --loglevel=error); then
  touch "$stamp"
else
  echo "aedes could not be installed: the tests against it skip" >&2
fi
