#!/usr/bin/env bash
# Runs the end-to-end legs of build/ (made by ./test.sh) once more as on a 2-core machine one of
# whose cores something else keeps busy: the tests and a plain busy loop are held to two of this
# machine's cores, the loop to the first of them. Every verdict must hold there as on an idle
# machine; a test that judged by wall time passing would not.
set -euo pipefail
cd "$(dirname "$0")/.."

read -r first second < <(/usr/bin/python3 -c '
import os
cores = sorted(os.sched_getaffinity(0))
print(cores[0], cores[1 % len(cores)])')
taskset -c "$first" sh -c 'while :; do :; done' &
busy=$!
trap 'kill $busy 2>/dev/null || true' EXIT
echo "End-to-end legs on cores $first and $second, core $first kept busy by a loop"
taskset -c "$first,$second" ctest --test-dir build --no-tests=error --output-on-failure \
    -L e2e -j6
