#!/usr/bin/env bash
# The benchmark of the first load and of the tick without changes (README,
# section Benchmark). Builds in build-bench, creates the test databases on
# the local Firebird server once (later runs reuse them) and runs
# bench_borvan, which prints the tables.
#
#   scripts/bench.sh [--n N]... [--empresas 1,2,...] [--textos LINHAS] [--tiques T]
#                    [--repeticoes R] [--sem-carga] [--sem-empresas] [--sem-textos]
#                    [--recriar] [--descartar]
#
# Without --n it measures N = 10000, 100000 and 1000000; without
# --empresas, 1 to 200 companies (the tick and /STATUS); without --textos,
# a first load of 2000 customers with 1 MB of notes each. --sem-carga
# skips the first load (each N's tick is still measured); --sem-empresas
# skips the tick and /STATUS with many companies; --sem-textos the long
# texts. --descartar drops the databases it used at the end (for the
# smoke test, which leaves nothing behind).
set -euo pipefail
# The databases are prepared inside $(...): a failed load must stop there,
# before the database is marked ready.
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
RAIZ=$(pwd)
source scripts/lib.sh

BUILD=${BORVAN_BENCH_BUILD:-$RAIZ/build-bench}
DIR_BANCOS=${BORVAN_BENCH_BANCOS:-/var/lib/firebird/3.0/data}
export ISC_USER=SYSDBA
export ISC_PASSWORD=$SYSDBA_SENHA
# Changes when the generated data changes: a database of another version is
# created again.
VERSAO_DADOS=2

uso() {
  echo "uso: scripts/bench.sh [--n N]... [--empresas 1,2,...] [--textos LINHAS] [--tiques T]" >&2
  echo "                      [--repeticoes R] [--sem-carga] [--sem-empresas] [--sem-textos]" >&2
  echo "                      [--recriar] [--descartar]" >&2
  exit 2
}

NS=()
ARGS=()
EMPRESAS=1,2,5,10,20,50,100,200
RECRIAR=0
COM_EMPRESAS=1
TEXTOS=2000
DESCARTAR=0
while [ $# -gt 0 ]; do
  case "$1" in
    --n) [ $# -ge 2 ] || uso; NS+=("$2"); shift 2 ;;
    --empresas) [ $# -ge 2 ] || uso; EMPRESAS=$2; shift 2 ;;
    --tiques) [ $# -ge 2 ] || uso; ARGS+=(--tiques "$2"); shift 2 ;;
    --repeticoes) [ $# -ge 2 ] || uso; ARGS+=(--repeticoes "$2"); shift 2 ;;
    --sem-carga) ARGS+=(--sem-carga); shift ;;
    --sem-empresas) COM_EMPRESAS=0; shift ;;
    --textos) [ $# -ge 2 ] || uso; TEXTOS=$2; shift 2 ;;
    --sem-textos) TEXTOS=0; shift ;;
    --recriar) RECRIAR=1; shift ;;
    --descartar) DESCARTAR=1; shift ;;
    *) uso ;;
  esac
done
[ ${#NS[@]} -gt 0 ] || NS=(10000 100000 1000000)
for n in "${NS[@]}"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "bench: N inválido: $n" >&2; exit 2; }
done
[[ "$EMPRESAS" =~ ^[1-9][0-9]*(,[1-9][0-9]*)*$ ]] || { echo "bench: --empresas inválido: $EMPRESAS" >&2; exit 2; }
[[ "$TEXTOS" =~ ^[0-9]+$ ]] || { echo "bench: --textos inválido: $TEXTOS" >&2; exit 2; }
MAIS_EMPRESAS=$(tr , '\n' <<<"$EMPRESAS" | sort -n | tail -1)
[ "$MAIS_EMPRESAS" -le 32767 ] || { echo "bench: no máximo 32767 empresas" >&2; exit 2; }

[ -x "$ISQL" ] || { echo "bench: isql-fb não encontrado (rode scripts/setup-env.sh)" >&2; exit 1; }

# Ready = the load reached its end (the table BENCH_PRONTO, with the data's
# version, is the last thing created); a database left halfway or of
# another version is created again.
banco_pronto() {
  "$ISQL" -q -ch UTF8 "localhost:$1" <<<"select 'versao=' || VERSAO from BENCH_PRONTO;" 2>/dev/null |
    grep -q "versao=$VERSAO_DADOS\$"
}

recriar_banco() {
  local caminho=$1
  echo "drop database;" | "$ISQL" -q -ch UTF8 "localhost:$caminho" >/dev/null 2>&1 || true
  echo "create database 'localhost:$caminho' page_size 8192 default character set UTF8;" | isql
  isql "localhost:$caminho" -i "$RAIZ/sample/schema.sql"
}

# EMPRESAS and LINHAS of bench/empresas.sql.
empresas_sql() {
  sed -e "s/@EMPRESAS@/$2/g" -e "s/@LINHAS@/$3/g" "$RAIZ/bench/empresas.sql" | isql "localhost:$1"
}

marcar_pronto() {
  # Index statistics up to date, as in a database in use.
  isql "localhost:$1" <<SQL
set term ^ ;
execute block as
  declare nome varchar(63);
begin
  for select trim(RDB\$INDEX_NAME) from RDB\$INDICES where coalesce(RDB\$SYSTEM_FLAG, 0) = 0
      into :nome do
    execute statement 'set statistics index ' || nome;
end^
set term ; ^
create table BENCH_PRONTO (VERSAO integer);
insert into BENCH_PRONTO values ($VERSAO_DADOS);
commit;
SQL
}

# preparar_banco CAMINHO DESCRIÇÃO CARREGAR [ARGUMENTO...]: prints CAMINHO,
# once it holds a ready database; one that is not ready (or all, with
# --recriar) is created again from the sample schema, filled by CARREGAR
# CAMINHO ARGUMENTO... and marked ready. Progress goes to standard error.
preparar_banco() {
  local caminho=$1 descricao=$2 carregar=$3
  shift 3
  if [ "$RECRIAR" = 0 ] && banco_pronto "$caminho"; then echo "$caminho"; return; fi
  echo "bench: criando $caminho ($descricao)..." >&2
  local inicio=$SECONDS
  {
    recriar_banco "$caminho"
    "$carregar" "$caminho" "$@"
    marcar_pronto "$caminho"
  } >&2
  echo "bench: $caminho criado em $((SECONDS - inicio)) s ($(du -m "$caminho" | cut -f1) MiB)" >&2
  echo "$caminho"
}

# carregar_n CAMINHO N: company 1 in both clouds with N customers, N
# receivables, N invoices and N/5 products.
carregar_n() {
  local caminho=$1 n=$2
  empresas_sql "$caminho" 1 0
  isql "localhost:$caminho" <<<"insert into QUENDA values (1, 'grupo-1', 'quenda-1');
insert into LUMIO values (1, 'lumio-1'); commit;"
  # The e-mails come in with the customer; the trigger that rewrites the
  # customer on every e-mail would only cost time here.
  isql "localhost:$caminho" <<<"alter trigger TG_ATU_CLIENTES_EMAIL inactive; commit;"
  local de=1 passo=100000
  while [ "$de" -le "$n" ]; do
    local ate=$((de + passo - 1)); [ "$ate" -le "$n" ] || ate=$n
    sed -e "s/@DE@/$de/g" -e "s/@ATE@/$ate/g" "$RAIZ/bench/gerar_dados.sql" |
      isql "localhost:$caminho"
    de=$((ate + 1))
  done
  isql "localhost:$caminho" <<<"alter trigger TG_ATU_CLIENTES_EMAIL active; commit;"
}

carregar_empresas() {
  empresas_sql "$1" "$MAIS_EMPRESAS" 50
}

# Customers of company 1 (enrolled in Lumio) with 1 MB of notes each, the
# text a back office keeps in a BLOB SUB_TYPE TEXT column.
carregar_textos() {
  isql "localhost:$1" <<SQL
insert into LUMIO values (1, 'lumio-1');
set term ^ ;
execute block as
  declare m blob sub_type text;
  declare i integer = 0;
begin
  -- 8,000 characters doubled seven times: 1,024,000 bytes.
  m = lpad('', 8000, 'x');
  while (i < 7) do begin m = m || m; i = i + 1; end
  i = 1;
  while (i <= $TEXTOS) do
  begin
    insert into CLIENTES (EMPRESA, CLI_CODIGO, CLI_NOME, OBSERVACAO) values (1, :i, 'Cliente ' || :i, :m);
    i = i + 1;
  end
end^
set term ; ^
commit;
SQL
}

USADOS=()
TRABALHO=$(mktemp -d "${TMPDIR:-/tmp}/borvan-bench.XXXXXX")
no_fim() {
  rm -rf "$TRABALHO"
  [ "$DESCARTAR" = 1 ] || return 0
  local caminho
  for caminho in ${USADOS[@]+"${USADOS[@]}"}; do
    echo "drop database;" | "$ISQL" -q -ch UTF8 "localhost:$caminho" >/dev/null 2>&1 || true
  done
}
trap no_fim EXIT

BANCOS=()
for n in "${NS[@]}"; do
  caminho="$DIR_BANCOS/borvan-bench-$n.fdb"
  USADOS+=("$caminho")
  descricao="$n clientes, títulos e notas, $((n / 5)) produtos"
  BANCOS+=(--banco "$n=$(preparar_banco "$caminho" "$descricao" carregar_n "$n")")
done
if [ "$COM_EMPRESAS" = 1 ]; then
  caminho="$DIR_BANCOS/borvan-bench-empresas-$MAIS_EMPRESAS.fdb"
  USADOS+=("$caminho")
  BANCOS+=(--empresas-banco "$(preparar_banco "$caminho" "$MAIS_EMPRESAS empresas" carregar_empresas)"
           --empresas "$EMPRESAS")
fi
if [ "$TEXTOS" -gt 0 ]; then
  caminho="$DIR_BANCOS/borvan-bench-textos-$TEXTOS.fdb"
  USADOS+=("$caminho")
  BANCOS+=(--textos-banco "$(preparar_banco "$caminho" "$TEXTOS clientes com 1 MB de observação" carregar_textos)")
fi

if [ ! -x "$BUILD/bench/bench_borvan" ] || [ "${BORVAN_BENCH_COMPILAR:-1}" = 1 ]; then
  NUCLEOS=2 compilar --quieto "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- bench_borvan >/dev/null
fi

"$BUILD/bench/bench_borvan" --isql "$ISQL" --trabalho "$TRABALHO" \
  ${ARGS[@]+"${ARGS[@]}"} "${BANCOS[@]}"
