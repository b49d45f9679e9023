#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: once in an optimised build with
# warnings as errors (benchmarks built, not run), once under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the threaded processor tests once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

echo "== optimised build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZV_WERROR=ON >/dev/null
cmake --build build/release --parallel "$jobs"
ctest --test-dir build/release --output-on-failure --parallel "$jobs" --timeout 600

# Every test program of this build runs; among them the editor's leak program, which opens and
# closes the editor in child processes with the leak check at exit on.
echo "== sanitizer build (address, undefined)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZV_SANITIZE=ON -DQZV_WERROR=ON \
      -DQZV_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="-O1" >/dev/null
cmake --build build/asan --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure --parallel "$jobs" --timeout 900

echo "== thread sanitizer build (processor, plug-in processor, preset, editor and editor window tests)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZV_TSAN=ON -DQZV_WERROR=ON \
      -DQZV_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="-O1" >/dev/null
cmake --build build/tsan --parallel "$jobs" --target qzv_processor_tests qzv_plugin_tests qzv_presets_tests \
      qzv_presets_plugin_tests qzv_editor_tests qzv_editor_datamover_tests qzv_editor_drawing_tests \
      qzv_visualisers_thread_tests qzv_editor_window_tests
# Only the threaded programs are built here: the others' "not built" placeholders are left out.
for dir in build/tsan/processor build/tsan/processor/plugin build/tsan/presets build/tsan/editor build/tsan/visualisers; do
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 900 -E "_NOT_BUILT$"
done
# The editor window program: the OpenGL thread, the processor's measurement threads and real
# window input run at once in it. Left out: the fifty openings and closings, which the optimised
# and address-sanitizer runs make, and which here would only repeat what the lifecycle tests'
# openings under this sanitizer show, for four minutes.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan/editor/window --output-on-failure --parallel "$jobs" --timeout 900 \
        -E "_NOT_BUILT$|EditorCycles.FiftyOpenings"
