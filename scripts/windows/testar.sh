#!/usr/bin/env bash
# The Windows tests under wine (ctest in build-win/), then the end-to-end
# run (scripts/e2e-windows.sh, which needs the Linux NuvemLocal and
# BorvanService from build/ and the previous version's installer, built
# here, and the local Firebird server).
# Needs the build of scripts/windows/compilar.sh and the wine prefix of
# scripts/windows/preparar.sh, its wineserver running.
#   scripts/windows/testar.sh [--sem-e2e]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

case "$#:${1:-}" in
  0:) E2E=1 ;;
  1:--sem-e2e) E2E=0 ;;
  *) echo "uso: scripts/windows/testar.sh [--sem-e2e]" >&2; exit 2 ;;
esac

ambiente_wine "$BORVAN_RAIZ/build-win/wine"
rodar_ctest build-win

if [ "$E2E" = 1 ]; then
  # The upgrade is tested from the installer of a lower version: the same
  # installer over the service relinked with that version's resources.
  cmake --build build-win --target instalador_anterior
  compilar --quieto build -DCMAKE_BUILD_TYPE=RelWithDebInfo -- NuvemLocal BorvanService
  bash scripts/e2e-windows.sh build-win build
fi
