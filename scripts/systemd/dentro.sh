#!/usr/bin/env bash
# Runs inside the systemd root of scripts/systemd-real.sh (files in
# /root/in): installs the package and drives the service through systemd.
# Prints one line per check; exits non-zero when any failed.
set -u
cd /root/in
source scripts/lib.sh
contagem OK FALHA

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null 2>&1
apt-get install -y -qq ./borvan-service_*.deb >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
bash scripts/criar-banco-exemplo.sh /var/lib/firebird/3.0/data/borvan.fdb >/dev/null || exit 1

cat >/opt/borvan/ConnectionDefs.ini <<INI
[Borvan]
DriverID=FB
Server=localhost
Database=/var/lib/firebird/3.0/data/borvan.fdb
INI
touch /opt/borvan/Eh.Programador

/opt/borvan/BorvanService /INSTALL && ok "/INSTALL" || falha "/INSTALL"
echo "== exposição: $(systemd-analyze security BorvanSistemas.service 2>/dev/null | tail -1)"
exposicao=$(systemd-analyze security BorvanSistemas.service 2>/dev/null | sed -n 's/.*exposure level for [^:]*: \([0-9.]*\).*/\1/p')
awk -v e="$exposicao" 'BEGIN { exit !(e != "" && e <= 3.0) }' && ok "exposição $exposicao" || falha "exposição '$exposicao'"

# Cycles every 2 s instead of 10, for the run only.
mkdir -p /etc/systemd/system/BorvanSistemas.service.d
printf '[Service]\nEnvironment=BORVAN_INTERVALO_MS=2000\n' >/etc/systemd/system/BorvanSistemas.service.d/teste.conf
systemctl daemon-reload

# Type=notify: start returns once the service said READY=1.
if systemctl start BorvanSistemas; then ok "start (READY)"; else falha "start"; fi
[ "$(systemctl is-active BorvanSistemas)" = active ] && ok "ativo" || falha "não ativo"
if esperar 60 sh -c 'systemctl show -p StatusText --value BorvanSistemas 2>/dev/null | grep -q "^Último ciclo"'; then
  ok "STATUS=$(systemctl show -p StatusText --value BorvanSistemas)"
else
  falha "STATUS=$(systemctl show -p StatusText --value BorvanSistemas)"
fi
grep -q "Clientes atualizados" /opt/borvan/BorvanService.log && ok "clientes enviados" || falha "nenhum cliente enviado"
[ "$(stat -c %a /opt/borvan/BorvanService.log)" = 640 ] && ok "log 0640" ||
  falha "log com modo $(stat -c %a /opt/borvan/BorvanService.log)"
if timeout 120 /opt/borvan/BorvanService /CHECK >/tmp/check.log 2>&1; then
  ok "/CHECK ao lado do serviço"
  sed 's/^/    /' /tmp/check.log
else
  falha "/CHECK: $(cat /tmp/check.log)"
fi

# A row the Lumio cloud refuses stops that pass at the products on every
# tick: one warning in the journal on the third, STATUS= counts it, and one
# information entry when the cloud accepts again.
controle_lumio() {  # controle_lumio CAMINHO_E_CONSULTA
  exec 3<>/dev/tcp/127.0.0.1/8091 &&
    printf 'POST /controle/%s HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\nConnection: close\r\n\r\n' "$1" >&3 &&
    cat <&3 >/dev/null
  exec 3<&-
}
avisos() { journalctl -q -o cat -t BorvanService -p "$1" 2>/dev/null | grep -c "$2"; }
controle_lumio "recusar?recurso=produtos&status=422&corpo=NCM%20inv%C3%A1lido"
# A product of one Lumio company changes (its trigger moves
# COD_ATUALIZACAO): that company's next pass has a row to send, refused.
ISC_USER=SYSDBA ISC_PASSWORD=$SYSDBA_SENHA isql localhost:/var/lib/firebird/3.0/data/borvan.fdb \
  <<<"update PRODUTOS set PRO_DESCRICAO = PRO_DESCRICAO where EMPRESA = (select min(EMPRESA) from LUMIO) order by PRO_CODIGO rows 1; commit;" ||
  falha "produto alterado"
if esperar 60 sh -c '[ "$(journalctl -q -o cat -t BorvanService -p warning | grep -c "Envio parado")" -ge 1 ]'; then
  ok "aviso no journal: $(journalctl -q -o cat -t BorvanService -p warning | grep "Envio parado" | head -1)"
else
  falha "nenhum aviso de envio parado no journal"
fi
esperar 30 sh -c 'systemctl show -p StatusText --value BorvanSistemas | grep -q "1 envio parado"' &&
  ok "STATUS=$(systemctl show -p StatusText --value BorvanSistemas)" ||
  falha "STATUS sem o envio parado: $(systemctl show -p StatusText --value BorvanSistemas)"
/opt/borvan/BorvanService /STATUS >/tmp/status.log 2>&1
codigo=$?
grep -q "envio parado desde .*NCM inválido" /tmp/status.log && [ "$codigo" = 1 ] &&
  ok "/STATUS mostra o envio parado (código 1)" || falha "/STATUS (código $codigo): $(cat /tmp/status.log)"
sleep 6  # more failing ticks: still the one warning
[ "$(avisos warning "Envio parado")" = 1 ] && ok "um aviso só" || falha "$(avisos warning "Envio parado") avisos"
controle_lumio normal
esperar 60 sh -c '[ "$(journalctl -q -o cat -t BorvanService -p info | grep -c "Envio retomado")" -ge 1 ]' &&
  ok "volta no journal: $(journalctl -q -o cat -t BorvanService -p info | grep "Envio retomado" | head -1)" ||
  falha "nenhuma volta no journal"
if timeout 120 /opt/borvan/BorvanService /STATUS >/tmp/status.log 2>&1; then
  ok "/STATUS em dia depois da volta"
else
  falha "/STATUS depois da volta: $(cat /tmp/status.log)"
fi

systemctl stop BorvanSistemas
[ "$(systemctl show -p ExecMainStatus --value BorvanSistemas)" = 0 ] && ok "parou com 0" ||
  falha "parou com $(systemctl show -p ExecMainStatus --value BorvanSistemas)"
[ "$(systemctl is-active BorvanSistemas)" = inactive ] && ok "inativo" || falha "não parou"

# A start that cannot reach the database fails, and systemd shows it.
mv /opt/borvan/ConnectionDefs.ini /opt/borvan/ConnectionDefs.ini.bak
systemctl start BorvanSistemas 2>/dev/null && falha "partida sem definição de conexão não falhou"
[ "$(systemctl is-failed BorvanSistemas)" = failed ] && ok "partida que falha aparece como failed" ||
  falha "estado $(systemctl is-failed BorvanSistemas)"
tail -n 3 /opt/borvan/BorvanService.log | grep -q "ERROR: Connection definition file not found" &&
  ok "o log diz por quê" || falha "o log não diz por quê: $(tail -n 3 /opt/borvan/BorvanService.log)"
mv /opt/borvan/ConnectionDefs.ini.bak /opt/borvan/ConnectionDefs.ini

/opt/borvan/BorvanService /UNINSTALL && ok "/UNINSTALL" || falha "/UNINSTALL"
resumo "== {reprovados} falha(s)"
