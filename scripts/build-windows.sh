#!/usr/bin/env bash
# The Windows build of BorvanService, cross-compiled on Debian 12 (as
# root): installs what it needs, builds build-win/BorvanService.exe, the
# Windows tests and the installer build-win/BorvanService-<versão>-setup.exe,
# runs the tests under wine (ctest) and the end-to-end run
# (scripts/e2e-windows.sh, which needs the Linux NuvemLocal and
# BorvanService from build/ and the local Firebird server).
#   scripts/build-windows.sh [--sem-e2e]
set -euo pipefail
cd "$(dirname "$0")/.."
RAIZ=$(pwd)

E2E=1
for arg in "$@"; do
  case "$arg" in
    --sem-e2e) E2E=0 ;;
    *) echo "uso: scripts/build-windows.sh [--sem-e2e]" >&2; exit 2 ;;
  esac
done

# The Linux side first: its packages, the Firebird server the tests use.
bash scripts/setup-env.sh

# python3 and openssl: the TLS server of the end-to-end run; dpkg-dev:
# apt-get source.
PACOTES=(cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 nsis googletest firebird-dev
         nlohmann-json3-dev dpkg-dev python3 openssl)
faltam=()
for p in "${PACOTES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || faltam+=("$p")
done
if ((${#faltam[@]})); then
  echo "build-windows: instalando ${faltam[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${faltam[@]}"
fi

NUCLEOS=$(nproc 2>/dev/null || echo 2)

# cpp-httplib for Windows: Debian ships it split for Linux, so its full
# header comes from Debian's own source package (patches applied), once per
# build directory.
HTTPLIB="$RAIZ/build-win/cpp-httplib"
if [ ! -f "$HTTPLIB/httplib.h" ]; then
  if ! apt-cache showsrc cpp-httplib 2>/dev/null | grep -q '^Package:'; then
    echo "build-windows: adicionando as fontes do Debian ao apt"
    cat >/etc/apt/sources.list.d/borvan-fontes-debian.sources <<'FONTES'
# Debian's source packages: the full cpp-httplib header of the Windows tests.
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
FONTES
    apt-get update -qq
  fi
  FONTES_HTTPLIB=$(mktemp -d /tmp/borvan-httplib.XXXXXX)
  (cd "$FONTES_HTTPLIB" && apt-get source -qq -o APT::Sandbox::User=root cpp-httplib >/dev/null)
  mkdir -p "$HTTPLIB"
  cp "$FONTES_HTTPLIB"/cpp-httplib-*/httplib.h "$FONTES_HTTPLIB"/cpp-httplib-*/LICENSE "$HTTPLIB/"
  rm -rf "$FONTES_HTTPLIB"
fi

# A prefix of this run alone: nothing leaks from one run into the next.
export WINEPREFIX="$RAIZ/build-win/wine"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Ends the prefix's wineserver, then any wine process still carrying this
# prefix: a server whose prefix was deleted under it (rm -rf build-win) can
# no longer be told to stop, and a new prefix that gets the old one's inode
# may meet that server, with its old services and their environment.
encerrar_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  local ambiente pid
  for ambiente in /proc/[0-9]*/environ; do
    pid=${ambiente#/proc/}
    pid=${pid%/environ}
    case "$(readlink "/proc/$pid/exe" 2>/dev/null || true)" in
      /usr/lib/wine/*)
        if grep -qzxF "WINEPREFIX=$WINEPREFIX" "$ambiente" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi ;;
    esac
  done
  return 0
}
trap encerrar_wine EXIT
encerrar_wine
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# Its own persistent wineserver, started away from ctest's pipes (ctest
# would wait for a server started under it).
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
# The service manager hands its services this environment: cycles every
# second instead of every ten, for the end-to-end run. services.exe reads
# it once, so the prefix boots again.
wine reg add 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' \
  /v BORVAN_INTERVALO_MS /t REG_SZ /d 1000 /f </dev/null >/dev/null 2>&1
encerrar_wine
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1

cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBORVAN_WINEPREFIX="$WINEPREFIX" -DBORVAN_HTTPLIB_FONTES="$HTTPLIB" >/dev/null
cmake --build build-win -j"$NUCLEOS"
cmake --build build-win --target instalador
(cd build-win && ctest -j"$NUCLEOS" --output-on-failure)

if [ "$E2E" = 1 ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$NUCLEOS" --target NuvemLocal BorvanService
  bash scripts/e2e-windows.sh build-win build
fi
