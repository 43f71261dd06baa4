#!/usr/bin/env bash
# The Windows build of BorvanService, cross-compiled on Debian 12 (as
# root), in three steps under scripts/windows/: preparar.sh installs what
# it needs and makes a fresh wine prefix, compilar.sh builds
# build-win/BorvanService.exe, the Windows tests and the installer
# build-win/BorvanService-<version>-setup.exe, testar.sh runs the tests
# under wine (ctest) and the end-to-end run (scripts/e2e-windows.sh, which
# needs the Linux NuvemLocal and BorvanService from build/ and the local
# Firebird server).
#   scripts/build-windows.sh [--sem-e2e]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

TESTES=()
for arg in "$@"; do
  case "$arg" in
    --sem-e2e) TESTES=(--sem-e2e) ;;
    *) echo "uso: scripts/build-windows.sh [--sem-e2e]" >&2; exit 2 ;;
  esac
done

# Whatever happens, no wine process of the prefix outlives the run.
ambiente_wine "$BORVAN_RAIZ/build-win/wine"
trap encerrar_wine EXIT

bash scripts/windows/preparar.sh
bash scripts/windows/compilar.sh
bash scripts/windows/testar.sh "${TESTES[@]}"
