#!/usr/bin/env bash
# Prepares a Debian 12 machine for building and testing BorvanService:
# installs the packages the build and the tests need, starts a local
# Firebird server when none answers on port 3050 of the loopback (IPv4 or
# IPv6: Debian's Firebird listens where "localhost" resolves, which on a
# machine with "::1 localhost" in /etc/hosts is [::1] only) and makes the
# SYSDBA password the one the service uses. Safe to run any number of
# times. The server's own configuration is never changed.
set -euo pipefail

source "$(dirname "$0")/lib.sh"

instalar_faltantes "setup-env: installing" \
  build-essential cmake pkg-config \
  firebird-dev libfbclient2 firebird3.0-server firebird3.0-utils \
  libcurl4-openssl-dev libsystemd-dev \
  libgtest-dev libgmock-dev googletest libcpp-httplib-dev nlohmann-json3-dev \
  faketime procps iproute2 ca-certificates systemd \
  dpkg-dev lintian

# The loopback address Firebird answers on, or nothing.
firebird_address() {
  local endereco
  for endereco in 127.0.0.1 ::1; do
    if porta_responde "$endereco" 3050; then
      echo "$endereco"
      return 0
    fi
  done
  return 1
}
firebird_answers() {
  firebird_address >/dev/null
}

if ! firebird_answers; then
  if [ -d /run/systemd/system ] && systemctl list-unit-files firebird3.0.service >/dev/null 2>&1; then
    systemctl start firebird3.0.service || true
  fi
fi
if ! firebird_answers; then
  mkdir -p /run/firebird3.0
  chown firebird:firebird /run/firebird3.0 2>/dev/null || true
  FBGUARD=$(command -v fbguard || echo /usr/sbin/fbguard)
  su -s /bin/sh firebird -c "$FBGUARD -daemon -forever" || "$FBGUARD" -daemon -forever
  esperar 10 firebird_answers || true
fi
firebird_answers || { echo "setup-env: Firebird does not answer on port 3050 of 127.0.0.1 or ::1" >&2; exit 1; }

# Make sure SYSDBA's password is ours: try ours first, then the one the
# package wrote, and change it when needed.
probe() {
  # A login attempt against a database that does not exist tells a bad
  # password apart from a good one without needing any database.
  local out
  out=$(echo "quit;" | "$ISQL" -q -user sysdba -password "$1" "localhost:/nonexistent/x.fdb" 2>&1 || true)
  ! grep -qi 'user name and password' <<<"$out"
}
if ! probe "$SYSDBA_SENHA"; then
  OLD=""
  if [ -r /etc/firebird/3.0/SYSDBA.password ]; then
    OLD=$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/firebird/3.0/SYSDBA.password | head -1)
  fi
  [ -n "$OLD" ] || { echo "setup-env: cannot find the current SYSDBA password" >&2; exit 1; }
  tmpdb=/tmp/borvan-setpw-$$.fdb
  echo "create database 'localhost:$tmpdb' user 'SYSDBA' password '$OLD'; alter user SYSDBA password '$SYSDBA_SENHA'; commit; drop database;" \
    | "$ISQL" -q >/dev/null
  probe "$SYSDBA_SENHA" || { echo "setup-env: could not set the SYSDBA password" >&2; exit 1; }
  sed -i "s/^ISC_PASSWORD=.*/ISC_PASSWORD=\"$SYSDBA_SENHA\"/" /etc/firebird/3.0/SYSDBA.password 2>/dev/null || true
fi
echo "setup-env: ready (Firebird on $(firebird_address) port 3050, SYSDBA password set)"
