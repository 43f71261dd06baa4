#!/usr/bin/env bash
# The packaged service under a real systemd: a fresh Debian 12 root with
# systemd as PID 1 and Firebird under its own unit (the shared tool
# systemd-debian.sh boots it), the package installed there, the service
# registered with /INSTALL, started, cycling against the local cloud
# (which runs here, on the network the root shares), stopped, and a failed
# start. Takes minutes; the test suite leaves it out.
#   scripts/systemd-real.sh [SYSTEMD_DEBIAN]
# SYSTEMD_DEBIAN: the tool that boots the root (default
# ../shared/tools/systemd-debian.sh beside the project). It stops the
# machine's own Firebird while it runs.
set -euo pipefail
cd "$(dirname "$0")/.."
RAIZ=$(pwd)
source scripts/lib.sh
FERRAMENTA=${1:-$RAIZ/../shared/tools/systemd-debian.sh}
[ -x "$FERRAMENTA" ] || { echo "systemd-real: $FERRAMENTA não existe" >&2; exit 2; }

bash scripts/package.sh >/dev/null
PACOTE=$(ls "$RAIZ"/borvan-service_*.deb | head -1)
compilar --quieto build -DCMAKE_BUILD_TYPE=RelWithDebInfo -- NuvemLocal >/dev/null

TRABALHO=$(mktemp -d /tmp/borvan-systemd-XXXX)
trap 'kill "$NUVEM" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
# The development ports are shared with the test suites: hold their locks.
travar_portas_nuvem
build/NuvemLocal --jsonl "$TRABALHO/nuvem.jsonl" >"$TRABALHO/nuvem.log" 2>&1 &
NUVEM=$!

status=0
# The tool keeps its roots under /tmp/sdroot, which it expects to exist.
mkdir -p /tmp/sdroot /tmp/freshroot
"$FERRAMENTA" scripts/systemd/dentro.sh "$PACOTE" scripts sample || status=$?

echo "== nuvem local: $(cat "$TRABALHO/nuvem.jsonl" 2>/dev/null | wc -l) corpos recebidos"
if ! grep -q '"recurso":"clientes"' "$TRABALHO/nuvem.jsonl"; then
  echo "FALHA: a nuvem local não recebeu clientes"
  status=1
fi
exit "$status"
