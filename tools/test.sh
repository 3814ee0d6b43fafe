#!/usr/bin/env bash
# Installs what is missing, checks the sources, builds, and runs every test:
# once in a normal build and once with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the tests labelled `threads` once more
# with ThreadSanitizer. The checks come first and live here, not in a
# CMakeLists, so that no change to the build can drop them: the format
# check, then clang-tidy on the normal build's compile database.
# Needs no display: tests use Qt's offscreen platform or start Xvfb.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# Tests never touch the real user's settings or documents.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

echo "== format check"
OXEL_PACKAGES="run test" bash "$here/tools/prepare.sh" --packages-only
bash "$here/tools/check-format.sh" "$here"

echo "== static analysis"
# clang-tidy needs the compile database and moc's output, not the objects.
OXEL_PACKAGES="run test" OXEL_BUILD_TARGETS=autogen bash "$here/tools/prepare.sh" "$here/build"
bash "$here/tools/check-tidy.sh" "$here/build" "$jobs"

echo "== normal build"
OXEL_PACKAGES="run test" bash "$here/tools/prepare.sh" "$here/build"
ctest --test-dir "$here/build" --output-on-failure -j "$jobs"

echo "== sanitizer build"
OXEL_PACKAGES="run test" bash "$here/tools/prepare.sh" "$here/build-asan" -DOXEL_SANITIZE=ON -DOXEL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$here/build-asan" --output-on-failure -j "$jobs"

echo "== thread sanitizer build (tests labelled threads)"
# Only those tests and what they link are built. Qt is not built with
# ThreadSanitizer, so its own memory accesses are not seen (nor its QMutex,
# which waits on a futex); ignore_noninstrumented_modules keeps the calls it
# makes into the C library (free, write, pthread_cond_destroy) from being
# reported as races, while its pthread waits still order the threads.
# die_after_fork=0: tests start brokers and the program with QProcess, whose
# child of a many-threaded test only goes on to exec.
OXEL_PACKAGES="run test" OXEL_BUILD_TARGETS=oxel_tests_threads bash "$here/tools/prepare.sh" "$here/build-tsan" \
  -DOXEL_SANITIZE_THREAD=ON -DOXEL_BUILD_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1:die_after_fork=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$here/tests/support/tsan.supp" \
  ctest --test-dir "$here/build-tsan" -L threads --output-on-failure -j "$jobs"
