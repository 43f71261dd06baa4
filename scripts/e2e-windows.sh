#!/usr/bin/env bash
# End-to-end run of the Windows build under wine, against the Linux
# Firebird server and the local cloud (NuvemLocal, built natively):
# registration, a start by the service manager with its cycles (bodies and
# log lines compared with the Linux build's on the same data), a log held
# by another process, stop, removal, failed starts, a start from a console,
# the event sources and their messages, and the installer: a silent
# install of the previous version, the upgrade to this one, a database
# that is not there, and the uninstaller.
#
#   scripts/e2e-windows.sh [BUILD_WINDOWS [BUILD_LINUX]]   (build-win, build)
#
# WINEPREFIX names the prefix to use, whose wineserver must be running
# (scripts/windows/preparar.sh prepares both). Ends with "N passed, M failed".
set -euo pipefail
source "$(dirname "$0")/lib.sh"
RAIZ=$BORVAN_RAIZ
WIN=$(cd "${1:-$RAIZ/build-win}" && pwd)
LIN=$(cd "${2:-$RAIZ/build}" && pwd)
: "${WINEPREFIX:?WINEPREFIX precisa indicar o prefixo do wine}"
ambiente_wine "$WINEPREFIX"
export ISC_USER=SYSDBA ISC_PASSWORD=$SYSDBA_SENHA

SERVICO=BorvanSistemas
CHAVE='HKLM\SYSTEM\CurrentControlSet\Services\BorvanSistemas'
AUXILIAR="$WIN/platform/platform_windows_test.exe"
FBCLIENT=$RAIZ/packaging/windows/fbclient/fbclient.dll
DIR_WIN_UNIX="$WINEPREFIX/drive_c/Serviços/Borvan"
DIR_WIN='C:\Serviços\Borvan'
EXE_WIN="$DIR_WIN\\BorvanService.exe"
INTERVALO_MS=1000  # the services' environment in this run, set below
TRABALHO=$(mktemp -d /tmp/borvan-e2e-windows.XXXXXX)
BANCO=/tmp/borvan-e2e-windows-$$.fdb

contagem ok FALHOU

NUVEM_PID=""
parar_nuvem() {
  if [ -n "$NUVEM_PID" ]; then
    kill "$NUVEM_PID" 2>/dev/null || true
    wait "$NUVEM_PID" 2>/dev/null || true
    NUVEM_PID=""
  fi
  # The development ports go back to the other test runs.
  soltar_portas_nuvem
}
iniciar_nuvem() {  # iniciar_nuvem ARQUIVO_JSONL
  # The same locks the project's tests take on the fixed ports.
  travar_portas_nuvem
  "$LIN/NuvemLocal" --jsonl "$1" >"$1.saida" 2>&1 &
  NUVEM_PID=$!
  esperar 10 porta_responde 127.0.0.1 8091 && return 0
  echo "NuvemLocal não subiu:" >&2
  cat "$1.saida" >&2
  return 1
}

AMBIENTE_SERVICOS='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
limpar() {
  local status=$?
  parar_nuvem
  wine "$EXE_WIN" /UNINSTALL /SILENT >/dev/null 2>&1 || true
  wine reg delete "$AMBIENTE_SERVICOS" /v BORVAN_INTERVALO_MS /f >/dev/null 2>&1 || true
  echo "drop database;" | "$ISQL" -q "localhost:$BANCO" >/dev/null 2>&1 || true
  rm -rf "$TRABALHO" "$DIR_WIN_UNIX"
  exit "$status"
}
trap limpar EXIT

# Cycles every second instead of every ten, for the services of this run
# alone. wine's service manager ignores the per-service Environment value
# that Windows honours: it builds one environment for all services, from
# the prefix's registry, when it starts its first one. So the value goes
# there for this run (taken away at its end), and the prefix boots again
# for its service manager to read it.
wine reg add "$AMBIENTE_SERVICOS" /v BORVAN_INTERVALO_MS /t REG_SZ /d "$INTERVALO_MS" /f >/dev/null 2>&1
encerrar_wine
iniciar_wine

# State, Win32 exit code and service exit code of the service, from sc.
estado() {
  wine sc query "$SERVICO" 2>/dev/null | tr -d '\r' |
    awk '/STATE/ {e=$3} /WIN32_EXIT_CODE/ {w=$3} /SERVICE_EXIT_CODE/ {s=$3} END {print e, w, s}'
}
estado_e() { [ "$(estado | cut -d' ' -f1)" = "$1" ]; }
aguardar_estado() {  # aguardar_estado NÚMERO SEGUNDOS
  esperar "$2" estado_e "$1"
}

# Times, the date and the machine's name differ between two runs; the
# rest must not.
normalizar_log() { tr -d '\r' <"$1" | sed -E 's/^[0-9]{2}:[0-9]{2}:[0-9]{2} - //; s|^INFO: DATA: [0-9/]+ |INFO: DATA: <data> |'; }
normalizar_jsonl() { sed -E 's/"host":"[^"]*"/"host":"<máquina>"/g' "$1"; }

escrever_ini() {  # escrever_ini DIRETÓRIO SERVIDOR
  printf '[Borvan]\r\nDriverID=FB\r\nServer=%s\r\nDatabase=%s\r\nCharacterSet=UTF8\r\n' "$2" "$BANCO" \
    >"$1/ConnectionDefs.ini"
}

# ---- the data ----------------------------------------------------------
echo "create database 'localhost:$BANCO' page_size 8192 default character set UTF8;" | isql
isql "localhost:$BANCO" -i "$RAIZ/sample/schema.sql" >/dev/null
isql "localhost:$BANCO" -i "$RAIZ/sample/seed.sql" >/dev/null

# ---- the Linux build on the data: start and two cycles -----------------
mkdir -p "$TRABALHO/linux"
cp "$LIN/BorvanService" "$TRABALHO/linux/"
escrever_ini "$TRABALHO/linux" localhost
touch "$TRABALHO/linux/Eh.Programador"
iniciar_nuvem "$TRABALHO/linux.jsonl"
(cd / && BORVAN_CICLOS=2 BORVAN_INTERVALO_MS=$INTERVALO_MS "$TRABALHO/linux/BorvanService") ||
  falha "o build Linux rodou dois ciclos"
parar_nuvem
normalizar_log "$TRABALHO/linux/BorvanService.log" >"$TRABALHO/linux.log"
normalizar_jsonl "$TRABALHO/linux.jsonl" >"$TRABALHO/linux.corpos"
conferir "o build Linux enviou corpos" test -s "$TRABALHO/linux.corpos"

# ---- the Windows build: registration ----------------------------------
mkdir -p "$DIR_WIN_UNIX"
cp "$WIN/BorvanService.exe" "$FBCLIENT" "$DIR_WIN_UNIX/"
chmod u+w "$DIR_WIN_UNIX/fbclient.dll"
escrever_ini "$DIR_WIN_UNIX" localhost
touch "$DIR_WIN_UNIX/Eh.Programador"

saida=$(wine "$EXE_WIN" /INSTALL 2>&1 | tr -d '\r') || true
conferir "/INSTALL diz o que fez" test "$saida" = "Serviço BorvanSistemas instalado."
registro=$(wine reg query "$CHAVE" 2>/dev/null | tr -d '\r')
conferir "registro: nome de exibição" grep -q 'DisplayName *REG_SZ *Borvan Sistemas Ltda$' <<<"$registro"
conferir "registro: partida automática" grep -q 'Start *REG_DWORD *0x2$' <<<"$registro"
conferir "registro: processo próprio" grep -q 'Type *REG_DWORD *0x10$' <<<"$registro"
conferir "registro: dependência do Firebird" grep -q 'DependOnService *REG_MULTI_SZ *FirebirdServerDefaultInstance$' <<<"$registro"
conferir "registro: descrição" grep -q 'Description *REG_SZ *Envia dados do sistema Borvan para a nuvem.$' <<<"$registro"
conferir "registro: conta do sistema" grep -q 'ObjectName *REG_SZ *LocalSystem$' <<<"$registro"
# reg writes the path in another code page than the locale's: bytes, not text.
conferir "registro: caminho entre aspas" env LC_ALL=C grep -q 'ImagePath *REG_SZ *"C:.*\\BorvanService.exe"$' <<<"$registro"

# Both event sources name the executable as their message file, and its
# own message table gives each kind of entry its text back.
ORIGENS='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application'
origens_registradas() {  # origens_registradas: how many of the two are there
  local origem quantas=0
  for origem in BorvanSistemas BorvanService; do
    wine reg query "$ORIGENS\\$origem" >/dev/null 2>&1 && quantas=$((quantas + 1))
  done
  echo "$quantas"
}
for origem in BorvanSistemas BorvanService; do
  valores=$(wine reg query "$ORIGENS\\$origem" 2>/dev/null | tr -d '\r') || true
  conferir "/INSTALL: origem de eventos $origem com o executável como arquivo de mensagens" \
    env LC_ALL=C grep -q 'EventMessageFile *REG_EXPAND_SZ *C:.*\\BorvanService.exe$' <<<"$valores"
  conferir "/INSTALL: origem de eventos $origem para erro, aviso e informação" \
    grep -q 'TypesSupported *REG_DWORD *0x7$' <<<"$valores"
done
TEXTO_EVENTO="Falha ao iniciar: conexão recusada"
mensagens=$(wine "$AUXILIAR" --mensagens-eventos "$EXE_WIN" "$TEXTO_EVENTO" 2>&1 | tr -d '\r') || true
for tipo in erro aviso informacao; do
  conferir "tabela de mensagens do executável: o evento de $tipo mostra o texto dele" \
    grep -qxF "$tipo=$TEXTO_EVENTO" <<<"$mensagens"
done

# ---- start, cycles, the same bodies and lines as on Linux --------------
iniciar_nuvem "$TRABALHO/windows.jsonl"
wine net start "$SERVICO" >/dev/null 2>&1 || true
conferir "net start: o serviço chega a RUNNING" aguardar_estado 4 60
LINHAS_LINUX=$(wc -l <"$TRABALHO/linux.log")
log_como_linux() {
  normalizar_log "$DIR_WIN_UNIX/BorvanService.log" | head -n "$LINHAS_LINUX" >"$TRABALHO/windows.log"
  cmp -s "$TRABALHO/linux.log" "$TRABALHO/windows.log"
}
corpos_como_linux() {
  normalizar_jsonl "$TRABALHO/windows.jsonl" >"$TRABALHO/windows.corpos"
  cmp -s "$TRABALHO/linux.corpos" "$TRABALHO/windows.corpos"
}
if esperar 120 log_como_linux; then
  ok "as linhas do log são as do build Linux (partida e dois ciclos)"
else
  falha "as linhas do log são as do build Linux (partida e dois ciclos)"
  diff "$TRABALHO/linux.log" "$TRABALHO/windows.log" | head -20 || true
fi
if esperar 30 corpos_como_linux; then
  ok "os corpos recebidos pela nuvem são os do build Linux"
else
  falha "os corpos recebidos pela nuvem são os do build Linux"
  diff "$TRABALHO/linux.corpos" "$TRABALHO/windows.corpos" | head -20 || true
fi

# The interval reached the service through its environment (else the
# held-log check below would see no cycle at all): two cycles in a row,
# each with its Lumio pass line, a few seconds apart at most.
intervalo_curto() {
  tr -d '\r' <"$DIR_WIN_UNIX/BorvanService.log" | grep 'INFO: NotificarServidorCloudLumio$' | tail -n 2 |
    awk -F'[: ]' '{t[NR] = $1 * 3600 + $2 * 60 + $3} END {exit !(NR == 2 && t[2] - t[1] <= 3)}'
}
conferir "os ciclos seguem o intervalo dado no ambiente do serviço" esperar 30 intervalo_curto

# ---- the log held open by another process -----------------------------
tamanho() { stat -c %s "$DIR_WIN_UNIX/BorvanService.log"; }
SEGURAR_MS=$((INTERVALO_MS * 4 + 2000))
wine "$AUXILIAR" --segurar-arquivo "$DIR_WIN\\BorvanService.log" "$SEGURAR_MS" >"$TRABALHO/segurar.saida" 2>&1 &
SEGURAR_PID=$!
esperar 30 grep -q segurando "$TRABALHO/segurar.saida" || true
antes=$(tamanho)
sleep $(((INTERVALO_MS * 3) / 1000 + 1))
conferir "com o log aberto por outro, os ciclos não gravam nele" test "$(tamanho)" = "$antes"
conferir "com o log aberto por outro, o serviço continua" test "$(estado | cut -d' ' -f1)" = 4
wait "$SEGURAR_PID" || true
cresceu() { [ "$(tamanho)" -gt "$antes" ]; }
conferir "solto o log, os ciclos voltam a gravar" esperar 30 cresceu

# ---- stop -------------------------------------------------------------
wine net stop "$SERVICO" >/dev/null 2>&1 || true
conferir "net stop: STOPPED" aguardar_estado 1 120
conferir "net stop: código de saída 0" test "$(estado)" = "1 0 0"
parar_nuvem

saida=$(wine "$EXE_WIN" /UNINSTALL 2>&1 | tr -d '\r') || true
conferir "/UNINSTALL diz o que fez" test "$saida" = "Serviço BorvanSistemas removido."
conferir "/UNINSTALL remove o registro" bash -c "! wine reg query '$CHAVE' >/dev/null 2>&1"
conferir "/UNINSTALL remove as origens de eventos" test "$(origens_registradas)" = 0

# ---- failed starts: STOPPED, non-zero exit code, the reason in the log --
partida_falha() {  # partida_falha DESCRIÇÃO TEXTO_NO_LOG
  rm -f "$DIR_WIN_UNIX/BorvanService.log"
  wine "$EXE_WIN" /INSTALL /SILENT >/dev/null 2>&1
  wine net start "$SERVICO" >/dev/null 2>&1 || true
  conferir "$1: STOPPED com código de saída diferente de 0" aguardar_estado 1 90
  conferir "$1: código de saída de erro do serviço" test "$(estado)" = "1 1066 1"
  conferir "$1: o motivo no log" grep -qF "ERROR: $2" "$DIR_WIN_UNIX/BorvanService.log"
  conferir "$1: sem \"Serviço iniciado.\"" bash -c "! grep -q 'Serviço iniciado.' '$DIR_WIN_UNIX/BorvanService.log'"
  wine "$EXE_WIN" /UNINSTALL /SILENT >/dev/null 2>&1 || true
}
escrever_ini "$DIR_WIN_UNIX" localhost/3050
partida_falha "servidor que não é esta máquina" \
  "Este serviço só pode ser instalado na mesma máquina do servidor de banco de dados - host: localhost/3050"
escrever_ini "$DIR_WIN_UNIX" localhost
mv "$DIR_WIN_UNIX/fbclient.dll" "$TRABALHO/"
partida_falha "sem fbclient.dll" "Não foi possível carregar a biblioteca cliente do Firebird (fbclient.dll)"
mv "$TRABALHO/fbclient.dll" "$DIR_WIN_UNIX/"
rm "$DIR_WIN_UNIX/ConnectionDefs.ini"
partida_falha "sem ConnectionDefs.ini" "Connection definition file not found: $DIR_WIN\\ConnectionDefs.ini"

# ---- a start from a console ------------------------------------------
status=0
saida=$(wine "$EXE_WIN" 2>&1) || status=$?
saida=$(tr -d '\r' <<<"$saida")
conferir "partida pelo console: código de saída diferente de 0" test "$status" -ne 0
conferir "partida pelo console: diz que é o gerenciador de serviços quem inicia" \
  grep -q "deve ser iniciado pelo gerenciador de serviços" <<<"$saida"

# ---- TLS verified against the system's certificate store ---------------
# A server of our own with a certificate for "localhost" that no authority
# signed: refused until it is among the prefix's trusted roots, and then
# refused still under a name it was not made for.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost \
  -keyout "$TRABALHO/chave.pem" -out "$TRABALHO/cert.pem" 2>/dev/null
openssl x509 -in "$TRABALHO/cert.pem" -outform der -out "$TRABALHO/cert.der"
(cd "$TRABALHO" && exec python3 -c '
import http.server, ssl, sys
servidor = http.server.HTTPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
contexto.load_cert_chain("cert.pem", "chave.pem")
servidor.socket = contexto.wrap_socket(servidor.socket, server_side=True)
print(servidor.server_address[1], flush=True)
servidor.serve_forever()' </dev/null >"$TRABALHO/tls.porta" 2>/dev/null) &
TLS_PID=$!
esperar 20 test -s "$TRABALHO/tls.porta" || true
PORTA_TLS=$(head -n1 "$TRABALHO/tls.porta")
requisitar() { wine "$AUXILIAR" --requisitar "$1" 2>&1 | tr -d '\r'; }
conferir "TLS: certificado de autoridade desconhecida recusado" \
  grep -q '^erro=REST request failed: ' <<<"$(requisitar "https://localhost:$PORTA_TLS/")"
wine "$AUXILIAR" --confiar-certificado "Z:${TRABALHO//\//\\}\\cert.der" >/dev/null 2>&1
conferir "TLS: aceito quando a raiz está no repositório do sistema" \
  grep -q '^codigo=200$' <<<"$(requisitar "https://localhost:$PORTA_TLS/")"
conferir "TLS: recusado sob um nome que o certificado não tem" \
  grep -q '^erro=REST request failed: ' <<<"$(requisitar "https://127.0.0.1:$PORTA_TLS/")"
kill "$TLS_PID" 2>/dev/null || true
wait "$TLS_PID" 2>/dev/null || true

# ---- the installer ----------------------------------------------------
# This version's and the previous one's (the same installer at a lower
# version, scripts/windows/testar.sh builds it).
INSTALADOR=$(ls "$WIN"/BorvanService-*-setup.exe | sort -V | tail -n1)
ANTERIOR=$(ls "$WIN"/BorvanService-*-setup.exe | sort -V | head -n1)
VERSAO=$(basename "$INSTALADOR" | sed 's/^BorvanService-//; s/-setup\.exe$//')
VERSAO_ANTERIOR=$(basename "$ANTERIOR" | sed 's/^BorvanService-//; s/-setup\.exe$//')
conferir "há o instalador da versão anterior ($VERSAO_ANTERIOR) e o desta ($VERSAO)" \
  test "$VERSAO_ANTERIOR" != "$VERSAO"
conferir "o executável do instalador não traz depuração, e o arquivo de depuração à parte resolve main" \
  depuracao_separada x86_64-w64-mingw32- "$WIN/packaging/windows/$VERSAO/BorvanService.exe" \
  "$WIN/BorvanService.exe.debug"

PASTA_UNIX="$WINEPREFIX/drive_c/Program Files/Borvan"
LOG_INSTALADO="$PASTA_UNIX/BorvanService.log"
REMOVER='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\BorvanService'
instalar() {  # instalar INSTALADOR ARGUMENTO...: its exit code
  local status=0
  wine "$@" >/dev/null 2>&1 || status=$?
  echo "$status"
}
# The ini's value of KEY, its line end dropped.
valor_ini() { tr -d '\r' <"$PASTA_UNIX/ConnectionDefs.ini" | sed -n "s/^$1=//p"; }
iniciou_com() { tr -d '\r' <"$LOG_INSTALADO" | grep -q "INFO: Versão: $1$"; }

# A first install, silent, pointed at the database, with the developer
# marker already in the folder (the clouds are the local ones).
mkdir -p "$PASTA_UNIX"
touch "$PASTA_UNIX/Eh.Programador"
iniciar_nuvem "$TRABALHO/instalado.jsonl"
conferir "instalação silenciosa com /SERVIDOR e /BANCO: termina com 0 (instalado e iniciado)" \
  test "$(instalar "$ANTERIOR" /S /SERVIDOR=localhost "/BANCO=$BANCO")" = 0
for arquivo in BorvanService.exe fbclient.dll ConnectionDefs.ini.example README.md Desinstalar.exe Instalador.log; do
  conferir "instalação silenciosa: $arquivo em %ProgramFiles%\\Borvan" test -f "$PASTA_UNIX/$arquivo"
done
conferir "ConnectionDefs.ini: [Borvan] com DriverID=FB, o servidor, o banco e CharacterSet=UTF8" \
  test "$(tr -d '\r' <"$PASTA_UNIX/ConnectionDefs.ini")" = \
  "$(printf '[Borvan]\nDriverID=FB\nServer=localhost\nDatabase=%s\nCharacterSet=UTF8' "$BANCO")"
conferir "instalação silenciosa: o serviço chega a RUNNING" aguardar_estado 4 60
conferir "instalação silenciosa: os ciclos chegam à NuvemLocal" esperar 60 test -s "$TRABALHO/instalado.jsonl"
conferir "instalação silenciosa: o executável é o da versão instalada" esperar 30 iniciou_com "$VERSAO_ANTERIOR"
registro=$(wine reg query "$CHAVE" 2>/dev/null | tr -d '\r') || true
conferir "instalação silenciosa: serviço registrado" \
  grep -q 'ImagePath *REG_SZ *"C:\\Program Files\\Borvan\\BorvanService.exe"$' <<<"$registro"
remover=$(wine reg query "$REMOVER" 2>/dev/null | tr -d '\r') || true
for valor in "DisplayVersion *REG_SZ *$VERSAO_ANTERIOR\$" 'Publisher *REG_SZ *Borvan Sistemas Ltda$' \
  'DisplayIcon *REG_SZ *C:\\Program Files\\Borvan\\BorvanService.exe,0$' 'EstimatedSize *REG_DWORD *0x[1-9a-f]'; do
  conferir "Adicionar ou remover programas: $valor" grep -q "$valor" <<<"$remover"
done

# The upgrade over the running service: stopped, files replaced, the
# administrator's files kept, started again.
cp "$PASTA_UNIX/ConnectionDefs.ini" "$TRABALHO/ini.antes"
cp "$LOG_INSTALADO" "$TRABALHO/log.antes"
conferir "atualização silenciosa sem /BANCO: termina com 0" test "$(instalar "$INSTALADOR" /S)" = 0
conferir "atualização: ConnectionDefs.ini igual, byte a byte" cmp -s "$TRABALHO/ini.antes" "$PASTA_UNIX/ConnectionDefs.ini"
conferir "atualização: Eh.Programador mantido" test -f "$PASTA_UNIX/Eh.Programador"
conferir "atualização: o log anterior continua no começo do log" \
  cmp -s "$TRABALHO/log.antes" <(head -c "$(stat -c %s "$TRABALHO/log.antes")" "$LOG_INSTALADO")
conferir "atualização: o serviço foi parado antes da troca" \
  grep -q "Parando o serviço BorvanSistemas" "$PASTA_UNIX/Instalador.log"
conferir "atualização: o serviço volta a RUNNING" aguardar_estado 4 60
conferir "atualização: o log segue, agora com a versão nova (o recurso de versão do executável)" \
  esperar 30 iniciou_com "$VERSAO"
conferir "atualização: Adicionar ou remover programas mostra a versão nova" \
  grep -q "DisplayVersion *REG_SZ *$VERSAO\$" <<<"$(wine reg query "$REMOVER" 2>/dev/null | tr -d '\r')"

# A database that is not there: installed, registered, not started.
conferir "banco inexistente: termina com 2 (instalado, não iniciado)" \
  test "$(instalar "$INSTALADOR" /S "/BANCO=/tmp/borvan-nao-existe-$$.fdb")" = 2
conferir "banco inexistente: ConnectionDefs.ini com o banco dado, o resto mantido" \
  test "$(valor_ini Database):$(valor_ini Server):$(valor_ini CharacterSet)" = \
  "/tmp/borvan-nao-existe-$$.fdb:localhost:UTF8"
conferir "banco inexistente: o serviço fica registrado" eval 'wine reg query "$CHAVE" >/dev/null 2>&1'
conferir "banco inexistente: o serviço fica parado" aguardar_estado 1 60
conferir "banco inexistente: o log do instalador traz o motivo dado pelo /CHECK" \
  grep -q "não foi iniciado: a verificação falhou: Conexão com o banco: localhost:/tmp/borvan-nao-existe-$$.fdb" \
  "$PASTA_UNIX/Instalador.log"
parar_nuvem

echo "linha do administrador" >>"$LOG_INSTALADO"
wine "C:\\Program Files\\Borvan\\Desinstalar.exe" /S >/dev/null 2>&1 || true
removido() { [ ! -e "$PASTA_UNIX/BorvanService.exe" ] && [ ! -e "$PASTA_UNIX/Desinstalar.exe" ]; }
conferir "desinstalador /S: remove os arquivos do pacote" esperar 60 removido
conferir "desinstalador /S: remove o serviço" bash -c "! wine reg query '$CHAVE' >/dev/null 2>&1"
conferir "desinstalador /S: remove as origens de eventos" test "$(origens_registradas)" = 0
conferir "desinstalador /S: sai de Adicionar ou remover programas" bash -c "! wine reg query '$REMOVER' >/dev/null 2>&1"
conferir "desinstalador /S: mantém ConnectionDefs.ini" test -f "$PASTA_UNIX/ConnectionDefs.ini"
conferir "desinstalador /S: mantém o log" grep -q "linha do administrador" "$LOG_INSTALADO"
rm -rf "$PASTA_UNIX"

resumo "e2e-windows: {aprovados} passed, {reprovados} failed"
