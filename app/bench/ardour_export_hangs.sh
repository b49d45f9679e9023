#!/usr/bin/env bash
# Runs Ardour's export tool (ardour7-export) on a session again and again and counts the runs that
# do not finish in time. A run that hangs leaves every thread's stack (gdb) in the log folder and is
# then killed.
#
#   app/bench/ardour_export_hangs.sh SESSION_DIR SESSION_NAME [RUNS=20] [SECONDS=60] [LOG_DIR]
#
# The environment is passed on as it is: run it with the HOME (Ardour's configuration, the plug-in
# folders and caches) the session was made with. Prints one line per run and "hangs H of N".
set -u
dir=${1:?session folder}
name=${2:?session name}
runs=${3:-20}
limit=${4:-60}
logs=${5:-$(mktemp -d /tmp/ardour-export-hangs.XXXXXX)}
mkdir -p "$logs"
command -v ardour7-export >/dev/null || { echo "ardour7-export is not installed"; exit 2; }

hangs=0
for ((i = 1; i <= runs; i++)); do
  out="$logs/run$i.wav"
  rm -f "$out"
  start=$(date +%s%N)
  ardour7-export -b float -o "$out" "$dir" "$name" >"$logs/run$i.log" 2>&1 &
  wrapper=$!
  finished=0
  for ((t = 0; t < limit * 10; t++)); do
    if ! kill -0 "$wrapper" 2>/dev/null; then finished=1; break; fi
    sleep 0.1
  done
  if ((finished)); then
    wait "$wrapper"; status=$?
    printf 'run %d: exit %d in %.1f s, %d bytes\n' "$i" "$status" "$((($(date +%s%N) - start) / 1000000))e-3" \
      "$(stat -c %s "$out" 2>/dev/null || echo 0)"
  else
    hangs=$((hangs + 1))
    # The wrapper script starts the tool itself; its stacks are what tell why it waits.
    children=$(pgrep -P "$wrapper")
    for pid in $children "$wrapper"; do
      if [[ $(cat /proc/"$pid"/comm 2>/dev/null) != sh ]]; then
        timeout 60 gdb -batch -p "$pid" -ex "thread apply all bt" >"$logs/run$i.stacks.txt" 2>&1
      fi
    done
    for pid in $children "$wrapper"; do kill -KILL "$pid" 2>/dev/null; done
    wait "$wrapper" 2>/dev/null
    echo "run $i: HUNG after $limit s, stacks in $logs/run$i.stacks.txt"
  fi
done
echo "hangs $hangs of $runs (logs in $logs)"
