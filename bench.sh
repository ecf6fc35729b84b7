#!/usr/bin/env bash
# Installs what is missing, builds Brindle Alarm Clock as ./test.sh does and runs the
# benchmarks, with their tables shown: frame times; CPU, memory, latency and step lateness;
# the start-up with a long sound file; the time to quit during a ring. They print figures; the
# frame benchmark alone also fails, on a frame that allocates or that takes far longer than a
# bare frame three measurements running.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
install_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_TESTS=ON -DBRINDLE_BENCHMARKS=ON >/dev/null
cmake --build build -j"$(nproc)"
# One at a time: each measures the machine it has.
cd build && ctest --no-tests=error --output-on-failure -V -L bench
