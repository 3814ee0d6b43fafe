#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy on every C++ file of the
# project (src, app, tools, tests, bench) in a build's compile database, the
# headers of those folders included; fails listing every warning. Files run
# in parallel, one clang-tidy each.
# Usage: tools/check-tidy.sh BUILD_DIR [JOBS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?build folder with compile_commands.json}" && pwd)
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
tidy=${CLANG_TIDY:-clang-tidy}
if ! command -v "$tidy" >/dev/null 2>&1; then
  echo "SKIPPED: $tidy is not installed (tools/prepare.sh installs it)"
  exit 77
fi
database=$build/compile_commands.json
[ -f "$database" ] || { echo "no $database (configure the build first)" >&2; exit 2; }

# Paths as regular expressions, whatever characters the folders' names hold.
quote() { printf '%s' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g'; }
ownCode="^$(quote "$root")/(src|app|tools|tests|bench)/"

# The project's own sources; moc's and rcc's output in the build folder are not.
mapfile -t files < <(grep -o '"file": *"[^"]*"' "$database" | sed 's/^"file": *"//; s/"$//' |
  grep -E "$ownCode" | sort -u)
((${#files[@]})) || { echo "no project files in $database" >&2; exit 2; }

# Headers count where the project's code is: its folders, also as reached
# through the build's include roots (links to src/ folders); never Qt's, nor
# moc's output (`#include "tst_x.moc"`), which lies in the build folder.
headers="$ownCode|^$(quote "$build")/include-roots/"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
start=$SECONDS
# Each file's output goes to a log of its own, named after its path.
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$jobs" bash -c \
    '"$0" -p "$1" --quiet --header-filter="$2" "$4" >"$3/${4//\//_}.log" 2>&1 || true' \
    "$tidy" "$build" "$headers" "$logs"

# A header's warning comes once from each file that includes it: listed once.
mapfile -t found < <(grep -h -E ': (warning|error): ' "$logs"/*.log | sort -u)
if ((${#found[@]})); then
  grep -l -E ': (warning|error): ' "$logs"/*.log | xargs cat | grep -v -E '^[0-9]+ (warning|error)s? generated\.$'
  echo
  echo "clang-tidy ($("$tidy" --version | grep -o -m1 'version [0-9.]*')) found ${#found[@]} problems:"
  printf '  %s\n' "${found[@]#"$root"/}"
  echo "Fix them, or where a check is wrong for a line, end it with // NOLINT(check): reason"
  exit 1
fi
echo "clang-tidy: ${#files[@]} files, no warning ($((SECONDS - start)) s, $jobs at once)"
