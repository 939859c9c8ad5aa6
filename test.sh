#!/usr/bin/env bash
# Builds Tessera twice, optimised (build/) and with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), and runs every test in both.
# Any failing test or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")"

bash ./install-prereqs.sh

jobs="$(nproc)"
# The build directories: build/ and build-asan/, or $TESSERA_BUILD and
# $TESSERA_BUILD-asan.
base="${TESSERA_BUILD:-build}"
# A sanitizer report ends the program that made it with an error, so the
# test that ran it fails.  Leak reports are off: the interpreter ends with
# exit() and its state still allocated.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

run() {  # run DIR BUILD-TYPE SANITIZE
  echo "=== $1: build (CMAKE_BUILD_TYPE=$2, TESSERA_SANITIZE=$3)"
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE="$2" -DTESSERA_SANITIZE="$3" >/dev/null &&
    cmake --build "$1" -j"$jobs" &&
    echo "=== $1: test" &&
    ctest --test-dir "$1" --output-on-failure --no-tests=error --timeout 300 -j"$jobs"
}

# Both builds run even when the first fails, so one run shows every failure.
failed=()
run "$base" Release OFF || failed+=("$base")
run "$base-asan" RelWithDebInfo ON || failed+=("$base-asan")
# In CI the fuzz targets also run, a bounded time each (fuzz/run.sh); any
# finding fails the run.
if [ "${CI:-}" = "true" ]; then
  if command -v clang++ >/dev/null 2>&1 &&
     compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
    bash fuzz/run.sh "${TESSERA_FUZZ_SECONDS:-50}" || failed+=(fuzz)
  else
    echo "=== WARNING: clang with libFuzzer is missing: the fuzz step did not run"
  fi
fi
if [ ${#failed[@]} -ne 0 ]; then
  echo "=== FAILED in: ${failed[*]}"
  exit 1
fi
echo "=== all tests passed in both builds"
