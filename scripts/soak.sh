#!/usr/bin/env bash
# Long run of the fault scenarios against the real executable: the same
# tests ctest runs, bigger (the cloud down for 8 rounds instead of 2, the
# writer and the random refusals for 3,000 writes and 100 cycles, a first
# load of 100,000 rows killed midway). About 2 minutes, killed after 40.
# Prints the figures of each scenario.
#   scripts/soak.sh [BUILD_DIR]     (default: build-soak)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-soak}
source scripts/lib.sh

bash scripts/setup-env.sh
compilar --quieto "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- e2e_test BorvanService NuvemLocal
BORVAN_FALHAS_LONGO=1 timeout 40m "$BUILD/e2e/e2e_test" --gtest_filter='FalhasDoServico.*' \
  | tee "$BUILD/soak.log" | grep -E '^\[( +OK|  FAILED|  PASSED|==========)|\[figuras\]|Failure'
