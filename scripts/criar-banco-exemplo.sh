#!/usr/bin/env bash
# Creates the sample back-office database on the local Firebird server:
# sample/schema.sql, then sample/seed.sql, and shows how many rows each
# table got. A database that already exists is left alone unless
# --recriar is given (which drops it and creates it again).
#
#   scripts/criar-banco-exemplo.sh [--recriar] [CAMINHO]
#
# CAMINHO is the file's path on the server (default below). The server
# itself creates the database, through the localhost connection, so it
# belongs to the firebird user. Needs the server of scripts/setup-env.sh.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

CAMINHO_PADRAO=/var/lib/firebird/3.0/data/borvan-exemplo.fdb
SERVIDOR=localhost
# The service's fixed user and password; through the environment, off the
# command line.
export ISC_USER=SYSDBA
export ISC_PASSWORD=$SYSDBA_SENHA

uso() {
  echo "uso: scripts/criar-banco-exemplo.sh [--recriar] [CAMINHO]" >&2
  echo "     CAMINHO: caminho absoluto no servidor (padrão $CAMINHO_PADRAO)" >&2
  exit 2
}

desistir() {
  echo "criar-banco-exemplo: $*" >&2
  exit 1
}

RECRIAR=0
CAMINHO=""
for arg in "$@"; do
  case "$arg" in
    --recriar) RECRIAR=1 ;;
    -h|--help) uso ;;
    -*) uso ;;
    *) [ -z "$CAMINHO" ] || uso; CAMINHO=$arg ;;
  esac
done
CAMINHO=${CAMINHO:-$CAMINHO_PADRAO}
case "$CAMINHO" in
  /*) ;;
  *) desistir "o caminho precisa ser absoluto: $CAMINHO" ;;
esac
# The path goes between apostrophes in CREATE DATABASE.
case "$CAMINHO" in
  *"'"*) desistir "caminho com apóstrofo não é aceito: $CAMINHO" ;;
esac
BANCO="$SERVIDOR:$CAMINHO"

AMOSTRA="$(cd "$(dirname "$0")/../sample" && pwd)"
ESQUEMA="$AMOSTRA/schema.sql"
CARGA="$AMOSTRA/seed.sql"
[ -r "$ESQUEMA" ] || desistir "não encontrei $ESQUEMA"
[ -r "$CARGA" ] || desistir "não encontrei $CARGA"

[ -x "$ISQL" ] || desistir "isql-fb não encontrado (rode scripts/setup-env.sh)"

# Asks the server, which is the one that sees the databases' directory.
banco_existe() {
  local saida
  if saida=$(echo "quit;" | "$ISQL" -q -bail -ch UTF8 "$BANCO" 2>&1); then
    return 0
  fi
  if grep -q 'No such file or directory' <<<"$saida"; then
    return 1
  fi
  printf '%s\n' "$saida" >&2
  desistir "não consegui abrir $BANCO (o servidor Firebird está no ar? rode scripts/setup-env.sh)"
}

if banco_existe; then
  if [ "$RECRIAR" = 0 ]; then
    echo "criar-banco-exemplo: $BANCO já existe; nada a fazer (use --recriar para criar de novo)"
    exit 0
  fi
  echo "criar-banco-exemplo: excluindo $BANCO"
  echo "drop database;" | isql "$BANCO" >/dev/null ||
    desistir "não consegui excluir $BANCO (há alguém conectado? pare o serviço antes)"
fi

# A database created here whose load did not reach its end is dropped, so
# the next run does not take it for ready.
CRIADO=0
desfazer() {
  local status=$?
  if [ "$status" -ne 0 ] && [ "$CRIADO" = 1 ]; then
    echo "criar-banco-exemplo: a carga falhou; excluindo o banco incompleto $BANCO" >&2
    echo "drop database;" | "$ISQL" -q -ch UTF8 "$BANCO" >/dev/null 2>&1 || true
  fi
  exit "$status"
}
trap desfazer EXIT

echo "criar-banco-exemplo: criando $BANCO"
echo "create database '$BANCO' page_size 8192 default character set UTF8;" | isql >/dev/null ||
  desistir "não consegui criar $BANCO"
CRIADO=1

echo "criar-banco-exemplo: esquema ($ESQUEMA)"
isql "$BANCO" -i "$ESQUEMA" >/dev/null || desistir "erro no esquema"
echo "criar-banco-exemplo: dados ($CARGA)"
isql "$BANCO" -i "$CARGA" >/dev/null || desistir "erro na carga dos dados"

echo "criar-banco-exemplo: linhas por tabela"
isql "$BANCO" <<'SQL' || desistir "não consegui contar as linhas"
set heading off;
set term ^ ;
execute block returns (TABELA varchar(31), LINHAS bigint)
as
begin
  for select trim(RDB$RELATION_NAME) from RDB$RELATIONS
       where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null
       order by RDB$RELATION_NAME
      into :TABELA do
  begin
    execute statement 'select count(*) from ' || TABELA into :LINHAS;
    suspend;
  end
end^
set term ; ^
SQL

echo "criar-banco-exemplo: empresas inscritas"
isql "$BANCO" <<'SQL' || desistir "não consegui ler as empresas inscritas"
select 'Quenda' as NUVEM, Q.EMPRESA, Q.EMPRESA_ID, Q.GRUPO_ID from QUENDA Q
union all
select 'Lumio', L.EMPRESA, L.EMPRESA_ID, null from LUMIO L
order by 1 desc, 2;
SQL

CRIADO=0
echo "criar-banco-exemplo: pronto: $BANCO"
