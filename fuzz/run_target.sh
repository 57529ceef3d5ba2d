#!/bin/sh
# Runs one libFuzzer target for a whole time budget: a run that stops on a
# finding is started again (on the grown corpus) until the time is used up,
# so one finding does not end the fuzzing of the target. Prints one summary
# line with the inputs executed over all runs and the findings written.
#
#   run_target.sh <binary> <seconds> <corpus folder> <findings folder> [libFuzzer options...]
#
# Exits 1 when a run found something (a crash, a leak, a timeout, an
# out-of-memory or a broken property), else 0.
set -u
binary=$1 seconds=$2 corpus=$3 findings=$4
shift 4
name=$(basename "$binary")
log="$findings/last-run.log"
start=$(date +%s)
executed=0 runs=0 found=0
while :; do
  left=$((seconds - ($(date +%s) - start)))
  [ "$left" -gt 0 ] || break
  runs=$((runs + 1))
  status=0
  "$binary" -max_total_time="$left" -print_final_stats=1 -artifact_prefix="$findings/" "$@" "$corpus" \
    >"$log" 2>&1 || status=$?
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  # A run that dies on a signal prints no final statistics: its last
  # progress line ("#1234 ...") tells how far it got.
  [ -n "$n" ] || n=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)
  executed=$((executed + ${n:-0}))
  if [ "$status" -ne 0 ]; then
    found=$((found + 1))
    echo "$name: run $runs stopped on a finding:" >&2
    grep -E 'ERROR|fuzz property violated|Test unit written|first save|second save' "$log" | head -n 8 >&2
    cp "$log" "$findings/run-$runs.log"
    # A target that fails before its first input would restart for ever.
    if [ "${n:-0}" -eq 0 ]; then
      echo "$name: no input executed; giving up" >&2
      break
    fi
  fi
done
echo "$name: $executed inputs executed in $runs run(s), $found finding(s)"
[ "$found" -eq 0 ]
