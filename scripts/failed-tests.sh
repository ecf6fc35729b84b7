#!/usr/bin/env bash
# Prints what the tests that failed in the last ctest run of each build folder given wrote:
# their names, then the last lines of each one's output. CI shows only the end of a long run,
# and a test that failed early is long scrolled away by then; .ci/run calls this last.
#   scripts/failed-tests.sh BUILD_DIR [BUILD_DIR ...]
set -uo pipefail
lines=${FAILED_TEST_LINES:-60}
for dir in "$@"; do
    failed=$dir/Testing/Temporary/LastTestsFailed.log
    log=$dir/Testing/Temporary/LastTest.log
    [ -s "$failed" ] && [ -f "$log" ] || continue
    echo "Failed in $dir:"
    sed 's/^[0-9]*:/  /' "$failed"
    while IFS=: read -r _ name; do
        echo
        echo "---- $name: the last $lines lines of its output ----"
        # A test's block in the log: "N/M Testing: name", then its output between "Output:"
        # and "<end of output>".
        awk -v name="$name" '
            $0 ~ /^[0-9]+\/[0-9]+ Testing: / { sub(/^[0-9]+\/[0-9]+ Testing: /, ""); mine = ($0 == name); next }
            mine && /^Output:$/ { inside = 1; getline; next }
            mine && /^<end of output>$/ { inside = 0 }
            mine && inside { print }
        ' "$log" | tail -n "$lines"
    done <"$failed"
done
