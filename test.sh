#!/usr/bin/env bash
# Installs what is missing, builds Brindle Alarm Clock and runs every test:
#   1. build/        the program as shipped: component tests, end-to-end tests (again on
#                    sdl12-compat where that is another library than the SDL 1.2 built on, and
#                    on Wayland), the media check, the installation and its Debian package, side
#                    by side;
#   2. build-check/  warnings as errors with address and undefined-behaviour sanitizers: the
#                    component tests again, built while the tests of 1 run.
# The benchmarks, which print figures and judge nothing, are ./bench.sh's.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
install_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
# Tests and benchmarks on explicitly: ./run.sh configures the same folder without them.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_TESTS=ON -DBRINDLE_BENCHMARKS=ON >/dev/null
cmake --build build -j"$jobs"

# The checked build needs only the component tests. It compiles at the lowest priority while the
# tests below run, on what CPU their waits leave, so that it slows none of them.
cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DBRINDLE_CHECKED=ON -DBRINDLE_TESTS=ON >/dev/null
nice -n 19 cmake --build build-check --target unit-tests -j"$jobs" >build-check/build.log 2>&1 &
checked_build=$!
trap 'kill $checked_build 2>/dev/null || true' EXIT

# Every ctest call fails when it finds no test: a folder configured without them is an error.
ctest_all() { ctest --no-tests=error --output-on-failure "$@"; }
# The end-to-end legs keep to the number the cores carry whatever -j says (tests/e2e_legs.cmake);
# -j leaves room beside them for a component test on each core.
(cd build && ctest_all -j"$((4 * jobs))" -LE bench)

if ! wait $checked_build; then
    cat build-check/build.log
    exit 1
fi
trap - EXIT
(cd build-check && ASAN_OPTIONS=detect_leaks=0 ctest_all -L unit -j"$jobs")
