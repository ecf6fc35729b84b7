#!/usr/bin/env bash
# Installs what is missing, builds Brindle Alarm Clock and runs every test:
#   1. build/        the program as shipped: component tests, end-to-end tests (again on
#                    sdl12-compat where that is another library than the SDL 1.2 built on, and
#                    on Wayland), the media check, the installation and its Debian package, side
#                    by side; beside them the component tests again, all in one process, in
#                    the order they are written and shuffled by three fixed seeds;
#   2. build-check/  warnings as errors with address and undefined-behaviour sanitizers: the
#                    component tests again, built and run while the tests of 1 run, all in one
#                    process (in order, and shuffled by a fourth seed).
# The benchmarks, which print figures and judge nothing, are ./bench.sh's.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
install_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
# The checked build's folder is configured beside the first build's (2, below).
cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DBRINDLE_CHECKED=ON -DBRINDLE_TESTS=ON >/dev/null &
checked_configure=$!
# Tests and benchmarks on explicitly: ./run.sh configures the same folder without them.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_TESTS=ON -DBRINDLE_BENCHMARKS=ON >/dev/null
cmake --build build -j"$jobs"

# Every ctest call fails when it finds no test: a folder configured without them is an error.
ctest_all() { ctest --no-tests=error --output-on-failure "$@"; }
# CTest runs each component test in a process of its own; here the whole binary runs as one
# process, side by side in the order the tests are written and shuffled by each seed given:
# no test may depend on what the one before it left. The seeds are fixed, so that a failure is
# run again as it came: unit-tests --gtest_shuffle --gtest_random_seed=SEED.
unit_tests_whole() {
    local folder=$1
    shift
    local seeds=(written "$@") pids=() seed i failed=0
    for seed in "${seeds[@]}"; do
        local order=()
        [ "$seed" != written ] && order=(--gtest_shuffle --gtest_random_seed="$seed")
        SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$folder/tests/unit-tests" "${order[@]}" \
            >"$folder/unit-tests-$seed.log" 2>&1 &
        pids+=($!)
    done
    for i in "${!seeds[@]}"; do
        seed=${seeds[$i]}
        local run="$folder: the component tests in one process, shuffled by seed $seed"
        [ "$seed" = written ] && run="$folder: the component tests in one process, in order"
        if wait "${pids[$i]}"; then
            echo "$run: passed"
        else
            local log=$folder/unit-tests-$seed.log
            grep -E '^\[  FAILED  \]' "$log" || tail -n 40 "$log"
            echo "$run: FAILED (the whole log: $log)"
            failed=1
        fi
    done
    return "$failed"
}
# The checked build needs only the component tests. It compiles while the tests below run, at
# their priority: at the lowest, the clocks that draw frames back to back leave it almost no CPU
# until the last legs, and it would end after them. Each test in a process of its own is
# build/'s run; here the sanitizers watch them all in one, as soon as the binary is built,
# beside the tests still running: the runs mostly wait, and at the end of the suite they would
# be all that is left to wait for.
checked() {
    if ! cmake --build build-check --target unit-tests -j"$jobs" >build-check/build.log 2>&1; then
        cat build-check/build.log
        return 1
    fi
    ASAN_OPTIONS=detect_leaks=0 unit_tests_whole build-check 4
}
wait $checked_configure
checked >build-check/checked.txt 2>&1 &
checked_run=$!
# A run that stops early stops the checked build's or its runs' processes with it.
stop_checked() { pkill -P "$checked_run" 2>/dev/null; kill "$checked_run" 2>/dev/null || true; }
trap stop_checked EXIT

# The end-to-end legs keep to the number the cores carry whatever -j says (tests/e2e_legs.cmake);
# -j leaves room beside them for a component test on each core.
# The whole binary's runs go beside them, on what the legs' waits leave.
unit_tests_whole build 1 2 3 >build/unit-tests-whole.txt 2>&1 &
whole=$!
trap 'stop_checked; kill $whole 2>/dev/null || true' EXIT
(cd build && ctest_all -j"$((4 * jobs))" -LE bench)
whole_status=0
wait $whole || whole_status=$?
cat build/unit-tests-whole.txt
[ "$whole_status" -eq 0 ]

checked_status=0
wait $checked_run || checked_status=$?
trap - EXIT
cat build-check/checked.txt
[ "$checked_status" -eq 0 ]
