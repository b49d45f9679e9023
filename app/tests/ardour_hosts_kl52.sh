#!/usr/bin/env bash
# KL52 in Ardour, driven headless by its Lua host (ardour7-lua, the "None (Dummy)" backend), in
# both formats: a track holds a click source and the plug-in. Checked: the VST3's controls show the
# values the plug-in uses (qzv_host's list of the same build); values set through the host's
# controls come back after the session is saved and reopened (the VST3's controls show them, and
# both formats play them in an export: the echoes are there, while Mix at 100 % removes the dry
# click and Feedback at 0 leaves one repeat, where the defaults give a loud dry click and repeats
# for seconds). One export per format: each export of Ardour's risks its abort (below).
#
#   ardour_hosts_kl52.sh LV2_BUNDLE VST3_BUNDLE QZV_HOST
#
# Skips (exit 77) when Ardour is not installed. Every Ardour run is bounded; a run that does not
# finish leaves its threads' stacks (gdb) in the output.
#
# Known: Ardour 7.3 itself now and then aborts inside an export ("free(): invalid next size",
# found by glibc in the export's teardown); the same abort comes without KL52 (Ardour's own ACE
# Delay, 2 of 12 sessions; an empty session through ardour7-export, 2 of 20). A phase that ends
# on that abort runs once more, with a note in the output (run_lua).
set -uo pipefail
lv2=$(realpath "$1"); vst3=$(realpath "$2"); host=$3
here=$(dirname "$(realpath "$0")")
if ! command -v ardour7-lua >/dev/null; then
  echo "SKIP: ardour7-lua is not installed (Debian package ardour; scripts/setup.sh installs it)"
  exit 77
fi

work=$(mktemp -d /tmp/qzv-ardour.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/scripts" "$work/export"
ln -s "$lv2" "$HOME/.lv2/KL52.lv2"
ln -s "$vst3" "$HOME/.vst3/KL52.vst3"
cp "$here/ardour/qzv_test_click.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
# Ardour hides its dummy backend unless told otherwise, and finds VST3 plug-ins in its scan cache.
cat >"$XDG_CONFIG_HOME/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config>
  <Option name="hide-dummy-backend" value="0"/>
  <Option name="plugin-path-vst3" value="$HOME/.vst3"/>
</Config></Ardour>
XML
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/KL52.vst3" \
  >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; echo "FAILED: Ardour's VST3 scanner"; exit 1; }

failed=0
# One bounded run of a Lua file; prints its checks, and its stacks when it hangs. Returns 0 when
# it passed, 2 when Ardour ended on its own export abort (glibc's message, no check failed before
# it), 1 otherwise.
run_lua_once() {
  local script=$1 log=$2
  ardour7-lua "$script" >"$log" 2>&1 &
  local pid=$! t status
  for ((t = 0; t < 1200; t++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAILED: ardour7-lua did not finish in 120 s; its threads:"
    timeout 60 gdb -batch -p "$pid" -ex "thread apply all bt" 2>&1 | grep -E "^Thread|^#" | head -200
    kill -KILL "$pid"; wait "$pid" 2>/dev/null
    return 1
  fi
  wait "$pid"; status=$?
  grep -E "^check|^  |^done|Error|error:" "$log"
  grep -q "^done$" "$log" && return 0
  if ((status == 134)) && grep -q "free(): invalid next size" "$log" && ! grep -q "FAILED" "$log"; then
    return 2
  fi
  echo "FAILED: $script did not end cleanly (status $status):"; tail -20 "$log"
  return 1
}

# Ardour's own export abort (above) is not ours: a phase it cut short runs once more, and says so.
# Any other failure, and a second abort, fail the test.
run_lua() {
  run_lua_once "$1" "$2"; local result=$?
  if ((result == 2)); then
    echo "NOTE: Ardour aborted in its own export (\"free(): invalid next size\"); running the phase once more"
    tail -5 "$2"
    mv "$2" "$2.aborted"
    run_lua_once "$1" "$2"; result=$?
    ((result == 2)) && echo "FAILED: Ardour aborted twice in a row"
  fi
  ((result == 0)) || failed=1
}

# The values qzv_host reads from the VST3, by name: what Ardour's controls should show.
vst3_expected() {
  "$host" "$vst3" --list | awk -F'\t' 'NR > 1 && $2 != "Bypass" {
    gsub(/"/, "\\\"", $2); printf "[\"%s\"] = %s,\n", $2, $3 }'
}

for format in LV2 VST3; do
  session=$work/kl52-$format
  if [[ $format == LV2 ]]; then
    id=https://tovarine.com/plugins/kl52; type=ARDOUR.PluginType.LV2
    # Ardour 7.3 keeps an LV2 property's value only as the host last set it (it does not take the
    # values the plug-in reports), so only the sound is checked for the LV2.
    expected_create=nil; expected_reopen=nil
    set='{ ["Mix"] = 100, ["Feedback"] = 0 }'
  else
    id=$(grep -o 'uid="[^"]*"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i | head -1 | cut -d'"' -f2)
    type=ARDOUR.PluginType.VST3
    expected_create="{ $(vst3_expected) }"
    expected_reopen='{ ["Mix"] = 1, ["Feedback"] = 0 }'
    set='{ ["Mix"] = 1, ["Feedback"] = 0 }'
  fi
  for phase in create reopen; do
    expected=$expected_create; [[ $phase == reopen ]] && expected=$expected_reopen
    {
      echo "PHASE = \"$phase\"; FORMAT = \"$format\"; SESSION_DIR = \"$session\"; SESSION_NAME = \"kl52\""
      echo "PLUGIN_ID = \"$id\"; PLUGIN_TYPE = $type; EXPORT_DIR = \"$work/export\"; SECONDS = 4"
      echo "EXPECTED = $expected; SET = $set"
      cat "$here/ardour/kl52_session.lua"
    } >"$work/$format-$phase.lua"
    echo "== $format, $phase"
    run_lua "$work/$format-$phase.lua" "$work/$format-$phase.log"
    if [[ $phase == create && -f $session/kl52.ardour ]]; then
      # The range made in Lua becomes the session's range, which Ardour's export tool renders.
      sed -i 's|name="range1" \(.*\) flags="IsRangeMarker"|name="session" \1 flags="IsSessionRange"|' "$session/kl52.ardour"
    fi
  done
  # The exports, read back: levels in windows of the timeline (the click is at 0.1 s).
  python3 - "$work/export/kl52-reopened.wav" "$format" <<'PY' || failed=1
import struct, sys

def read(path):
    data = open(path, "rb").read()
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            channels, bits, kind = fmt[1], fmt[5], fmt[0]
            if kind == 3:
                values = struct.unpack("<%df" % (len(body) // 4), body)
            elif bits == 16:
                values = [v / 32768 for v in struct.unpack("<%dh" % (len(body) // 2), body)]
            else:
                values = [int.from_bytes(body[i:i + 3], "little", signed=True) / 8388608 for i in range(0, len(body) - 2, 3)]
            return fmt[2], channels, values
        pos += 8 + size + (size & 1)
    raise SystemExit("no audio in " + path)

def peak(audio, start, end):
    rate, channels, values = audio
    return max((abs(v) for v in values[int(start * rate) * channels:int(end * rate) * channels]), default=0.0)

# With the defaults (Mix 50 %, Feedback 50 %) the same export holds the dry click at 0.35 and
# repeats above 0.01 after 1.5 s.
fmt = sys.argv[2]
reopened = read(sys.argv[1])
checks = [
    ("after reopening, the export holds the echoes", peak(reopened, 0.15, 1.2) > 0.01),
    ("after reopening, no dry click (Mix 100 % came back)", peak(reopened, 0.095, 0.11) < 1e-3),
    ("after reopening, no repeats after the first (Feedback 0 came back)", peak(reopened, 1.5, 3.5) < 1e-4),
]
for what, ok in checks:
    print("check %s export: %s %s" % (fmt, what, "ok" if ok else "FAILED"))
print("  %s peaks after reopening: click %.3g echoes %.3g late %.3g" % (
    fmt, peak(reopened, 0.095, 0.11), peak(reopened, 0.15, 1.2), peak(reopened, 1.5, 3.5)))
sys.exit(0 if all(ok for _, ok in checks) else 1)
PY
done

grep -q FAILED "$work"/*.log 2>/dev/null && failed=1
if ((failed)); then echo "FAILED"; exit 1; fi
echo "PASSED"
