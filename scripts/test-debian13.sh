#!/usr/bin/env bash
# Runs ./test.sh on Debian 13 (trixie) from a Debian 12 machine, as root: in a trixie tree made
# by debootstrap, on a fresh clone of this checkout's HEAD (the commit, not uncommitted changes).
#
# The tree is kept in /var/cache/brindle-alarm-clock/trixie (BRINDLE_TRIXIE_CACHE names another
# cache folder) and used again by later runs. The packages the build and the tests need are
# installed in it by ./test.sh itself, on the first run. Delete the cache folder to start from
# nothing (never while a run is under way: the tree then has the machine's /dev and /sys bound
# into it). How the tree is made, entered and left is scripts/debian-tree.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
source scripts/debian-tree.sh

release="Debian 13"
suite=trixie
need_root "${DEBIAN13_PACKAGES[@]}"
cache=${BRINDLE_TRIXIE_CACHE:-/var/cache/brindle-alarm-clock}
lock=$cache/lock

hold_tree
make_tree
mount_tree
clone_head
test_in_tree
report_run
exit "$status"
