#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/ and runs each for the given
# number of seconds, starting from the corpus in the repository.
# Usage: tools/fuzz.sh [SECONDS per target, default 60] [target ...]
# New inputs go to build-fuzz/corpus/NAME; a crash leaves crash-* there too.
# To keep an interesting input, copy it into tests/fuzz/corpus/NAME.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(decoder configfile settings)

missing=()
for p in clang-14 libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
fi
bash "$here/tools/prepare.sh" "$here/build-fuzz" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DOXEL_FUZZ=ON -DOXEL_BUILD_TESTS=OFF -DOXEL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Leaks are looked for (lsan.supp names the few that are Qt's own). The
# memory limits are libFuzzer's defaults, said here: no input may take more
# than 2 GB at once or in all; the settings target refuses a file whose
# values would make Qt allocate by a length field before Qt sees it. The
# program's own warnings about refused inputs would only slow the run.
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='oxel.*=false' \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$here/tests/fuzz/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${targets[@]}"; do
  work="$here/build-fuzz/corpus/$t"
  mkdir -p "$work"
  echo "== $t for $seconds s"
  (cd "$work" && "$here/build-fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
     -rss_limit_mb=2048 -malloc_limit_mb=2048 \
     "$work" "$here/tests/fuzz/corpus/$t" 2>&1 | grep -E '^(stat::|#[0-9]+ *DONE|==|SUMMARY|fuzz:)|ERROR|Done' | tail -n 25)
done
