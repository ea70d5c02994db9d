#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`: clang, ASan and UBSan) and runs them.
#   scripts/fuzz.sh                   every target over its corpus, then 60 s of fuzzing each
#   scripts/fuzz.sh TARGET [SECONDS]  one target (minisign, manifest, ...), 60 s by default
#   scripts/fuzz.sh all SECONDS       every target for SECONDS each
# FUZZ_JOBS targets run at once (default 2), at low priority. Seeds are read from
# fuzz/corpus/TARGET; what the fuzzer adds goes to build/fuzz/corpus/TARGET, a crash, leak or
# hang to build/fuzz/artifacts/TARGET/ and the output to build/fuzz/logs/TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."

TARGETS=(minisign manifest semver installer replay script console stored_values telemetry)
target=${1:-all}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-2}

if [ "$target" = all ]; then
  run=("${TARGETS[@]}")
elif [[ " ${TARGETS[*]} " == *" $target "* ]]; then
  run=("$target")
else
  echo "fuzz: unknown target '$target' (one of: ${TARGETS[*]})" >&2
  exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

out=build/fuzz
mkdir -p "$out/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

fuzz_one() {
  local t=$1
  local work="$out/corpus/$t" artifacts="$out/artifacts/$t/"
  mkdir -p "$work" "$artifacts"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536
              -artifact_prefix="$artifacts" -print_final_stats=1)
  [ -f "fuzz/dict/$t.dict" ] && args+=(-dict="fuzz/dict/$t.dict")
  local TIMEFORMAT="%U %S" cpu
  if { time nice -n 10 "$out/fuzz/fuzz_$t" "${args[@]}" "$work" "fuzz/corpus/$t" \
         >"$out/logs/$t.log" 2>&1; } 2>"$out/logs/$t.cpu"; then
    cpu=$(awk '{ printf "%.0f", $1 + $2 }' "$out/logs/$t.cpu")
    echo "fuzz: $t: $(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$out/logs/$t.log" |
      grep -o '[0-9]*$') runs in ${seconds} s (${cpu} s of CPU), no finding"
  else
    echo "fuzz: $t FAILED; its input is in $artifacts, the end of its log:" >&2
    tail -n 40 "$out/logs/$t.log" >&2
    return 1
  fi
}

failed=0
running=0
for t in "${run[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
