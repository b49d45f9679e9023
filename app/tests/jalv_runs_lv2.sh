#!/usr/bin/env bash
# jalv runs the LV2 bundle as a JACK client for two seconds, on a private JACK server with the
# dummy backend (no sound device), and stops cleanly without reporting errors. Its console shows
# the parameters' controls by symbol with the plug-in's values, and sets one by its symbol.
# Usage: jalv_runs_lv2.sh BUNDLE.lv2
set -euo pipefail

bundle=$1
[[ -f $bundle/manifest.ttl ]] || { echo "FAIL: no LV2 bundle at $bundle"; exit 1; }
# The plug-in is the subject declared "a lv2:Plugin" in the manifest.
uri=$(awk '/^<[^>]+>[[:space:]]*$/ { subject = substr($1, 2, length($1) - 2); next }
           /a lv2:Plugin/ && subject != "" { print subject; exit }' "$bundle/manifest.ttl")
[[ -n $uri ]] || { echo "FAIL: no plug-in declared in $bundle/manifest.ttl"; exit 1; }

work=$(mktemp -d)
export JACK_DEFAULT_SERVER=qzv-test-$$
export JACK_NO_AUDIO_RESERVATION=1
client=qzv-kl52-$$
jackd_pid=""
jalv_pid=""

cleanup() {
  exec 7>&- 2>/dev/null || true
  if [[ -n $jalv_pid ]] && kill -0 "$jalv_pid" 2>/dev/null; then kill "$jalv_pid"; wait "$jalv_pid" || true; fi
  if [[ -n $jackd_pid ]] && kill -0 "$jackd_pid" 2>/dev/null; then kill "$jackd_pid"; wait "$jackd_pid" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do echo "--- $(basename "$log")"; cat "$log"; done
  exit 1
}

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start"

# jalv reads commands from its input; a pipe held open keeps it running until it is stopped.
mkfifo "$work/input"
# Line-buffered: the console's answers reach the log as they are printed.
LV2_PATH=$(dirname "$bundle") stdbuf -oL jalv -n "$client" "$uri" <"$work/input" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 7>"$work/input"

ports=""
for _ in $(seq 50); do
  ports=$(jack_lsp 2>/dev/null | grep "^$client:" || true)
  [[ $ports == *audio_out_2* ]] && break
  kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited while starting"
  sleep 0.1
done
for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
  [[ $ports == *"$client:$port"* ]] || fail "jalv did not register $port"
done

# The console's list of controls: "SYMBOL = VALUE" lines, printed after the command. Waits (at
# most five seconds) until the list holds the value asked for.
controls_show() {
  local line=$1 _
  echo "controls" >&7
  for _ in $(seq 50); do
    grep -qx "$line" "$work/jalv.log" && return 0
    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited"
    sleep 0.1
  done
  return 1
}
# A: Time, Filter Freq and Mix as the plug-in starts (its defaults: plain values, in the
# parameters' own units).
controls_show "p2 = 900.000000" || fail "jalv's controls do not show A: Time (p2) at 900"
grep -qx "p30 = 500.000000" "$work/jalv.log" || fail "jalv's controls do not show Filter Freq (p30) at 500"
grep -qx "p18 = 50.000000" "$work/jalv.log" || fail "jalv's controls do not show Mix (p18) at 50"
# Mix set by its symbol, then shown.
echo "p18 = 30" >&7
controls_show "p18 = 30.000000" || fail "jalv did not set Mix (p18) to 30 by its symbol"
grep -q "no control named" "$work/jalv.log" && fail "jalv knows no control of that symbol"

sleep 2
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv stopped while running"

kill -INT "$jalv_pid"
status=0
wait "$jalv_pid" || status=$?
jalv_pid=""
[[ $status -eq 0 ]] || fail "jalv exited with status $status"
grep -q "^Plugin: *$uri\$" "$work/jalv.log" || fail "jalv did not load $uri"
if grep -iE "error|fail|missing|unsupported|warning" "$work/jalv.log"; then
  fail "jalv reported problems"
fi
echo "jalv ran $uri for two seconds; its console showed and set Mix (p18) by its symbol"
