#!/usr/bin/env bash
# Runs ./test.sh on Debian unstable (sid) from a Debian 12 machine, as root: in a sid tree made
# by debootstrap, on a fresh clone of this checkout's HEAD (the commit, not uncommitted changes).
# Unstable is what the next Debian release will ship: SDL 1.2 there is sdl12-compat over
# sdl2-compat over SDL 3, which prefers Wayland where a compositor runs. It moves every day, so
# this is run by hand, not in CI, and what it found is reported with the date it ran.
#
# The tree is kept in /var/cache/brindle-alarm-clock/sid (BRINDLE_SID_CACHE names another cache
# folder) and used again by later runs, brought up to date with apt each time. The packages the
# build and the tests need are installed in it by ./test.sh itself. Delete the tree to start
# from nothing (never while a run is under way: the tree then has the machine's /dev and /sys
# bound into it). The Debian 13 script's tree and lock are separate: both may run at once. How
# the tree is made, entered and left is scripts/debian-tree.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
source scripts/debian-tree.sh

release="Debian unstable"
suite=sid
need_root "${DEBIAN_UNSTABLE_PACKAGES[@]}"
cache=${BRINDLE_SID_CACHE:-/var/cache/brindle-alarm-clock}
lock=$cache/sid.lock

# The archive's unstable Release file may be past its Valid-Until date here.
prepare_new_tree() {
    echo 'Acquire::Check-Valid-Until "false";' >"$1/etc/apt/apt.conf.d/99valid-until"
}

hold_tree
make_tree
mount_tree
clone_head
# Unstable as of today, and what it brings of SDL, the compositor and CMake, for the report.
in_tree apt-get update -qq
in_tree /usr/bin/env DEBIAN_FRONTEND=noninteractive apt-get dist-upgrade -y -qq >/dev/null
test_in_tree
# SDL 1.2 there is sdl12-compat under the classic package's name, libsdl1.2debian.
in_tree dpkg-query -W -f='${Package} ${Version}\n' libsdl1.2debian libsdl2-2.0-0 \
    libsdl3-0 weston cmake 2>/dev/null || true
report_run
exit "$status"
