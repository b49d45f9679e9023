#!/usr/bin/env bash
# N instances of KL52 and of LSP Artistic Delay (Debian's lsp-plugins-lv2, not part of the setup)
# in one process on one thread, side by side: the LV2s through a plain lilv host
# (qzv_lv2_instances_bench) and KL52's VST3 through JUCE's hosting (qzv_instances_bench, which
# also runs LSP's LV2 in the same host). Prints each run's summary line. Run by hand.
# Usage: app/bench/instances.sh [BUILD_DIR] [SECONDS] [N ...]   (default 16 and 32 instances)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
seconds=${2:-10}
shift $(( $# > 2 ? 2 : $# )) || true
counts=("$@")
((${#counts[@]})) || counts=(16 32)
lilv=$build/app/bench/qzv_lv2_instances_bench
juce=$build/app/bench/qzv_instances_bench_artefacts/Release/qzv_instances_bench
artefacts=$build/plugin/qzv_plugin_artefacts/Release
kl52=https://tovarine.com/plugins/kl52
lsp=http://lsp-plug.in/plugins/lv2/art_delay_stereo

# A private HOME, and the build's LV2 bundle ahead of the installed ones.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export LV2_PATH=$(realpath "$artefacts/LV2"):/usr/lib/lv2

run() {
  local label=$1
  shift
  if [[ ! -x $1 ]]; then
    printf '%-34s not built (%s)\n' "$label" "$1"
    return
  fi
  local line
  if line=$(HOME=$home "$@" 2>&1 | grep '^bench:'); then
    printf '%-34s %s\n' "$label" "${line#bench: }"
  else
    printf '%-34s failed\n' "$label"
  fi
}

for n in "${counts[@]}"; do
  run "KL52 LV2, lilv, $n" "$lilv" "$kl52" --instances "$n" --seconds "$seconds"
  run "LSP Artistic Delay, lilv, $n" "$lilv" "$lsp" --instances "$n" --seconds "$seconds"
  run "KL52 VST3, JUCE, $n" "$juce" "$artefacts/VST3/KL52.vst3" --instances "$n" --seconds "$seconds"
  run "LSP Artistic Delay LV2, JUCE, $n" "$juce" "$lsp" --instances "$n" --seconds "$seconds"
done
