#!/usr/bin/env bash
# A Firebird 3 server on loopback for the client/server tests, run as a background
# process of its own (no systemd, no init script).
#
#   scripts/fbserver.sh start   installs firebird3.0-server when missing, sets the SYSDBA
#                               password, starts the server and waits until it answers
#   scripts/fbserver.sh stop    stops the server started here
#   scripts/fbserver.sh env     prints the settings the tests read (for eval)
#
# The server listens on localhost:3050 (RemoteBindAddress = localhost in the packaged
# firebird.conf). SYSDBA's password is the fixed test password below. Database files of
# the tests live in $STATE/data, a folder owned by the server's user "firebird": a file
# the server opens must be its own. The server keeps its lock files in $STATE/lock, apart
# from /tmp/firebird, which the embedded engine of the other tests (run as another user)
# creates.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

STATE=/var/lib/servanto-fbserver
PIDFILE=$STATE/firebird.pid
PASSWORD=servanto-test
PORT=3050
SERVER=/usr/sbin/firebird
SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb

running() {
  [ -f "$PIDFILE" ] && kill -0 "$(cat "$PIDFILE")" 2>/dev/null
}

# The server answers and SYSDBA's password is the one set here: attaching a file that does
# not exist gets past the login and fails on the file.
answers() {
  local out
  out=$(echo 'select 1 from rdb$database;' |
    isql-fb -q -user SYSDBA -password "$PASSWORD" "localhost/$PORT:$STATE/data/none.fdb" 2>&1 || true)
  [[ "$out" == *'I/O error'* ]]
}

install_server() {
  dpkg-query -W -f='${Status}' firebird3.0-server 2>/dev/null | grep -q 'install ok installed' &&
    return 0
  # The package's postinst starts the server through invoke-rc.d; forbid that for the
  # time of the installation (the server is started below as a process of our own).
  local policy=/usr/sbin/policy-rc.d created=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | as_root tee "$policy" >/dev/null
    as_root chmod 755 "$policy"
    created=1
  fi
  install_packages "$ROOT/scripts/packages-test.txt" || { [ -n "$created" ] && as_root rm -f "$policy"; exit 1; }
  [ -n "$created" ] && as_root rm -f "$policy"
  return 0
}

start() {
  install_server
  if running; then
    echo "Firebird test server already running (pid $(cat "$PIDFILE"))"
    return 0
  fi
  # A server that the package's init script started holds the port: stop it.
  if pidof "$SERVER" >/dev/null && [ -x /etc/init.d/firebird3.0 ]; then
    as_root /etc/init.d/firebird3.0 stop >/dev/null 2>&1 || true
  fi
  if pidof "$SERVER" >/dev/null; then
    echo "$0: another Firebird server is running (pid $(pidof "$SERVER")); stop it first" >&2
    exit 1
  fi
  as_root mkdir -p "$STATE/data" "$STATE/lock"
  as_root chown firebird:firebird "$STATE" "$STATE/data" "$STATE/lock"
  as_root chmod 0770 "$STATE" "$STATE/data" "$STATE/lock"
  # The server is stopped: the security database is opened directly to set the password.
  echo "create or alter user SYSDBA password '$PASSWORD';" |
    as_root env FIREBIRD_LOCK="$STATE/lock" isql-fb -q -user SYSDBA "$SECURITY_DB"
  as_root chown -R firebird:firebird "$STATE/lock" "$SECURITY_DB"
  as_root env FIREBIRD_LOCK="$STATE/lock" start-stop-daemon --start --quiet --background \
    --make-pidfile --pidfile "$PIDFILE" --chuid firebird:firebird --exec "$SERVER"
  for _ in $(seq 1 100); do
    if answers; then
      echo "Firebird test server started on localhost:$PORT (pid $(cat "$PIDFILE"))"
      return 0
    fi
    running || break
    sleep 0.1
  done
  echo "$0: the Firebird server did not start" >&2
  stop || true
  exit 1
}

stop() {
  if running; then
    as_root start-stop-daemon --stop --quiet --oknodo --retry 10 --pidfile "$PIDFILE"
    echo "Firebird test server stopped"
  fi
  as_root rm -f "$PIDFILE"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  env)
    echo "export SERVANTO_FBSERVER=localhost/$PORT"
    echo "export SERVANTO_FBSERVER_PASSWORD=$PASSWORD"
    echo "export SERVANTO_FBSERVER_DATA=$STATE/data"
    ;;
  *)
    echo "usage: $0 start|stop|env" >&2
    exit 2
    ;;
esac
