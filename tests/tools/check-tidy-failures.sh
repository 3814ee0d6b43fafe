#!/usr/bin/env bash
# tools/check-tidy.sh fails closed: with a stand-in clang-tidy that crashes,
# exits with an error or reports a parse error on one of two files, the step
# fails and names that file; a silent one passes, a warning fails as one.
# Usage: check-tidy-failures.sh TOOLS/CHECK-TIDY.SH
set -uo pipefail
script=$1
root=$(cd "$(dirname "$script")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A compile database of two of the project's files; the stand-in never reads them.
mkdir "$scratch/build"
good=$root/src/board/board.cpp
bad=$root/src/link/lamp.cpp
cat >"$scratch/build/compile_commands.json" <<JSON
[
{"directory": "$scratch/build", "command": "c++ -c $good", "file": "$good"},
{"directory": "$scratch/build", "command": "c++ -c $bad", "file": "$bad"}
]
JSON

# Does what STANDIN says to the file lamp.cpp, and nothing to the other.
cat >"$scratch/clang-tidy" <<'STANDIN'
#!/usr/bin/env bash
[ "$1" = --version ] && { echo "stand-in clang-tidy version 0.0"; exit 0; }
file=${!#}
[[ $file == */lamp.cpp ]] || exit 0
case $STANDIN in
  silent) exit 0 ;;
  segfault) kill -SEGV $$ ;;
  abort) echo "Stack dump:"; kill -ABRT $$ ;;
  exit1) exit 1 ;;
  parse) echo "$file:3:10: error: unknown type name 'Frob' [clang-diagnostic-error]"
         echo "Error while processing $file."; exit 1 ;;
  fatal0) echo "$file:1:10: fatal error: 'frob.h' file not found [clang-diagnostic-error]"; exit 0 ;;
  warning) echo "$file:7:1: warning: do not frob [misc-frob]"; exit 0 ;;
esac
STANDIN
chmod +x "$scratch/clang-tidy"

failures=0
# STANDIN, exit code of the step, what its output must say.
while read -r mode want says; do
  out=$(STANDIN=$mode CLANG_TIDY="$scratch/clang-tidy" bash "$script" "$scratch/build" 2 2>&1)
  rc=$?
  ok=1
  [ "$rc" = "$want" ] || ok=0
  grep -q -F -- "${says//_/ }" <<<"$out" || ok=0
  # The file that was analysed is never named as failed.
  ! grep -q -E '^  src/board/board.cpp' <<<"$out" || ok=0
  if ((ok)); then
    echo "ok: $mode (exit $rc)"
  else
    echo "FAIL: $mode: exit $rc, want $want and \"${says//_/ }\"; said:"
    sed 's/^/    /' <<<"$out"
    failures=$((failures + 1))
  fi
done <<'CASES'
silent   0 2_files,_no_warning
segfault 1 src/link/lamp.cpp:_exit_139_(signal_11)
abort    1 src/link/lamp.cpp:_exit_134_(signal_6)
exit1    1 src/link/lamp.cpp:_exit_1
parse    1 src/link/lamp.cpp:_exit_1:_src/link/lamp.cpp:3:10:_error:_unknown_type_name
fatal0   1 src/link/lamp.cpp:_src/link/lamp.cpp:1:10:_fatal_error:
warning  1 found_1_problems
CASES

# Not installed: skipped, as CTest's SKIP_RETURN_CODE.
CLANG_TIDY=$scratch/none bash "$script" "$scratch/build" >/dev/null 2>&1
rc=$?
[ "$rc" = 77 ] && echo "ok: not installed (exit 77)" || { echo "FAIL: not installed: exit $rc, want 77"; failures=$((failures + 1)); }

((failures == 0)) || { echo "$failures case(s) failed"; exit 1; }
