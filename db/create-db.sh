#!/usr/bin/env bash
# Creates a fresh demo back-office database from schema.sql and demo-data.sql.
#
#   db/create-db.sh <database> [UTF8|WIN1251] [script ...]
#
# <database> is a file path (the embedded engine opens it directly, no server needed) or a
# server name such as "localhost:/var/lib/firebird/data/demo.fdb". The second argument is
# the database's default character set, UTF8 when omitted: UTF8 holds every text the
# statements carry; WIN1251 holds the Cyrillic demo texts too. The scripts are always
# read over a UTF8 connection, whatever the database's own character set.
# User and password come from ISC_USER / ISC_PASSWORD (default user SYSDBA; the embedded
# engine does not check the password). An existing file is never overwritten. Further scripts
# are read after the demo data, in the same way (db/create-catalogue.sh adds its catalogue so).
set -euo pipefail

usage() {
  echo "usage: $0 <database> [UTF8|WIN1251] [script ...]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
db=$1
charset=${2:-UTF8}
shift $(($# < 2 ? $# : 2))
case "$charset" in
  UTF8 | WIN1251) ;;
  *) usage ;;
esac

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
isql=${ISQL:-isql-fb}
command -v "$isql" >/dev/null || {
  echo "$0: $isql not found (Debian package firebird3.0-utils)" >&2
  exit 1
}

# A local file: refuse to replace it, and make sure its folder exists.
if [[ "$db" != *:* || "$db" == /* ]]; then
  if [ -e "$db" ]; then
    echo "$0: $db exists already" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$db")"
fi

user=${ISC_USER:-SYSDBA}
quote() { printf "'%s'" "${1//\'/\'\'}"; }
credentials="USER $(quote "$user")"
[ -n "${ISC_PASSWORD:-}" ] && credentials+=" PASSWORD $(quote "$ISC_PASSWORD")"

script=$(mktemp)
trap 'rm -f "$script"' EXIT
{
  echo "SET SQL DIALECT 3;"
  echo "CREATE DATABASE $(quote "$db") $credentials PAGE_SIZE 8192 DEFAULT CHARACTER SET $charset;"
  echo "INPUT $(quote "$here/schema.sql");"
  echo "INPUT $(quote "$here/demo-data.sql");"
  for extra in "$@"; do echo "INPUT $(quote "$(realpath "$extra")");"; done
} >"$script"

# -b stops at the first error and makes it the exit status; a half-built file is removed.
if ! "$isql" -q -b -ch UTF8 -i "$script"; then
  [[ "$db" != *:* || "$db" == /* ]] && rm -f "$db"
  echo "$0: could not create $db" >&2
  exit 1
fi
