#!/usr/bin/env bash
# Checksums of five renders of the demo signal through KL52 (VST3, 48 kHz), one line each, to
# compare before and after a change that must leave the output bits alone:
#   defaults; Tape, Filter and Spring off; spring at 60 % with the dry signal added;
#   HQ at blocks of 200; HQ with lofi and wobble at blocks of 64.
# The demo signal ends in silence, so every render includes the spring's and the loop's tails.
# With --table, a wider table of settings follows (panners with and without binaural amounts,
# wobble, times that are and are not whole samples, glide, ping-pong, kills, holds, high quality,
# other rates), for changes meant to leave every output bit alone.
# Usage: app/bench/render_md5.sh [BUILD_DIR] [--table]
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
table=${2:-}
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

[[ $table == --table ]] || exit 0
render binaural50 --block 256 --value 39=50
render binaural100-spread60 --block 256 --value 39=100 --value 40=60
render pans-binaural0 --block 256 --value 35=-40 --value 36=25 --set 32=0
render pans-binaural30 --block 256 --value 35=-40 --value 36=25 --set 32=0 --value 39=30
render dry-pan --block 256 --value 31=-60
render wobble60 --block 256 --value 26=60
render wobble-mono --block 256 --value 26=100 --set 27=0
render tape-off-wobble --block 256 --set 23=0 --value 26=80
render times-fractional --block 256 --value 2=333 --value 7=777 --value 10=97
render times-tempo-ms --block 256 --value 9=2 --value 11=437
render glide-off-fractional --block 256 --set 41=0 --value 2=613 --value 10=131
render pingpong-sync --block 256 --set 4=1 --value 5=50
render feedback120 --block 256 --value 16=120
render hold --block 256 --set 21=1
render spring-hold --block 256 --value 15=40 --set 22=1
render filter-narrow --block 256 --value 29=100 --value 30=2000
render lofi --block 256 --value 25=70
render hq-binaural --block 128 --set 48=1 --value 39=60 --value 26=40
render block17 --block 17 --value 39=20
