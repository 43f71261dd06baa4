#!/usr/bin/env bash
# The benchmark at a small N and a few companies, on throw-away databases
# of its own: the program must run and print its tables. Timings are not
# checked. Nothing is reused from an earlier run or shared with a run of
# another build directory, and nothing is left behind.
set -euo pipefail
proprio=$(mktemp -d "${TMPDIR:-/tmp}/borvan-bench-smoke.XXXXXX")
trap 'rm -rf "$proprio"' EXIT
chmod 0777 "$proprio"  # the Firebird server creates the databases in it
saida=$(BORVAN_BENCH_BANCOS=$proprio TMPDIR=$proprio "$(dirname "$0")/../scripts/bench.sh" \
          --n 2000 --empresas 1,3 --textos 12 --tiques 2 --descartar "$@")
printf '%s\n' "$saida"
for texto in 'Primeira carga Lumio' 'c/a' 'Tique sem mudanças, empresa 1' 'páginas a/d' \
             'Tique sem mudanças com k empresas' '/STATUS com k empresas' '1 MB de observação'; do
  grep -q -- "$texto" <<<"$saida" || { echo "smoke: faltou \"$texto\" na saída" >&2; exit 1; }
done
