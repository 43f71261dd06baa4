#!/usr/bin/env bash
# Everything the tests need, then the whole suite: packages, a local
# Firebird server, the build, ctest; then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer (skip it with
# --sem-sanitizadores). Safe to run twice.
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

compilar build -DCMAKE_BUILD_TYPE=RelWithDebInfo
rodar_ctest build

if [ "$SANITIZADORES" = 1 ]; then
  compilar build-san -DCMAKE_BUILD_TYPE=Debug -DBORVAN_SANITIZE=ON
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 rodar_ctest build-san
fi
