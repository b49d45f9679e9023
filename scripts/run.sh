#!/usr/bin/env bash
# Sets up the machine, builds the product and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZV_WERROR=ON >/dev/null
cmake --build build/release --parallel "$jobs" --target qzv_info
./build/release/app/qzv_info "$@"
