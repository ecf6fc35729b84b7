#!/usr/bin/env bash
# Installs what is missing, builds Brindle Alarm Clock and opens it; arguments go to the clock
# (./run.sh --max-fps 1).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
install_packages "${RUN_PACKAGES[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_TESTS=OFF -DBRINDLE_BENCHMARKS=OFF >/dev/null
cmake --build build -j"$(nproc)"

# Without a display SDL would fall back to drawing in this terminal.
if [ -z "${DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    echo "run.sh: no display (DISPLAY is not set); the clock needs a desktop to open its window." >&2
    exit 1
fi
exec ./build/brindle-alarm-clock "$@"
