#!/usr/bin/env bash
# Installs what is missing, builds Brindle Alarm Clock and runs every test:
#   1. build/        the program as shipped: component, end-to-end, media and frame-time tests;
#   2. build-check/  warnings as errors with address and undefined-behaviour sanitizers:
#                    the component tests again.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
install_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
# The frame benchmark last and on its own, with its table of ratios shown.
(cd build && ctest --output-on-failure -E frame-benchmark && ctest --output-on-failure -V -R frame-benchmark)

cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DBRINDLE_CHECKED=ON >/dev/null
cmake --build build-check -j"$jobs"
(cd build-check && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -L unit -j"$jobs")
