#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz/
# (or $TESSERA_FUZZ_BUILD) and runs each for a bounded time, starting from
# its seed corpus in fuzz/corpus/ and the kept findings in fuzz/regressions/.
# Any crash, hang, sanitizer report or fault found by a target fails the
# run; the input that caused it is left in the build directory.
#
#   fuzz/run.sh [SECONDS-PER-TARGET]     (default 60)
#   fuzz/run.sh --replay                 only run the kept inputs once
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build="${TESSERA_FUZZ_BUILD:-build-fuzz}"
jobs="$(nproc)"

cmake -S . -B "$build" -DTESSERA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

failed=()
for target in direct_lines global_file routine_file lockstep_lines; do
  exe="$build/bin/${target}_fuzzer"
  work="$build/fuzz-work/$target"
  mkdir -p "$work/corpus" "$work/crashes"
  # The lockstep target types what the direct-lines target types.
  inputs="$target"
  [ "$target" = lockstep_lines ] && inputs=direct_lines
  dict=()
  [ -f "fuzz/$inputs.dict" ] && dict=(-dict="fuzz/$inputs.dict")
  kept=()
  for d in "fuzz/corpus/$inputs" "fuzz/regressions/$inputs"; do
    [ -d "$d" ] && kept+=("$d")
  done
  if [ "$seconds" = "--replay" ]; then
    echo "=== $target: replay"
    "$exe" "${dict[@]}" -runs=0 "${kept[@]}" \
      >"$work/log" 2>&1 || { tail -40 "$work/log"; failed+=("$target"); }
    continue
  fi
  echo "=== $target: ${seconds}s"
  # New inputs go to the work corpus; the kept corpora are only read.
  if ! "$exe" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/crashes/" \
      "$work/corpus" "${kept[@]}" >"$work/log" 2>&1; then
    tail -60 "$work/log"
    echo "=== $target: FINDING, input in $work/crashes/"
    failed+=("$target")
  else
    grep -E "^stat::number_of_executed_units|^#[0-9]+ *DONE" "$work/log" | tail -2 || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "=== fuzz: FAILED in: ${failed[*]}"
  exit 1
fi
echo "=== fuzz: no finding"
