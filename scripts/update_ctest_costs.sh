#!/usr/bin/env bash
# Keeps the costs of the long tests of each build (release, asan, tsan) from the last run in
# build/<config>, so that scripts/test.sh can give them to a fresh build folder: ctest then starts
# the long tests first. Run after a full scripts/test.sh; commit what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p scripts/ctest_costs
for config in release asan tsan; do
  data="build/$config/Testing/Temporary/CTestCostData.txt"
  [[ -f $data ]] || { echo "no $data: skipped"; continue; }
  # "name runs cost" lines up to the "---" that starts the list of failed tests; costs in seconds.
  awk '/^---/ { exit } NF == 3 && $3 > 2 { print $1, 1, $3 }' "$data" | sort -k3,3gr > "scripts/ctest_costs/$config.txt"
  echo "---" >> "scripts/ctest_costs/$config.txt"
  echo "$config: $(( $(wc -l < "scripts/ctest_costs/$config.txt") - 1 )) tests over 2 s"
done
