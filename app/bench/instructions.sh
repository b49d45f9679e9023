#!/usr/bin/env bash
# Instructions per second of audio that KL52 runs through qzv_host (48 kHz stereo noise, blocks of
# 256, unless the options set another rate or block size): everything inside the plug-in's block
# process on the audio thread plus the convolvers' background stages on their workers, counted by
# callgrind, which unlike CPU time does not depend on other load on the machine. Loading (decoding and converting the spring responses) is left out.
# Note that callgrind counts every step of a `rep stosb`/`rep movsb` as one instruction, so the
# large memset and memcpy calls weigh more here than in CPU time.
# Usage: app/bench/instructions.sh [BUILD_DIR] [qzv_host options...]
#   app/bench/instructions.sh build/release                                  # defaults
#   app/bench/instructions.sh build/release --set 23=0 --set 28=0 --set 44=0 # Tape, Filter, Spring off
#   app/bench/instructions.sh build/release --rate 96000                     # at another rate
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
shift || true
host=$build/app/qzv_host_artefacts/Release/qzv_host
vst3=$build/plugin/qzv_plugin_artefacts/Release/VST3/KL52.vst3
[[ -x $host ]] || { echo "no $host: build qzv_host and qzv_plugin_VST3 first"; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=4
# --bench runs one second of warm-up before its SECONDS: all of them are counted.
HOME=$work valgrind --tool=callgrind --collect-atstart=no \
  --toggle-collect='WYNAudioProcessor::processBlock(*' --toggle-collect='*processBackgroundStage*' \
  --callgrind-out-file="$work/out" "$host" "$vst3" --rate 48000 --block 256 "$@" --bench "$seconds" \
  >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
total=$(sed -n 's/^summary: *//p' "$work/out")
awk -v t="$total" -v s="$((seconds + 1))" 'BEGIN { printf "%.1f million instructions per second of audio\n", t / s / 1e6 }'
