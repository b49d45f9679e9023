#!/usr/bin/env bash
# Regenerates every golden PNG of the drawing layer (platform/gfx/tests/golden/) from the current
# code: builds the drawing-layer tests and runs them with QZV_UPDATE_GOLDENS=1, which makes each
# golden comparison rewrite its file instead of comparing. Look at the changed PNGs (git diff
# shows which) before committing them.
#
#   scripts/update_goldens.sh            # all goldens
#   scripts/update_goldens.sh 'PathSheet*'   # only tests matching a GoogleTest filter
set -euo pipefail
cd "$(dirname "$0")/.."

filter="${1:-*}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZV_WERROR=ON >/dev/null
cmake --build build/release --parallel "$(nproc)" --target qzv_gfx_tests
QZV_UPDATE_GOLDENS=1 build/release/platform/gfx/qzv_gfx_tests --gtest_filter="$filter" --gtest_brief=1
git status --short -- platform/gfx/tests/golden
