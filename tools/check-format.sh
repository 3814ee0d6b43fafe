#!/usr/bin/env bash
# Fails, listing them, when C++ files of the tree are not formatted as the
# repository's .clang-format says. Fix with: clang-format -i FILE...
# Usage: tools/check-format.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
fmt=${CLANG_FORMAT:-clang-format}
if ! command -v "$fmt" >/dev/null 2>&1; then
  echo "SKIPPED: $fmt is not installed (tools/prepare.sh installs it)"
  exit 77
fi
cd "$root"
# Tracked and new files alike, never build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t files < <(find app bench src tests tools \( -name '*.cpp' -o -name '*.h' \) | sort)
fi
bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! "$fmt" --style=file "$f" | cmp -s - "$f"; then
    bad+=("$f")
  fi
done
if ((${#bad[@]})); then
  echo "Not formatted (run clang-format -i on them):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "All ${#files[@]} C++ files formatted."
