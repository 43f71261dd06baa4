#!/usr/bin/env bash
# Everything the tests need, then the whole suite: packages, a local
# Firebird server, the build, ctest; then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the synchronizer
# suite, whose runs fetch, write and post on threads of their own, under
# ThreadSanitizer (skip both with --sem-sanitizadores). Safe to run twice.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

SANITIZADORES=1
for arg in "$@"; do
  case "$arg" in
    --sem-sanitizadores) SANITIZADORES=0 ;;
    *) echo "uso: scripts/test.sh [--sem-sanitizadores]" >&2; exit 2 ;;
  esac
done

bash scripts/setup-env.sh

# The Linux tests wait on the database server and the network far more
# than they compute (17 s of the client's CPU in 48 s here): twice the
# cores at a time is a quarter to a third less wall time, the sanitizers'
# round included.
PARALELOS=$((NUCLEOS * 2))

compilar build -DCMAKE_BUILD_TYPE=RelWithDebInfo
rodar_ctest build "$PARALELOS"

if [ "$SANITIZADORES" = 1 ]; then
  compilar build-san -DCMAKE_BUILD_TYPE=Debug -DBORVAN_SANITIZE=ON
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 rodar_ctest build-san "$PARALELOS"
  # Only the target whose tests run the threads, so the round stays short;
  # and without the 22 MiB of notes, whose threads are those of any run of
  # several batches and whose escaping alone takes half a minute here.
  compilar build-tsan -DCMAKE_BUILD_TYPE=Debug -DBORVAN_SANITIZE_THREAD=ON -- sync_test
  TSAN_OPTIONS="halt_on_error=1 suppressions=$BORVAN_RAIZ/tests/tsan.supp" build-tsan/sync/sync_test \
    --gtest_filter=-SincronizarClienteTeste.LongTextsCloseTheBatchBeforeItsBodyPassesEightMiB
fi
