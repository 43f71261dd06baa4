#!/usr/bin/env bash
# What the Windows build and its tests need on Debian 12 (as root): the
# Linux side (scripts/setup-env.sh: its packages, the Firebird server the
# tests use), the cross toolchain, wine and nsis, cpp-httplib's full
# header, and a fresh wine prefix, booted, whose persistent wineserver is
# left running for the tests (scripts/build-windows.sh ends it).
#   scripts/windows/preparar.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

bash scripts/setup-env.sh

# python3 and openssl: the TLS server of the end-to-end run; dpkg-dev:
# apt-get source.
instalar_faltantes "build-windows: instalando" --sem-recomendados \
  cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 nsis googletest firebird-dev \
  nlohmann-json3-dev dpkg-dev python3 openssl

# cpp-httplib for Windows: Debian ships it split for Linux, so its full
# header comes from Debian's own source package (patches applied), once per
# build directory. Source packages come from where the machine's apt
# already gets its binaries.
HTTPLIB="$BORVAN_RAIZ/build-win/cpp-httplib"
if [ ! -f "$HTTPLIB/httplib.h" ]; then
  if ! apt-cache showsrc cpp-httplib 2>/dev/null | grep -q '^Package:'; then
    echo "build-windows: adicionando as fontes do Debian ao apt"
    fontes_deb_src /etc/apt/sources.list.d/borvan-fontes-debian
    apt-get update -qq
  fi
  FONTES_HTTPLIB=$(mktemp -d /tmp/borvan-httplib.XXXXXX)
  (cd "$FONTES_HTTPLIB" && apt-get source -qq -o APT::Sandbox::User=root cpp-httplib >/dev/null)
  mkdir -p "$HTTPLIB"
  cp "$FONTES_HTTPLIB"/cpp-httplib-*/httplib.h "$FONTES_HTTPLIB"/cpp-httplib-*/LICENSE "$HTTPLIB/"
  rm -rf "$FONTES_HTTPLIB"
fi

# A prefix of this run alone: nothing leaks from one run into the next.
ambiente_wine "$BORVAN_RAIZ/build-win/wine"
encerrar_wine
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# Its own persistent wineserver, started away from ctest's pipes (ctest
# would wait for a server started under it). Booted a second time: the
# service manager the first boot (which makes the prefix) leaves behind
# does not keep the services the tests register consistently (a second
# registration under the same name is let through).
iniciar_wine -i
encerrar_wine
iniciar_wine
