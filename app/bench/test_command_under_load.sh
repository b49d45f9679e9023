#!/usr/bin/env bash
# Runs the test command (scripts/test.sh) several times in a row, each on a fresh clone with empty
# build folders, while a busy loop runs on every core and an Xvfb on :0 is restarted every 2 to 6
# seconds: the conditions under which a test that waits unbounded, reaches a display it did not
# start or races its own tear-down shows itself. Prints a table of the runs; each run's log is kept.
#
#   app/bench/test_command_under_load.sh [runs] [work folder]
#
# The clone goes to the same path every run, so ccache (keyed on the compile commands, which hold
# absolute paths) is warm from the second run on. Stops at the first failing run.
set -uo pipefail
runs=${1:-5}
work=${2:-/tmp/qzv-under-load}
repo=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$work/logs"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  pkill -f "Xvfb :0 " 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT INT TERM

for ((i = 0; i < $(nproc); i++)); do
  (while :; do :; done) &
  pids+=($!)
done

# Another program's X server on the lowest display number, coming and going.
(
  while :; do
    Xvfb :0 -nolisten tcp -screen 0 640x480x24 >/dev/null 2>&1 &
    x=$!
    sleep $((2 + RANDOM % 5))
    kill "$x" 2>/dev/null
    wait "$x" 2>/dev/null
    sleep 0.$((RANDOM % 10))
  done
) &
pids+=($!)

printf '| run | result | minutes | stages (min:s at the stage start) |\n|---|---|---|---|\n'
for ((r = 1; r <= runs; r++)); do
  rm -rf "$work/clone"
  git clone -q "$repo" "$work/clone"
  log="$work/logs/run-$r.log"
  t0=$SECONDS
  (cd "$work/clone" && bash scripts/test.sh) >"$log" 2>&1
  rc=$?
  dt=$((SECONDS - t0))
  stages=$(grep -E '^== ' "$log" | sed -E 's/^== (.*) \(([0-9]+) min ([0-9]+) s\)$/\1|\2|\3/' |
           awk -F'|' '{ printf "%s%s %d:%02d", (NR > 1 ? "; " : ""), $1, $2, $3 }')
  result=$([[ $rc -eq 0 ]] && echo pass || echo "FAIL ($rc)")
  printf '| %d | %s | %d:%02d | %s |\n' "$r" "$result" $((dt / 60)) $((dt % 60)) "$stages"
  if [[ $rc -ne 0 ]]; then
    echo "run $r failed: $log"
    exit 1
  fi
done
