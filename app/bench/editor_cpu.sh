#!/usr/bin/env bash
# The editor's cost through the built plug-in: qzv_host opens the VST3's editor on a private Xvfb
# (Mesa's llvmpipe renders there, on threads of the process) while its audio thread plays the
# plug-in in real time, and reports the process's CPU time over SECONDS, all threads counted, as
# cores. Three settings, each RUNS times, taking turns:
#   idle     100 %, advanced pane closed, silence with the transport stopped
#   unplayed the same without an audio thread (the plug-in not processed at all)
#   playing  100 %, pane closed, the demo signal looped with the transport playing
#   large    200 %, pane open, the demo signal looped with the transport playing
# Each row gives the median and the smallest of its runs (other load on the machine only adds CPU
# time; the figure is CPU time, not wall time, so a loaded machine slows it less than it would a
# timing). A second bundle (an older build) is measured in turn with the first.
# Usage: app/bench/editor_cpu.sh [BUILD_DIR] [SECONDS] [RUNS] [VST3 ...]
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
seconds=${2:-20}
runs=${3:-3}
shift $(($# < 3 ? $# : 3))
host=$build/app/qzv_host_artefacts/Release/qzv_host
demo_tool=$build/app/qzv_demo_signal
bundles=("$@")
[[ ${#bundles[@]} -gt 0 ]] || bundles=("$build/plugin/qzv_plugin_artefacts/Release/VST3/KL52.vst3")
for tool in "$host" "$demo_tool"; do
  [[ -x $tool ]] || { echo "no $tool: build qzv_host, qzv_demo_signal and qzv_plugin_VST3 first"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Our own X server; -displayfd tells which display number it took.
mkfifo "$work/displayfd"
exec {fd}<>"$work/displayfd"
Xvfb -displayfd "$fd" -nolisten tcp -screen 0 2048x1024x24 +extension GLX >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 30 -u "$fd" display || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"

"$demo_tool" "$work/demo.wav" >/dev/null

# Preferences of the editor: window size and the advanced pane, in a folder of their own.
prefs() {
  mkdir -p "$work/$1/.config"
  printf '{"UIScale":%s,"AlwaysOpenAdvPane":%s}' "$2" "$3" >"$work/$1/.config/com.tovarine.0052.json"
}
prefs idle 100 0
prefs unplayed 100 0
prefs playing 100 0
prefs large 200 1

# One run: prints the line qzv_host reports.
run() {
  local bundle=$1 setting=$2 input transport
  case $setting in
    idle) input=silence transport=stopped ;;
    unplayed) input=none transport=stopped ;;
    *) input=$work/demo.wav transport=playing ;;
  esac
  HOME=$work/$setting XDG_CONFIG_HOME=$work/$setting/.config XDG_DATA_HOME=$work/$setting/.local \
    "$host" "$bundle" --rate 48000 --block 256 --editor-input "$input" --editor-transport "$transport" \
    --editor-step wait:2000 --editor-step "cpu:$((seconds * 1000))" 2>/dev/null | grep '^editor cpu' || echo "editor cpu - failed"
}

declare -A results
for ((r = 0; r < runs; ++r)); do
  for bundle in "${bundles[@]}"; do
    for setting in idle unplayed playing large; do
      line=$(run "$bundle" "$setting")
      echo "$bundle $setting: $line" >&2
      results["$bundle|$setting"]+="$(awk '{ print $3 }' <<<"$line") "
    done
  done
done

echo "| bundle | setting | cores, median | cores, smallest | runs |"
echo "|---|---|---|---|---|"
for bundle in "${bundles[@]}"; do
  for setting in idle unplayed playing large; do
    # shellcheck disable=SC2086
    stats=$(printf '%s\n' ${results["$bundle|$setting"]} | grep -v '^-$' | sort -g |
      awk '{ v[NR] = $1 } END { if (NR == 0) print "- -"; else print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1] }')
    read -r median smallest <<<"$stats"
    echo "| $bundle | $setting | $median | $smallest | $runs |"
  done
done
