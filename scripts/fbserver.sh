#!/usr/bin/env bash
# A private Firebird 3 server on loopback for the client/server tests and the benchmarks that
# measure the program against a server, run as a background process of its own.
#
#   scripts/fbserver.sh start   installs firebird3.0-server when missing, makes a fresh
#                               instance, starts it and waits until it answers
#   scripts/fbserver.sh stop    stops the instance started here and removes its folder
#   scripts/fbserver.sh halt    stops the server and keeps its folder: databases, port and
#                               password stay for resume
#   scripts/fbserver.sh resume  starts the halted instance again on the same port, as a
#                               server restart does (the tests of a lost connection use both)
#   scripts/fbserver.sh env     prints the settings the tests read (for eval)
#
# The instance is this checkout's alone: its folder (build/fbserver, or
# $SERVANTO_FBSERVER_STATE) holds its root folder with its own firebird.conf and
# databases.conf, its own security database with a SYSDBA password made at start, its own
# lock folder, and the folder for the tests' database files. It listens on localhost on a
# free port it picks. A Firebird server already running, the packaged service and the
# machine's security database are never touched, so several checkouts each run their own.
# SERVANTO_FBSERVER_MODE picks the server mode (Super by default, SuperClassic, Classic).
#
# The server runs as the user "firebird": a database file the server opens must be its own,
# and the folder must be reachable by that user.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

STATE=${SERVANTO_FBSERVER_STATE:-$ROOT/build/fbserver}
MODE=${SERVANTO_FBSERVER_MODE:-Super}
SERVER=/usr/sbin/firebird
USER_NAME=firebird
PIDFILE=$STATE/firebird.pid
FBROOT=$STATE/root
SECURITY_DB=$STATE/security3.fdb
LOCK=$STATE/lock
DATA=$STATE/data

running() {
  [ -f "$PIDFILE" ] && as_root start-stop-daemon --status --pidfile "$PIDFILE" --exec "$SERVER"
}

# The server on `port` answers and takes this instance's password: attaching a file that does
# not exist gets past the login and fails on the file. Another server on that port does not
# know the password.
answers() {
  local out
  out=$(echo 'select 1 from rdb$database;' | isql-fb -q -user SYSDBA \
    -password "$(cat "$STATE/password")" "localhost/$1:$DATA/none.fdb" 2>&1 || true)
  [[ "$out" == *'I/O error'* ]]
}

install_server() {
  dpkg-query -W -f='${Status}' firebird3.0-server 2>/dev/null | grep -q 'install ok installed' &&
    return 0
  # The package's postinst starts the packaged service through invoke-rc.d; forbid that for
  # the time of the installation: the tests run their own instance.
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

# The engine's files of the package, whose root the packaged service uses.
system_root() {
  local d
  for d in /usr/lib/*/firebird/3.0; do
    [ -f "$d/firebird.msg" ] && { echo "$d"; return 0; }
  done
  echo "$0: no Firebird 3 root folder under /usr/lib" >&2
  return 1
}

# Only what start made: a folder given through SERVANTO_FBSERVER_STATE may hold other files.
remove_instance() {
  as_root rm -rf "$FBROOT" "$LOCK" "$DATA" "$SECURITY_DB" "$PIDFILE" "$STATE/password" \
    "$STATE/port" "$STATE/firebird.log"
  as_root rmdir "$STATE" 2>/dev/null || true
}

# The instance's root: the package's files, with configuration files of its own.
make_root() {
  local system f
  system=$(system_root)
  mkdir -p "$FBROOT" "$LOCK" "$DATA"
  for f in "$system"/*; do
    case ${f##*/} in firebird.conf | databases.conf | intl) ;; *) ln -s "$f" "$FBROOT/" ;; esac
  done
  # The character sets' module is found by the root's path and then known by its real path:
  # through a link the two differ and the engine knows no character set of the module.
  mkdir "$FBROOT/intl"
  for f in "$system"/intl/*; do
    case $f in *.so) cp "$f" "$FBROOT/intl/" ;; *) ln -s "$f" "$FBROOT/intl/" ;; esac
  done
  # Not the package's firebird.conf: the machine's own settings (its port, its security
  # database) stay out of the instance.
  cat >"$FBROOT/databases.conf" <<EOF_DB
security.db = $SECURITY_DB
{
	RemoteAccess = false
}
EOF_DB
}

write_conf() {
  cat >"$FBROOT/firebird.conf" <<EOF_CONF
ServerMode = $MODE
RemoteServicePort = $1
RemoteBindAddress = localhost
SecurityDatabase = $SECURITY_DB
UdfAccess = None
EOF_CONF
}

# A fresh security database from the package's script, with SYSDBA's password, made through
# the embedded engine while no server has it open.
make_security_db() {
  local password
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  echo "$password" >"$STATE/password"
  chmod 600 "$STATE/password"
  write_conf 0
  (
    export FIREBIRD=$FBROOT FIREBIRD_LOCK=$LOCK
    echo "create database '$SECURITY_DB';" | isql-fb -q
    isql-fb -q -user SYSDBA -i /usr/share/firebird/3.0/security.sql "$SECURITY_DB"
    echo "create user SYSDBA password '$password'; commit;" | isql-fb -q -user SYSDBA "$SECURITY_DB"
  ) >/dev/null
}

# The server process of this instance, in the background as the firebird user.
launch_server() {
  as_root env FIREBIRD="$FBROOT" FIREBIRD_LOCK="$LOCK" start-stop-daemon --start --quiet \
    --background --make-pidfile --pidfile "$PIDFILE" --chuid "$USER_NAME:$USER_NAME" \
    --exec "$SERVER"
}

# Waits up to 10 s for the launched server to answer on `port`; false at once if it exits.
comes_up() {
  for _ in $(seq 1 100); do
    answers "$1" && return 0
    running || return 1
    sleep 0.1
  done
  return 1
}

start() {
  install_server
  if running; then
    echo "Firebird test server already running on localhost:$(cat "$STATE/port")" \
      "(pid $(cat "$PIDFILE"))"
    return 0
  fi
  remove_instance
  mkdir -p "$STATE"
  if ! as_root runuser -u "$USER_NAME" -- test -x "$STATE"; then
    echo "$0: the user $USER_NAME cannot reach $STATE; set SERVANTO_FBSERVER_STATE" \
      "to a folder it can" >&2
    exit 1
  fi
  make_root
  make_security_db
  as_root chown -R "$USER_NAME:$USER_NAME" "$FBROOT" "$LOCK" "$DATA" "$SECURITY_DB"
  as_root chmod 0770 "$DATA" "$LOCK"
  # A port nothing listens on; another instance may take it between the look and the
  # start, which the start below sees (the server exits or does not know the password).
  local port attempt
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 12000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    write_conf "$port"
    echo "$port" >"$STATE/port"
    launch_server
    if comes_up "$port"; then
      echo "Firebird test server started on localhost:$port (pid $(cat "$PIDFILE"), $MODE)"
      return 0
    fi
    stop_server
  done
  echo "$0: the Firebird server did not start" >&2
  remove_instance
  exit 1
}

stop_server() {
  if running; then
    as_root start-stop-daemon --stop --quiet --oknodo --retry 10 --pidfile "$PIDFILE" \
      --exec "$SERVER"
  fi
  as_root rm -f "$PIDFILE"
}

# The server process alone; the instance stays as it is for resume.
halt() {
  [ -f "$STATE/port" ] || { echo "$0: no Firebird test server for $STATE" >&2; exit 1; }
  stop_server
  echo "Firebird test server halted"
}

resume() {
  [ -f "$STATE/port" ] || { echo "$0: no Firebird test server for $STATE" >&2; exit 1; }
  local port
  port=$(cat "$STATE/port")
  running || launch_server
  if comes_up "$port"; then
    echo "Firebird test server resumed on localhost:$port (pid $(cat "$PIDFILE"))"
    return 0
  fi
  echo "$0: the Firebird server did not resume" >&2
  exit 1
}

stop() {
  local was=""
  running && was=1
  stop_server
  remove_instance
  [ -n "$was" ] && echo "Firebird test server stopped"
  return 0
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  halt) halt ;;
  resume) resume ;;
  env)
    if ! running; then
      echo "$0: no Firebird test server runs for $STATE" >&2
      exit 1
    fi
    echo "export SERVANTO_FBSERVER=localhost/$(cat "$STATE/port")"
    echo "export SERVANTO_FBSERVER_PASSWORD=$(cat "$STATE/password")"
    echo "export SERVANTO_FBSERVER_DATA=$DATA"
    echo "export SERVANTO_FBSERVER_PID=$(cat "$PIDFILE")"
    ;;
  *)
    echo "usage: $0 start|stop|halt|resume|env" >&2
    exit 2
    ;;
esac
