#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy on every C++ file of the
# project (src, app, tools, tests, bench) in a build's compile database, the
# headers of those folders included; fails listing every warning. Fails
# closed: a file that clang-tidy could not analyse (a crash, a parse error,
# an exit code other than 0) fails the step too, named. Files run in
# parallel, one clang-tidy each.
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
# Each file's output goes to a log of its own, named after its path, and
# clang-tidy's exit code beside it: a crash says nothing on stdout.
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$jobs" bash -c \
    'log="$3/${4//\//_}"; "$0" -p "$1" --quiet --header-filter="$2" "$4" >"$log.log" 2>&1; echo $? >"$log.rc"' \
    "$tidy" "$build" "$headers" "$logs" || true

# Files not analysed: no exit code, one other than 0 (clang-tidy exits 0
# with warnings, 1 where the compiler failed, 128+N on signal N), or the
# compiler's own errors in the log.
broken='(^|: )(fatal )?error: |^Error while processing '
failed=()
for file in "${files[@]}"; do
  log="$logs/${file//\//_}"
  rc=$(cat "$log.rc" 2>/dev/null || echo none)
  if [ "$rc" != 0 ] || grep -q -E "$broken" "$log.log"; then
    why=$(grep -m1 -E "$broken|[Ss]egmentation|[Aa]bort|[Ss]tack dump" "$log.log" || true)
    case $rc in
      none) why="no exit code${why:+: $why}" ;;
      0) ;;
      *) why="exit $rc$( ((rc > 128)) && echo " (signal $((rc - 128)))" || true)${why:+: $why}" ;;
    esac
    failed+=("${file#"$root"/}: ${why//"$root"\//}")
  fi
done

version=$("$tidy" --version 2>/dev/null | grep -o -m1 'version [0-9.]*' || echo 'version unknown')
# A header's warning comes once from each file that includes it: listed once.
mapfile -t found < <(grep -h -E ': (warning|error): ' "$logs"/*.log | sort -u)
if ((${#found[@]})); then
  grep -l -E ': (warning|error): ' "$logs"/*.log | xargs cat | grep -v -E '^[0-9]+ (warning|error)s? generated\.$'
  echo
  echo "clang-tidy ($version) found ${#found[@]} problems:"
  printf '  %s\n' "${found[@]#"$root"/}"
  echo "Fix them, or where a check is wrong for a line, end it with // NOLINT(check): reason"
fi
if ((${#failed[@]})); then
  echo
  echo "clang-tidy ($version) could not analyse ${#failed[@]} of ${#files[@]} files:"
  printf '  %s\n' "${failed[@]}"
  echo "Each file's full output: run clang-tidy -p $build FILE"
fi
((${#found[@]} == 0 && ${#failed[@]} == 0)) || exit 1
echo "clang-tidy: ${#files[@]} files, no warning ($((SECONDS - start)) s, $jobs at once)"
