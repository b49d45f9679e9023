#!/usr/bin/env bash
# Bytes KL52 moves per block with memcpy, memmove and memset on the thread that runs the blocks,
# by caller: one instance in the plain lilv host (qzv_lv2_instances_bench) with the
# qzv_block_traffic library preloaded, run for two lengths; the difference of the two, divided
# by the blocks between them, leaves out loading and preparing. Only calls through the dynamic
# linker are seen (a copy the compiler wrote inline is not). Run by hand.
# Usage: app/bench/block_traffic.sh [BUILD_DIR] [BLOCK] [ROWS]   (defaults build/release 256 30)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
block=${2:-256}
rows=${3:-30}
bench=$build/app/bench/qzv_lv2_instances_bench
library=$build/app/bench/libqzv_block_traffic.so
for tool in "$bench" "$library"; do
  [[ -e $tool ]] || { echo "no $tool: build qzv_lv2_instances_bench, qzv_block_traffic and qzv_plugin_LV2 first"; exit 1; }
done
library=$(realpath "$library")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LV2_PATH=$(realpath "$build/plugin/qzv_plugin_artefacts/Release/LV2"):/usr/lib/lv2
short=2
long=6
for seconds in $short $long; do
  HOME=$work QZV_BLOCK_TRAFFIC_OUT=$work/$seconds.txt LD_PRELOAD=$library \
    "$bench" https://tovarine.com/plugins/kl52 --instances 1 --seconds $seconds --block "$block" >/dev/null
done

python3 - "$work/$short.txt" "$work/$long.txt" "$(( (long - short) * 48000 / block ))" "$rows" <<'PY'
import subprocess, sys
def load(path):
    rows = {}
    for line in open(path):
        kind, calls, size, obj, offset = line.split()
        rows[(kind, obj, offset)] = (int(calls), int(size))
    return rows
short, long_, blocks, shown = load(sys.argv[1]), load(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
rows = []
for key, (calls, size) in long_.items():
    c0, s0 = short.get(key, (0, 0))
    if size > s0:
        rows.append(((size - s0) / blocks, (calls - c0) / blocks, key))
rows.sort(reverse=True)
print(f"bytes per block {sum(r[0] for r in rows):.0f} in {sum(r[1] for r in rows):.1f} calls")
for size, calls, (kind, obj, offset) in rows[:shown]:
    name = '?'
    if obj != '?':
        out = subprocess.run(['addr2line', '-f', '-C', '-e', obj, offset], capture_output=True, text=True).stdout
        name = out.split('\n')[0][:100]
    print(f"{size:9.0f} B {calls:6.2f} calls  {kind:8s} {obj.rsplit('/', 1)[-1]:16s} {name}")
PY
