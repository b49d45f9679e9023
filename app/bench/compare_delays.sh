#!/usr/bin/env bash
# CPU time per second of audio of KL52 and three other delays, all through qzv_host (48 kHz
# stereo noise, 512-sample blocks, default settings; the fastest fifth of each run, which other
# load on the machine disturbs least), and each one's ratio to KL52's VST3. Run by hand.
# The other delays come from Debian and are not part of the setup:
#   sudo apt-get install calf-plugins lsp-plugins-lv2 mda-lv2
# Usage: app/bench/compare_delays.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
seconds=${2:-10}
host=$build/app/qzv_host_artefacts/Release/qzv_host
artefacts=$build/plugin/qzv_plugin_artefacts/Release
[[ -x $host ]] || { echo "no $host: build qzv_host first"; exit 1; }

# A private HOME: an installed copy in ~/.lv2 must not stand in for the build's bundle.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

plugins=(
  "KL52 (VST3)|$artefacts/VST3/KL52.vst3"
  "KL52 (LV2)|$artefacts/LV2/KL52.lv2"
  "Calf Vintage Delay|http://calf.sourceforge.net/plugins/VintageDelay"
  "LSP Artistic Delay Stereo|http://lsp-plug.in/plugins/lv2/art_delay_stereo"
  "mda Delay|http://drobilla.net/plugins/mda/Delay"
)

printf "%-28s %14s %12s\n" "plug-in" "CPU ms per s" "vs KL52"
reference=""
for entry in "${plugins[@]}"; do
  name=${entry%%|*}
  plugin=${entry#*|}
  if ! line=$(HOME=$home "$host" "$plugin" --rate 48000 --block 512 --bench "$seconds" 2>&1 | grep '^bench:'); then
    printf "%-28s %14s\n" "$name" "not available"
    continue
  fi
  ms=$(sed -n 's/.*fastest_cpu_ms_per_s=\([0-9.]*\).*/\1/p' <<<"$line")
  [[ -n $reference ]] || reference=$ms
  printf "%-28s %14.3f %11.2fx\n" "$name" "$ms" "$(awk -v a="$ms" -v b="$reference" 'BEGIN { print (b > 0 ? a / b : 0) }')"
done
