#!/usr/bin/env bash
# Takes the guides' pictures afresh from the real windows and writes them
# into docs/pictures: the tests that make them run against the normal build
# (tools/test.sh builds it; each test brings its own X server).
# Usage: tools/guide-pictures.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
[ -f "$build/CTestTestfile.cmake" ] || { echo "no tests in $build: run tools/test.sh (or tools/prepare.sh $build) first" >&2; exit 2; }
cmake --build "$build" --target tst_guidepictures tst_displayscreens
OXEL_GUIDE_PICTURES=$here/docs/pictures ctest --test-dir "$build" --output-on-failure \
  -R '^(tst_guidepictures|tst_displayscreens)$'
git -C "$here" status --short -- docs/pictures
