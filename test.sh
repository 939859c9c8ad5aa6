#!/usr/bin/env bash
# Builds Tessera three times, optimised (build/), with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), and optimised in reference mode
# (build-ref/: the text interpreter alone, remembered state forgotten before
# every command), and runs every test in all three.
# Any failing test or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")"

bash ./install-prereqs.sh

# Parallel jobs: all cores, or $TESSERA_JOBS on a shared machine.
jobs="${TESSERA_JOBS:-$(nproc)}"
# The build directories: build/, build-asan/ and build-ref/, or
# $TESSERA_BUILD, $TESSERA_BUILD-asan and $TESSERA_BUILD-ref.
base="${TESSERA_BUILD:-build}"
# A sanitizer report ends the program that made it with an error, so the
# test that ran it fails.  Leak reports are off: the interpreter ends with
# exit() and its state still allocated.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

run() {  # run DIR BUILD-TYPE SANITIZE [REFERENCE]
  local reference="${4:-OFF}"
  echo "=== $1: build (CMAKE_BUILD_TYPE=$2, TESSERA_SANITIZE=$3, TESSERA_REFERENCE=$reference)"
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE="$2" -DTESSERA_SANITIZE="$3" \
    -DTESSERA_REFERENCE="$reference" >/dev/null &&
    cmake --build "$1" -j"$jobs" &&
    echo "=== $1: test" &&
    ctest --test-dir "$1" --output-on-failure --no-tests=error --timeout 300 -j"$jobs"
}

# Every build runs even when an earlier one fails, so one run shows every
# failure.
failed=()
run "$base" Release OFF || failed+=("$base")
run "$base-asan" RelWithDebInfo ON || failed+=("$base-asan")
run "$base-ref" Release OFF ON || failed+=("$base-ref")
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
echo "=== all tests passed in every build"
