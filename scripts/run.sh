#!/usr/bin/env bash
# Sets up the machine, builds the product and runs the main job: the kernel report, then the
# plug-in installed for the user (~/.vst3, ~/.lv2) and a demo signal played through it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc)
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZV_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$jobs" \
      --target qzv_info qzv_plugin_VST3 qzv_plugin_LV2 qzv_host qzv_demo_signal
"./$build/app/qzv_info" "$@"

# Install: copy the bundles where VST3 and LV2 hosts look for the user's plug-ins.
artefacts=$build/plugin/qzv_plugin_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/KL52.vst3" "$HOME/.lv2/KL52.lv2"
cp -R "$artefacts/VST3/KL52.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/KL52.lv2" "$HOME/.lv2/"
echo
echo "installed $HOME/.vst3/KL52.vst3"
echo "installed $HOME/.lv2/KL52.lv2"

# The demo: a few plucked notes and a click, through the installed plug-in with its default
# settings, with two seconds more for the echoes to ring out.
host=$build/app/qzv_host_artefacts/Release/qzv_host
demo=$build/demo
mkdir -p "$demo"
"./$build/app/qzv_demo_signal" "$demo/demo-input.wav" >/dev/null
lv2uri=$(awk '/^<[^>]+>[[:space:]]*$/ { subject = substr($1, 2, length($1) - 2); next }
              /a lv2:Plugin/ && subject != "" { print subject; exit }' "$HOME/.lv2/KL52.lv2/manifest.ttl")
echo
"./$host" "$HOME/.vst3/KL52.vst3" --info --in "$demo/demo-input.wav" --out "$demo/demo-kl52-vst3.wav" --tail 2
"./$host" "$lv2uri" --in "$demo/demo-input.wav" --out "$demo/demo-kl52-lv2.wav" --tail 2
echo
echo "demo input:        $PWD/$demo/demo-input.wav"
echo "through the VST3:  $PWD/$demo/demo-kl52-vst3.wav"
echo "through the LV2:   $PWD/$demo/demo-kl52-lv2.wav"
