#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: once in an optimised build with
# warnings as errors (benchmarks built, not run), once under AddressSanitizer and
# UndefinedBehaviorSanitizer (no benchmarks), and the threaded programs once more under
# ThreadSanitizer (only those programs are built there).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
# The precompiled JUCE headers (cmake/QzvPch.cmake): ccache caches the files that use them only
# with this sloppiness.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
start=$SECONDS
stamp() { echo "== $1 ($(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s)"; }

# ctest starts the tests it knows to be long first when it has their cost from an earlier run; a
# fresh build folder gets the costs we measured (scripts/update_ctest_costs.sh writes them), so the
# long tests don't start last and leave the other cores idle at the end.
seed_costs() {
  local seed="scripts/ctest_costs/$2.txt" file="$1/Testing/Temporary/CTestCostData.txt"
  if [[ -f $seed && ! -f $file ]]; then
    mkdir -p "$(dirname "$file")"
    cp "$seed" "$file"
  fi
}

# Sanitizer builds debug at -O1 with line tables only: full debug information makes the compile
# a quarter slower and the reports need no more than file and line.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=Debug -DQZV_WERROR=ON -DQZV_BUILD_BENCH=OFF
                 -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1")

# A packager's build, without tests and benchmarks, must configure too: checked first, configure
# only (no build), in a folder of its own.
stamp "configure without tests and benchmarks"
cmake -S . -B build/no-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZV_WERROR=ON -DQZV_BUILD_TESTS=OFF \
      -DQZV_BUILD_BENCH=OFF >/dev/null

stamp "optimised build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZV_WERROR=ON >/dev/null
cmake --build build/release --parallel "$jobs"
stamp "optimised tests"
seed_costs build/release release
ctest --test-dir build/release --output-on-failure --parallel "$jobs" --timeout 600

# Every test program of this build runs; among them the editor's leak program, which opens and
# closes the editor in child processes with the leak check at exit on.
stamp "sanitizer build (address, undefined)"
cmake -S . -B build/asan -G Ninja -DQZV_SANITIZE=ON "${sanitizer_flags[@]}" >/dev/null
cmake --build build/asan --parallel "$jobs"
stamp "sanitizer tests (address, undefined)"
seed_costs build/asan asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure --parallel "$jobs" --timeout 900

# The programs with threads of their own: the processor's and plug-in's, the presets', the
# toolkit's, the visualisers' threads and the editor window, where the OpenGL thread, the
# processor's measurement threads and real window input run at once.
stamp "thread sanitizer build"
cmake -S . -B build/tsan -G Ninja -DQZV_TSAN=ON "${sanitizer_flags[@]}" >/dev/null
cmake --build build/tsan --parallel "$jobs" --target qzv_processor_tests qzv_plugin_tests qzv_presets_tests \
      qzv_presets_plugin_tests qzv_ui_tests qzv_ui_drawing_tests qzv_visualisers_thread_tests qzv_editor_tests
stamp "thread sanitizer tests"
seed_costs build/tsan tsan
# Left out here, run by the two builds above: the programs not built ("_NOT_BUILT" placeholders)
# and the script checks; the fifty editor openings and closings, which the lifecycle tests'
# openings under this sanitizer already show; the single-threaded drawing fuzz, state fuzz, text
# and layout component tests, which would take minutes here and have no thread to check; and the
# editor's suites that drive its menus, toolbar, focus, keyboard and pointer input, texts and
# layout from the message thread (each costs ten seconds here). The editor's frame, tick,
# lifecycle, wiring from the audio side, modal views, pane and diagnostics stay: there the
# message, OpenGL and audio threads meet.
tsan_skip="_NOT_BUILT$|EditorCycles.FiftyOpenings|DrawingFuzz|LayoutComponent|PluginStateFuzz|ui\.Text"
tsan_skip+="|editor\.(EditorMenu|EditorObject|EditorToolbar|EditorFocus|EditorRealInput|EditorWindowInput"
tsan_skip+="|EditorLinkedPress|LayoutCheck|PresetURL|DiagnosticInfo|DiagnosticReport)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp \
  ctest --test-dir build/tsan --output-on-failure --parallel "$jobs" --timeout 900 -LE script -E "$tsan_skip"
stamp "all tests passed"
