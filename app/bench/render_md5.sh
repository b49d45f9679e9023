#!/usr/bin/env bash
# Checksums of five renders of the demo signal through KL52 (VST3, 48 kHz), one line each, to
# compare before and after a change that must leave the output bits alone:
#   defaults; Tape, Filter and Spring off; spring at 60 % with the dry signal added;
#   HQ at blocks of 200; HQ with lofi and wobble at blocks of 64.
# The demo signal ends in silence, so every render includes the spring's and the loop's tails.
# Usage: app/bench/render_md5.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
host=$build/app/qzv_host_artefacts/Release/qzv_host
vst3=$build/plugin/qzv_plugin_artefacts/Release/VST3/KL52.vst3
demo=$build/app/qzv_demo_signal
for tool in "$host" "$demo"; do
  [[ -x $tool ]] || { echo "no $tool: build qzv_host, qzv_demo_signal and qzv_plugin_VST3 first"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$demo" "$work/in.wav" >/dev/null

render() {
  local name=$1
  shift
  HOME=$work "$host" "$vst3" "$@" --in "$work/in.wav" --out "$work/$name.wav" --tail 2 >/dev/null 2>&1
  printf '%s  %s\n' "$(md5sum <"$work/$name.wav" | cut -d' ' -f1)" "$name"
}

render defaults --block 256
render all-off --block 256 --set 23=0 --set 28=0 --set 44=0
render spring60-dry --block 256 --value 15=60 --set 45=1
render hq-block200 --block 200 --set 48=1
render hq-lofi-wobble-block64 --block 64 --set 48=1 --value 25=100 --value 26=100
