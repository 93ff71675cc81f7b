#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build (build-fuzz) for a set time each, starting from its seed
# corpus in fuzz/corpus/<target>. New inputs go to BUILD/fuzz-work/<target> (the seed corpus is only
# read); a crash, leak or timeout is written to BUILD/fuzz-crashes/ and the run ends non-zero. Fix it,
# then copy the input into fuzz/corpus/<target>/ so `make test` replays it from then on.
set -uo pipefail
build="${1:-build-fuzz}"
seconds="${2:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$build/fuzz-crashes"
failed=()
for f in "$build"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name="$(basename "$f")"
  name="${name#fuzz_}"
  work="$build/fuzz-work/$name"
  mkdir -p "$work"
  # Data files may be nested far past the loader's depth limit, which takes more than 16 KiB to say;
  # libFuzzer would cut those seeds short. The other targets keep short inputs.
  max_len=16384
  [ "$name" = templates ] && max_len=1048576
  echo "== $name: $seconds s"
  if ! "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-crashes/$name-" "$work" "$root/fuzz/corpus/$name" 2>"$build/fuzz-$name.log"; then
    failed+=("$name")
    tail -40 "$build/fuzz-$name.log"
  else
    grep -aE "stat::number_of_executed_units|cov:" "$build/fuzz-$name.log" | tail -2
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/fuzz-crashes/)"
  exit 1
fi
echo "fuzzing found no fault"
