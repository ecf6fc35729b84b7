#!/usr/bin/env bash
# Installs what is missing, builds Brindle Alarm Clock and runs every test:
#   1. build/        the program as shipped: component tests, end-to-end tests (again on
#                    sdl12-compat), the media check, the installation and its Debian package,
#                    and the benchmarks (frame times; CPU, latency and step lateness);
#   2. build-check/  warnings as errors with address and undefined-behaviour sanitizers:
#                    the component tests again.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
install_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
# Tests and benchmarks on explicitly: ./run.sh configures the same folder without them.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_TESTS=ON -DBRINDLE_BENCHMARKS=ON >/dev/null
cmake --build build -j"$jobs"
# Every ctest call fails when it finds no test: a folder configured without them is an error.
ctest_all() { ctest --no-tests=error --output-on-failure "$@"; }
# The benchmarks last and on their own, with their tables shown: frame times, and the CPU,
# key latency and step lateness of the busy and the paced loop.
benchmarks="frame-benchmark|power-benchmark"
(cd build && ctest_all -E "$benchmarks" && ctest_all -V -R "$benchmarks")

cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DBRINDLE_CHECKED=ON -DBRINDLE_TESTS=ON >/dev/null
cmake --build build-check -j"$jobs"
(cd build-check && ASAN_OPTIONS=detect_leaks=0 ctest_all -L unit -j"$jobs")
