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

export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${targets[@]}"; do
  work="$here/build-fuzz/corpus/$t"
  mkdir -p "$work"
  echo "== $t for $seconds s"
  (cd "$work" && "$here/build-fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
     "$work" "$here/tests/fuzz/corpus/$t" 2>&1 | grep -E '^(stat::|#[0-9]+ *DONE|==|SUMMARY|fuzz:)|ERROR|Done' | tail -n 25)
done
