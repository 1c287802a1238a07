#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz and runs each for SECONDS
# seconds, as many at a time as there are cores, starting from the seeds in
# fuzz/corpus/<target>/ and the corpus earlier runs grew in build-fuzz/corpus/<target>/.
# Prints the executions and findings of every target. A finding (an input that broke an
# invariant or tripped a sanitizer) is kept in build-fuzz/findings/<target>/ until the target's
# next run and makes the script fail; replay it with build-fuzz/fuzz/fuzz_<target> FILE.
#   tools/fuzz.sh SECONDS [TARGET...]   targets: screen_write download_lines data_block profile
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: tools/fuzz.sh SECONDS [TARGET...]" >&2
  exit 2
fi
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(screen_write download_lines data_block profile)
for target in "${targets[@]}"; do
  if [ ! -d "fuzz/corpus/$target" ]; then
    echo "no fuzz target named $target" >&2
    exit 2
  fi
done

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER="${KESTREL_FUZZ_CXX:-clang++-14}" -DKESTREL_FUZZ=ON \
  -DKESTREL_GUI=OFF -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_targets >/dev/null

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run() {
  local target=$1
  local corpus=build-fuzz/corpus/$target findings=build-fuzz/findings/$target
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  local options=(-max_total_time="$seconds" -artifact_prefix="$findings/" -print_final_stats=1)
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
  "build-fuzz/fuzz/fuzz_$target" "${options[@]}" "$corpus" "fuzz/corpus/$target" \
    >"build-fuzz/fuzz-$target.log" 2>&1
}

echo "fuzzing ${targets[*]} for $seconds s each, $(nproc) at a time"
for target in "${targets[@]}"; do
  while [ "$(jobs -pr | wc -l)" -ge "$(nproc)" ]; do
    wait -n || true
  done
  run "$target" &
done
wait || true

failed=0
for target in "${targets[@]}"; do
  log=build-fuzz/fuzz-$target.log
  executions=$(awk '/stat::number_of_executed_units:/ {print $2}' "$log" | tail -n 1)
  found=$(find "build-fuzz/findings/$target" -type f | wc -l)
  printf '%-16s %12s executions  %s findings\n' "$target" "${executions:-?}" "$found"
  if [ "$found" -ne 0 ] || ! grep -q "^Done [0-9]* runs" "$log"; then
    failed=1
    grep -E "^(invariant broken|SUMMARY:|==[0-9]+==ERROR)" "$log" | head -n 3 | sed 's/^/    /' || true
    echo "    log: $log"
  fi
done
exit "$failed"
