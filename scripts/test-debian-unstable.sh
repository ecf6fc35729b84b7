#!/usr/bin/env bash
# Runs ./test.sh on Debian unstable (sid) from a Debian 12 machine, as root: in a sid tree made
# by debootstrap, on a fresh clone of this checkout's HEAD (the commit, not uncommitted changes).
# Unstable is what the next Debian release will ship: SDL 1.2 there is sdl12-compat over
# sdl2-compat over SDL 3, which prefers Wayland where a compositor runs. It moves every day, so
# this is run by hand, not in CI, and what it found is reported with the date it ran.
#
# The tree is kept in /var/cache/brindle-alarm-clock/sid (BRINDLE_SID_CACHE names another cache
# folder) and used again by later runs, brought up to date with apt each time: it is made once,
# in sid.partial, and renamed to sid only after debootstrap succeeded, so a tree named sid is
# always complete. The packages the build and the tests need are installed in it by ./test.sh
# itself. Delete the tree to start from nothing (never while a run is under way: the tree then
# has the machine's /dev and /sys bound into it). The Debian 13 script's tree and lock are
# separate: both may run at once.
#
# /proc, /dev (with /dev/pts and /dev/shm) and /sys are the machine's; /tmp and /run are fresh
# and empty each run. The X servers, sound servers and buses the tests start live in folders of
# their own and take their display numbers with -displayfd, which skips numbers whose socket is
# taken, so they never meet the machine's own. Everything mounted is unmounted on every way out.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

if [ "$(id -u)" -ne 0 ]; then
    echo "test-debian-unstable.sh: run as root (debootstrap, mount and chroot need it)" >&2
    exit 1
fi
install_packages "${DEBIAN_UNSTABLE_PACKAGES[@]}"

cache=${BRINDLE_SID_CACHE:-/var/cache/brindle-alarm-clock}
tree=$cache/sid
partial=$cache/sid.partial
lock=$cache/sid.lock
source_dir=$PWD
commit=$(git rev-parse HEAD)
mkdir -p "$cache"

# One run at a time: a second would mount over the first's tree and unmount it under it.
exec 9>"$lock"
if ! flock -n 9; then
    echo "test-debian-unstable.sh: another run holds $lock; waiting for it" >&2
    flock 9
fi

# True when anything is mounted at or under $1: such a folder must never be deleted, as
# deleting it would delete the machine's own devices and kernel files through the binds.
has_mounts() {
    local dir
    dir=$(realpath -m "$1")
    findmnt -rn -o TARGET | awk -v dir="$dir" '$0 == dir || index($0, dir "/") == 1 { found = 1 } END { exit !found }'
}

# Removes a folder that has nothing mounted in it; refuses otherwise.
remove_tree() {
    if has_mounts "$1"; then
        echo "test-debian-unstable.sh: $1 still has mounts in it (findmnt -R $1); not removing it" >&2
        return 1
    fi
    rm -rf --one-file-system "$1"
}

# Stops what a run left behind in the tree (its processes, found by their root folder), then
# unmounts everything under it, deepest first.
release_tree() {
    local pid root tries
    for tries in 1 2 3 4 5 6 7 8 9 10; do
        local left=()
        for root in /proc/[0-9]*/root; do
            pid=${root#/proc/}
            pid=${pid%/root}
            [ "$(readlink "$root" 2>/dev/null)" = "$tree" ] && left+=("$pid")
        done
        [ ${#left[@]} -eq 0 ] && break
        if [ "$tries" -eq 1 ]; then
            echo "test-debian-unstable.sh: stopping what the run left in the tree: ${left[*]}" >&2
        fi
        kill "$([ "$tries" -le 5 ] && echo -TERM || echo -KILL)" "${left[@]}" 2>/dev/null || true
        sleep 1
    done
    local target
    for target in run tmp sys dev proc; do
        if mountpoint -q "$tree/$target"; then
            umount -R "$tree/$target" 2>/dev/null || umount -R -l "$tree/$target"
        fi
    done
    if has_mounts "$tree"; then
        echo "test-debian-unstable.sh: still mounted under $tree:" >&2
        findmnt -R "$tree" >&2 || true
        return 1
    fi
}

if [ ! -d "$tree" ]; then
    # A partial tree is what an interrupted debootstrap left: start it again from nothing.
    [ -e "$partial" ] && remove_tree "$partial"
    mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
    echo "Making a Debian unstable tree in $tree from $mirror"
    started=$SECONDS
    debootstrap --variant=minbase --include=ca-certificates,git,sudo sid "$partial" "$mirror"
    # The archive's unstable Release file may be past its Valid-Until date here.
    echo 'Acquire::Check-Valid-Until "false";' >"$partial/etc/apt/apt.conf.d/99valid-until"
    # Package installs must not start services in the tree (a system bus, say): they would
    # outlive the run and hold its mounts.
    printf '#!/bin/sh\nexit 101\n' >"$partial/usr/sbin/policy-rc.d"
    chmod 755 "$partial/usr/sbin/policy-rc.d"
    has_mounts "$partial" && { echo "test-debian-unstable.sh: debootstrap left mounts in $partial" >&2; exit 1; }
    mv "$partial" "$tree"
    echo "Debian unstable tree made in $((SECONDS - started)) s"
fi

trap 'release_tree' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
release_tree  # anything an earlier run that was killed outright left mounted
mount -t proc proc "$tree/proc"
mount --rbind /dev "$tree/dev"
mount --make-rslave "$tree/dev"
mount --rbind /sys "$tree/sys"
mount --make-rslave "$tree/sys"
mount -t tmpfs -o mode=1777 tmpfs "$tree/tmp"
mount -t tmpfs -o mode=755 tmpfs "$tree/run"
cp /etc/resolv.conf "$tree/etc/resolv.conf"

# A fresh clone of this checkout's HEAD, built from scratch as CI builds it.
clone=$tree/root/brindle-alarm-clock
[ -e "$clone" ] && remove_tree "$clone"
git clone --quiet --no-checkout "$source_dir" "$clone"
git -C "$clone" -c advice.detachedHead=false checkout --quiet --detach "$commit"
echo "Testing $(git -C "$clone" log -1 --format='%h %s') on $(cat "$tree/etc/debian_version")"

in_tree() {
    chroot "$tree" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" 9>&-
}
# Unstable as of today, and what it brings of SDL, the compositor and CMake, for the report.
in_tree apt-get update -qq
in_tree /usr/bin/env DEBIAN_FRONTEND=noninteractive apt-get dist-upgrade -y -qq >/dev/null

started=$SECONDS
status=0
in_tree /bin/bash -c 'cd /root/brindle-alarm-clock && ./test.sh' || status=$?
# SDL 1.2 there is sdl12-compat under the classic package's name, libsdl1.2debian.
in_tree dpkg-query -W -f='${Package} ${Version}\n' libsdl1.2debian libsdl2-2.0-0 \
    libsdl3-0 weston cmake 2>/dev/null || true
echo "./test.sh on Debian unstable: exit status $status after $((SECONDS - started)) s" \
    "($SECONDS s with the tree's set-up)"
exit "$status"
