#!/usr/bin/env bash
# Browser tests: Playwright (playwright-core from npm) driving Debian's chromium against the
# page of every control kind. Usage: e2e.sh <build-dir> <counts-file>; writes "PASSED FAILED".
set -uo pipefail
build=$(cd "$1" && pwd)
counts=$2
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/lib.sh"

echo "0 1" > "$counts"  # until the run says otherwise
missing=()
[ -x /usr/bin/chromium ] || missing+=(chromium)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" || exit 1
fi

e2e="$ROOT/tests/e2e"
if [ ! -d "$e2e/node_modules/playwright-core" ]; then
  (cd "$e2e" && npm install --no-audit --no-fund --loglevel=error) || exit 1
fi

page="$build/tests/web/web_testpage"
[ -x "$page" ] || { echo "missing $page"; exit 1; }

log="$build/e2e.log"
WEB_TESTPAGE="$page" CHROMIUM=/usr/bin/chromium \
  node --test --test-reporter=tap "$e2e"/*.test.mjs > "$log" 2>&1
rc=$?
grep -E '^(not )?ok |^# (pass|fail)' "$log"
# What each failing test said, so that a failure far away can be read from this output.
awk '/^not ok / { show = 1; n = 0; print "--- " $0; next }
     /^(ok|not ok) |^# / { show = 0 }
     show && n++ < 60' "$log"
pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$log" | tail -1)
fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$log" | tail -1)
if [ -z "$pass" ] || [ -z "$fail" ]; then
  cat "$log"
  echo "0 1" > "$counts"
  exit 1
fi
echo "$pass $fail" > "$counts"
[ "$rc" -eq 0 ] && [ "$fail" -eq 0 ]
