# Helpers shared by the project's scripts, sourced by them (never run on
# its own): packages, waiting, isql, counted checks, the CMake build, the
# development cloud ports and wine. The messages a script prints stay its
# own: a helper prints only what its caller hands it.
# shellcheck shell=bash

# The checkout this file belongs to.
BORVAN_RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Cores for builds and test runs; a caller may give fewer.
NUCLEOS=${NUCLEOS:-$(nproc 2>/dev/null || echo 2)}
# The SYSDBA password the service has compiled in, so the server must have.
SYSDBA_SENHA=quillfern

# ---- packages ------------------------------------------------------------

# instalar_faltantes AVISO [--sem-recomendados] PACOTE...
# Installs with apt-get those of the packages that are not installed yet,
# printing AVISO and their names first; does nothing when none is missing.
instalar_faltantes() {
  local aviso=$1 recomendados=()
  shift
  if [ "${1:-}" = --sem-recomendados ]; then
    recomendados=(--no-install-recommends)
    shift
  fi
  local pacote faltam=()
  for pacote in "$@"; do
    dpkg-query -W -f='${Status}' "$pacote" 2>/dev/null | grep -q 'install ok installed' || faltam+=("$pacote")
  done
  ((${#faltam[@]})) || return 0
  echo "$aviso ${faltam[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [[ " ${faltam[*]} " == *" firebird3.0-server "* ]]; then
    # Preseed the password so the server package does not pick a random one.
    echo "firebird3.0-server shared/firebird/sysdba_password/new_password password $SYSDBA_SENHA" |
      debconf-set-selections || true
    echo "firebird3.0-server shared/firebird/enabled boolean true" | debconf-set-selections || true
  fi
  apt-get update -qq
  apt-get install -y -qq "${recomendados[@]}" "${faltam[@]}"
}

# fontes_deb_src DESTINO
# Writes DESTINO.sources and DESTINO.list with a deb-src entry for every
# enabled deb entry of the machine's own apt sources (same URIs, suites,
# components and options), so source packages come from wherever this
# machine already gets its binaries. A file that would be empty is not
# written.
fontes_deb_src() {
  local destino=$1 arquivo
  local -a estrofes=() linhas=()
  for arquivo in /etc/apt/sources.list.d/*.sources; do
    [ -r "$arquivo" ] && estrofes+=("$arquivo")
  done
  for arquivo in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -r "$arquivo" ] && linhas+=("$arquivo")
  done
  local saida
  if ((${#estrofes[@]})); then
    # deb822 stanzas: a field's continuation lines start with a blank.
    saida=$(awk '
      function fechar() {
        if (deb && ativo && texto != "") printf "%sTypes: deb-src\n%s", (n++ ? "\n" : ""), texto
        deb = 0; ativo = 1; texto = ""; campo = ""
      }
      BEGIN { ativo = 1 }
      FNR == 1 { fechar() }
      /^[ \t]*$/ { fechar(); next }
      /^#/ { next }
      /^[ \t]/ { if (campo != "types") texto = texto $0 "\n"; next }
      {
        campo = tolower($1); sub(/:$/, "", campo)
        if (campo == "types") { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1; next }
        if (campo == "enabled" && tolower($2) == "no") ativo = 0
        texto = texto $0 "\n"
      }
      END { fechar() }' "${estrofes[@]}")
    [ -z "$saida" ] || printf '%s\n' "$saida" >"$destino.sources"
  fi
  if ((${#linhas[@]})); then
    saida=$(sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "${linhas[@]}")
    [ -z "$saida" ] || printf '%s\n' "$saida" >"$destino.list"
  fi
  return 0
}

# ---- waiting ---------------------------------------------------------------

# esperar SEGUNDOS COMANDO...
# Runs COMANDO until it succeeds, every 0.2 s, for SEGUNDOS at most; fails
# when it never did.
esperar() {
  local limite=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$limite" ] || return 1
    sleep 0.2
  done
}

# porta_responde ENDEREÇO PORTA: something accepts TCP connections there.
porta_responde() {
  (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null
}

# ---- Firebird's isql -------------------------------------------------------

ISQL=$(command -v isql-fb || echo /usr/bin/isql-fb)

# isql ARGUMENTO...
# isql-fb in UTF-8 that stops at the first error (-bail) and fails then.
# Its output is checked as well, so an error it only prints is not missed;
# on failure the output goes to standard error, otherwise to standard output.
isql() {
  local saida status=0
  saida=$("$ISQL" -q -bail -ch UTF8 "$@" 2>&1) || status=$?
  if [ "$status" -ne 0 ] || grep -q -e '^Statement failed' -e 'SQLSTATE = ' <<<"$saida"; then
    printf '%s\n' "$saida" >&2
    return 1
  fi
  [ -z "$saida" ] || printf '%s\n' "$saida"
}

# ---- counted checks --------------------------------------------------------
# ok, falha and pulado print one line each and count it; conferir runs a
# command as one check; resumo prints the counts and succeeds when no check
# failed. A script names its lines and where they go (1 or 2) before its
# first check: contagem ROTULO_OK ROTULO_FALHA [ROTULO_PULADO [SAÍDA]].
APROVADOS=0
REPROVADOS=0
PULADOS=0
contagem() {
  CONTAGEM_OK=$1
  CONTAGEM_FALHA=$2
  CONTAGEM_PULADO=${3:-PULADO}
  CONTAGEM_SAIDA=${4:-1}
}
contagem ok FALHOU
ok() {
  echo "$CONTAGEM_OK: $*" >&"$CONTAGEM_SAIDA"
  APROVADOS=$((APROVADOS + 1))
}
falha() {
  echo "$CONTAGEM_FALHA: $*" >&"$CONTAGEM_SAIDA"
  REPROVADOS=$((REPROVADOS + 1))
}
pulado() {
  echo "$CONTAGEM_PULADO: $*" >&"$CONTAGEM_SAIDA"
  PULADOS=$((PULADOS + 1))
}
# conferir DESCRIÇÃO COMANDO...
conferir() {
  local descricao=$1
  shift
  if "$@"; then ok "$descricao"; else falha "$descricao"; fi
}
# resumo TEXTO: TEXTO with {aprovados}, {reprovados} and {pulados} replaced
# by the counts.
resumo() {
  local texto=${1//\{aprovados\}/$APROVADOS}
  texto=${texto//\{reprovados\}/$REPROVADOS}
  echo "${texto//\{pulados\}/$PULADOS}"
  [ "$REPROVADOS" -eq 0 ]
}

# ---- the build -------------------------------------------------------------

# compilar [--quieto] DIRETÓRIO [OPÇÃO_DO_CMAKE...] [-- ALVO...]
# Configures the checkout into DIRETÓRIO and builds it on NUCLEOS cores,
# only the ALVOs when given. --quieto hides what the configuration says.
compilar() {
  local quieto=0
  if [ "$1" = --quieto ]; then
    quieto=1
    shift
  fi
  local diretorio=$1 opcoes=() alvos=()
  shift
  while (($#)); do
    if [ "$1" = -- ]; then
      shift
      alvos=(--target "$@")
      break
    fi
    opcoes+=("$1")
    shift
  done
  if [ "$quieto" = 1 ]; then
    cmake -S "$BORVAN_RAIZ" -B "$diretorio" "${opcoes[@]}" >/dev/null
  else
    cmake -S "$BORVAN_RAIZ" -B "$diretorio" "${opcoes[@]}"
  fi
  cmake --build "$diretorio" -j"$NUCLEOS" "${alvos[@]}"
}

# rodar_ctest DIRETÓRIO [PARALELOS]: the build directory's tests, PARALELOS
# (default NUCLEOS) at a time.
rodar_ctest() {
  (cd "$1" && ctest -j"${2:-$NUCLEOS}" --output-on-failure)
}

# ---- shipped executables ---------------------------------------------------

# depuracao_separada PREFIXO EXECUTÁVEL DEPURAÇÃO
# Whether the shipped EXECUTÁVEL carries no debugging sections and, with
# DEPURAÇÃO put beside it (as whoever resolves a customer's crash address
# does), its .gnu_debuglink leads addr2line from main's address to main's
# source line. PREFIXO is that of the binutils for the executable ("" or
# "x86_64-w64-mingw32-"). Says on standard error what failed.
depuracao_separada() {
  local prefixo=$1 executavel=$2 depuracao=$3 endereco pasta linha
  if "${prefixo}objdump" -h "$executavel" | grep -q ' \.debug_'; then
    echo "$executavel traz seções de depuração" >&2
    return 1
  fi
  endereco=$("${prefixo}nm" "$depuracao" | awk '$3 == "main" {print $1; exit}')
  if [ -z "$endereco" ]; then
    echo "$depuracao não tem o símbolo main" >&2
    return 1
  fi
  pasta=$(mktemp -d /tmp/borvan-depuracao.XXXXXX)
  cp "$executavel" "$depuracao" "$pasta/"
  linha=$("${prefixo}addr2line" -e "$pasta/$(basename "$executavel")" "0x$endereco" 2>&1 || true)
  rm -rf "$pasta"
  case "$linha" in
    */main.cc:[0-9]*) return 0 ;;
  esac
  echo "addr2line pelo $(basename "$executavel") e $(basename "$depuracao"): '$linha', esperado .../main.cc:N" >&2
  return 1
}

# ---- the development cloud ports -------------------------------------------

# travar_portas_nuvem: waits (10 minutes at most) for the locks the test
# suites take on the development cloud ports 8090 and 8091, and holds them;
# soltar_portas_nuvem gives them back.
travar_portas_nuvem() {
  exec {TRAVA_QUENDA}>/tmp/borvan-nuvem-teste-8090.lock {TRAVA_LUMIO}>/tmp/borvan-nuvem-teste-8091.lock
  flock -w 600 "$TRAVA_QUENDA"
  flock -w 600 "$TRAVA_LUMIO"
}
soltar_portas_nuvem() {
  if [ -n "${TRAVA_QUENDA:-}" ]; then
    exec {TRAVA_QUENDA}>&- {TRAVA_LUMIO}>&-
    TRAVA_QUENDA=""
  fi
}

# ---- wine --------------------------------------------------------------------

# ambiente_wine PREFIXO: every wine started from here on uses PREFIXO, with
# no Mono or Gecko prompts and no debugging chatter.
ambiente_wine() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# iniciar_wine [OPÇÃO_DO_WINEBOOT]: starts the prefix's persistent
# wineserver and boots the prefix (its service manager among it; -i makes
# a new one), detached from the caller's output, so a test runner reading
# that output does not wait for them.
iniciar_wine() {
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot "$@" </dev/null >/dev/null 2>&1
}

# encerrar_wine: ends the prefix's wineserver, then any wine process still
# carrying this prefix: a server whose prefix was deleted under it (rm -rf
# build-win) can no longer be told to stop, and a new prefix that gets the
# old one's inode may meet that server, with its old services and their
# environment.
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
