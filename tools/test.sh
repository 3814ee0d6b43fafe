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

usage() {
  cat <<EOF
Usage: tools/test.sh [--help]

Installs the Debian packages that are missing (tools/prepare.sh: apt-get, as
root or through sudo; where neither, it prints the su -c line to run and
stops), then runs every check, stopping at the first that fails:
  1. format check: tools/check-format.sh (clang-format)
  2. static analysis: tools/check-tidy.sh (clang-tidy on build/'s compile database)
  3. normal build in build/, then all its tests (ctest)
  4. build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer, all tests
  5. build-tsan/ with ThreadSanitizer, the tests labelled threads
It uses every core ($jobs here) and takes minutes; no display is needed.
The tests' home, settings, runtime folder and npm's cache are a scratch
folder of their own, removed at the end: the user's own are never touched.

Environment:
  OXEL_MQTT_JS_TARBALL  the browser's MQTT client (npm pack mqtt@VERSION,
                        cmake/MqttBrowserClient.cmake) fetched before, for a
                        machine without the network; held to its checksum
  CXX, CXXFLAGS         compiler and flags of a build folder's first configure

Options:
  -h, --help            this text

Exit code: 0 when every step passed, else that of the step that failed;
2 for an unknown option.
EOF
}
for argument in "$@"; do
  case $argument in
    -h | --help) usage; exit 0 ;;
    *) echo "test.sh: unknown option $argument (tools/test.sh --help says what it does)" >&2; exit 2 ;;
  esac
done

# Tests never touch the real user's settings or documents, nor npm's cache.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/run"
export npm_config_cache="$scratch/npm"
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
