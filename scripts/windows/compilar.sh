#!/usr/bin/env bash
# The Windows build, cross-compiled with mingw-w64 into build-win/:
# BorvanService.exe, the Windows tests and the installer
# BorvanService-<version>-setup.exe. Needs what scripts/windows/preparar.sh
# sets up (the toolchain, cpp-httplib's header, the wine prefix the tests
# are discovered in).
#   scripts/windows/compilar.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

compilar --quieto build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBORVAN_WINEPREFIX="$BORVAN_RAIZ/build-win/wine" \
  -DBORVAN_HTTPLIB_FONTES="$BORVAN_RAIZ/build-win/cpp-httplib"
cmake --build build-win --target instalador
