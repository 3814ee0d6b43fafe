#!/usr/bin/env bash
# Each library exports only its own folder (oxel_include_root): no file of
# the project is compiled with a folder of src/ itself on its include path,
# where it would reach every library's headers, linked or not, and no source
# reaches past its folder with "../". Read from the build's compile database,
# so a CMakeLists that exports more fails here, naming the files it opened.
# Usage: check-include-roots.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
root=$(cd "$1" && pwd -P)
database=$2/compile_commands.json
[ -f "$database" ] || { echo "no $database"; exit 2; }

failures=()
command=
while IFS= read -r line; do
  case $line in
    *'"command": '*) command=$line ;;
    *'"file": '*)
      file=${line#*\"file\": \"}
      file=${file%\"*}
      [[ $file == "$root"/* ]] || continue
      # -I DIR, -IDIR, -isystem DIR, -iquote DIR, as CMake writes them.
      for dir in $(grep -o -E -- '-(I|isystem |iquote )[^ ]+' <<<"$command" | sed -E 's/^-(I|isystem |iquote )//'); do
        [[ $dir == *..* ]] && dir=$(realpath -m "$dir")
        if [[ $dir == "$root/src" || $dir == "$root/src/"* ]]; then
          failures+=("${file#"$root"/} is compiled with ${dir#"$root"/} on its include path")
        fi
      done
      ;;
  esac
done <"$database"

while IFS= read -r hit; do
  failures+=("$hit: reaches past its own folder")
done < <(cd "$root" && grep -rn -E '^\s*#\s*include\s*["<]\.\./' src app || true)

if ((${#failures[@]})); then
  printf '%s\n' "${failures[@]}" | sort -u | sed 's/^/FAIL: /'
  echo "Export a library's headers with oxel_include_root (cmake/OxelTarget.cmake) and link what you include."
  exit 1
fi
echo "include roots: every file of $(basename "$root") sees only the folders of what it links"
