#!/usr/bin/env bash
# KL52 in Ardour, driven headless by its Lua host (ardour7-lua, the "None (Dummy)" backend), in
# both formats: a track holds a click source and the plug-in. Checked: the controls show the
# values the plug-in uses when it is inserted (the VST3's as qzv_host lists them from the same
# build; the LV2's ports at the defaults the bundle declares, among them A: Time 900 and Filter
# Freq 500); values set through the host's controls come back after the session is saved and
# reopened (the controls show them, and both formats play them: the echoes are there, while Mix
# at 100 % removes the dry click and Feedback at 0 leaves one repeat, where the defaults give a
# loud dry click and repeats for seconds). And the LV2 with automation lanes on Mix (0 % to
# 0.7 s, then 100 %) and on the switch A: On/Off (off from 2 s), three clicks a second apart:
# after reopening, the session plays each stretch as qzv_host renders the clicks with that
# stretch's settings. What a reopened session plays is recorded from the KL52 track's output on a
# track of its own, in real time, with a marker click added after KL52 that shows where the take
# sits on the timeline (below: why not Ardour's export). The checks of the audio:
# ardour/kl52_audio.py.
#
#   ardour_hosts_kl52.sh LV2_BUNDLE VST3_BUNDLE QZV_HOST
#
# Skips (exit 77) when Ardour is not installed. Every Ardour run is bounded; a run that does not
# finish leaves its threads' stacks (gdb) in the output.
#
# Not Ardour's export: Ardour 7.3 damages its own heap now and then as an export ends, and glibc
# aborts it ("free(): invalid next size", "double free or corruption (!prev)", "corrupted size vs.
# prev_size", ...), mostly as Lua collects its SimpleExport and frees the PortExportChannels, now
# and then inside run_export itself. An empty session with one track and no plug-in, exported
# through Lua as here, aborted in 8 of 20 runs; waiting before the collection did not help.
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
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/scripts"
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
# One bounded run of a Lua file; prints its checks, and its stacks when it hangs. Any failure
# fails the test.
run_lua() {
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
    failed=1
    return
  fi
  wait "$pid"; status=$?
  grep -E "^check|^  |^done|Error|error:" "$log"
  if ((status != 0)) || ! grep -q "^done$" "$log"; then
    echo "FAILED: $script did not end cleanly (status $status):"; tail -20 "$log"
    failed=1
  fi
}

# The values qzv_host reads from the VST3, by name: what Ardour's controls should show.
vst3_expected() {
  "$host" "$vst3" --list | awk -F'\t' 'NR > 1 && $2 != "Bypass" {
    gsub(/"/, "\\\"", $2); printf "[\"%s\"] = %s,\n", $2, $3 }'
}

# The LV2's ports by name at the defaults the bundle declares: what the plug-in plays when
# inserted (the LV2's own tests check that the ports' values play).
lv2_expected() {
  python3 "$here/ardour/kl52_audio.py" lv2-expected "$lv2/dsp.ttl"
}
python3 "$here/ardour/kl52_audio.py" clicks "$work/clicks.wav"

for case in LV2 VST3 LV2-automation; do
  format=${case%%-*}
  session=$work/kl52-$case
  clicks=1; automation=nil
  if [[ $format == LV2 ]]; then
    id=https://tovarine.com/plugins/kl52; type=ARDOUR.PluginType.LV2
    expected_create="{ $(lv2_expected) }"
    for declared in '["A: Time"] = 900,' '["Filter Freq"] = 500,'; do
      grep -qF "$declared" <<<"$expected_create" || { echo "FAILED: the bundle does not declare $declared"; failed=1; }
    done
    expected_reopen='{ ["Mix"] = 100, ["Feedback"] = 0, ["A: Time"] = 900, ["Filter Freq"] = 500 }'
    set='{ ["Mix"] = 100, ["Feedback"] = 0 }'
  else
    id=$(grep -o 'uid="[^"]*"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i | head -1 | cut -d'"' -f2)
    type=ARDOUR.PluginType.VST3
    expected_create="{ $(vst3_expected) }"
    expected_reopen='{ ["Mix"] = 1, ["Feedback"] = 0 }'
    set='{ ["Mix"] = 1, ["Feedback"] = 0 }'
  fi
  if [[ $case == LV2-automation ]]; then
    clicks=3
    expected_create=nil; expected_reopen='{ ["Feedback"] = 0 }'
    set='{ ["Feedback"] = 0 }'
    # Mix 0 % to 0.69 s, rising to 100 % at 0.71 s (the plug-in then glides to it, well before the
    # second click); A: On/Off on to 2 s, then off. Ardour keeps the points in beats at 1920 ticks
    # a beat, so each pair is more than a tick apart.
    automation='{ ["Mix"] = { { 0, 0 }, { 33000, 0 }, { 34000, 100 } }, ["A: On/Off"] = { { 0, 1 }, { 95000, 1 }, { 96000, 0 } } }'
  fi
  for phase in create reopen; do
    expected=$expected_create; [[ $phase == reopen ]] && expected=$expected_reopen
    {
      echo "PHASE = \"$phase\"; FORMAT = \"$format\"; SESSION_DIR = \"$session\"; SESSION_NAME = \"kl52\""
      echo "PLUGIN_ID = \"$id\"; PLUGIN_TYPE = $type; SECONDS = 4"
      echo "CLICKS = $clicks; EXPECTED = $expected; SET = $set; AUTOMATION = $automation"
      cat "$here/ardour/kl52_session.lua"
    } >"$work/$case-$phase.lua"
    echo "== $case, $phase"
    run_lua "$work/$case-$phase.lua" "$work/$case-$phase.log"
  done
  # The reopened session's recording of KL52's output (with its marker), as its left and right
  # files.
  read -r take < <(sed -n 's/^  recorded take: //p' "$work/$case-reopen.log")
  if [[ -z ${take:-} ]]; then
    echo "FAILED: no recording of the reopened session ($case)"; failed=1
    continue
  fi
  read -ra recorded <<<"$take"
  if [[ $case != LV2-automation ]]; then
    python3 "$here/ardour/kl52_audio.py" played "${recorded[@]}" "$format" || failed=1
    continue
  fi
  # The clicks through qzv_host at each stretch's settings, with Feedback at 0 as in the session.
  render() {
    local name=$1; shift
    "$host" "$vst3" --block 512 --value "Feedback=0" "$@" --in "$work/clicks.wav" --out "$work/render-$name.wav" \
      >"$work/render-$name.txt" 2>&1 || { echo "FAILED: qzv_host's render $name"; cat "$work/render-$name.txt"; failed=1; }
  }
  render mix0 --value "Mix=0"
  render mix100 --value "Mix=100"
  render mix100-aoff --value "Mix=100" --value "A: On/Off=0"
  python3 "$here/ardour/kl52_audio.py" automation "${recorded[@]}" "$work" || failed=1
done

grep -q FAILED "$work"/*.log 2>/dev/null && failed=1
if ((failed)); then echo "FAILED"; exit 1; fi
echo "PASSED"
