# Sourced by scripts/test: turns the ctest log and the GoogleTest XML reports into case counts.
# A test binary that failed without a report (a crash, a leak found at exit) counts as one failure.
summarize_ctest() {
  local log=$1 results=$2 passed=0 failed=0 name status xml t f
  while read -r name status; do
    xml="$results/$name.xml"
    t=0; f=0
    if [ -f "$xml" ]; then
      t=$(grep -m1 -o '<testsuites [^>]*' "$xml" | grep -o ' tests="[0-9]*"' | grep -o '[0-9]*')
      f=$(grep -m1 -o '<testsuites [^>]*' "$xml" | grep -o ' failures="[0-9]*"' | grep -o '[0-9]*')
      t=${t:-0}; f=${f:-0}
    fi
    if [ "$status" = Passed ]; then
      passed=$((passed + t - f)); failed=$((failed + f))
    else
      [ "$f" -eq 0 ] && f=1
      passed=$((passed + (t > f ? t - f : 0))); failed=$((failed + f))
    fi
  done < <(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) \.*[ *]*\(Passed\|Failed\|\*\*\*Failed\|Timeout\|\*\*\*Timeout\|Exception\|\*\*\*Exception\|Not Run\).*/\1 \2/p' "$log" | sed 's/\*\*\*//')
  CASES_PASSED=$passed
  CASES_FAILED=$failed
}

# The tests of a ctest log whose output shows LeakSanitizer's tracer crashing.
tracer_crashes() {
  awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { name = ($0 ~ /Failed|Timeout|Exception/) ? $4 : ""; next }
       /^ *Start +[0-9]+: / { name = ""; next }
       name != "" && /Tracer caught signal/ { print name; name = "" }' "$1" | sort -u
}

# Succeeds when a test of the ctest log still ends failed.
still_failed() {
  grep -qE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*(Failed|Timeout|Exception|Not Run)' "$1"
}
