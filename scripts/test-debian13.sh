#!/usr/bin/env bash
# Runs ./test.sh on Debian 13 (trixie) from a Debian 12 machine, as root: in a trixie tree made
# by debootstrap, on a fresh clone of this checkout's HEAD (the commit, not uncommitted changes).
#
# The tree is kept in /var/cache/brindle-alarm-clock/trixie (BRINDLE_TRIXIE_CACHE names another
# cache folder) and used again by later runs: it is made once, in trixie.partial, and renamed to
# trixie only after debootstrap succeeded, so a tree named trixie is always complete. The
# packages the build and the tests need are installed in it by ./test.sh itself, on the first
# run. Delete the cache folder to start from nothing (never while a run is under way: the tree
# then has the machine's /dev and /sys bound into it).
#
# /proc, /dev (with /dev/pts and /dev/shm) and /sys are the machine's; /tmp and /run are fresh
# and empty each run. The X servers, sound servers and buses the tests start live in folders of
# their own and take their display numbers with -displayfd, which skips numbers whose socket is
# taken, so they never meet the machine's own. Everything mounted is unmounted on every way out.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

if [ "$(id -u)" -ne 0 ]; then
    echo "test-debian13.sh: run as root (debootstrap, mount and chroot need it)" >&2
    exit 1
fi
install_packages "${DEBIAN13_PACKAGES[@]}"

cache=${BRINDLE_TRIXIE_CACHE:-/var/cache/brindle-alarm-clock}
tree=$cache/trixie
partial=$cache/trixie.partial
source_dir=$PWD
commit=$(git rev-parse HEAD)
mkdir -p "$cache"

# One run at a time: a second would mount over the first's tree and unmount it under it.
exec 9>"$cache/lock"
if ! flock -n 9; then
    echo "test-debian13.sh: another run holds $cache/lock; waiting for it" >&2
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
        echo "test-debian13.sh: $1 still has mounts in it (findmnt -R $1); not removing it" >&2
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
            echo "test-debian13.sh: stopping what the run left in the tree: ${left[*]}" >&2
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
        echo "test-debian13.sh: still mounted under $tree:" >&2
        findmnt -R "$tree" >&2 || true
        return 1
    fi
}

if [ ! -d "$tree" ]; then
    # A partial tree is what an interrupted debootstrap left: start it again from nothing.
    [ -e "$partial" ] && remove_tree "$partial"
    mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
    echo "Making a Debian 13 tree in $tree from $mirror"
    started=$SECONDS
    debootstrap --variant=minbase --include=ca-certificates,git,sudo trixie "$partial" "$mirror"
    # Package installs must not start services in the tree (a system bus, say): they would
    # outlive the run and hold its mounts.
    printf '#!/bin/sh\nexit 101\n' >"$partial/usr/sbin/policy-rc.d"
    chmod 755 "$partial/usr/sbin/policy-rc.d"
    has_mounts "$partial" && { echo "test-debian13.sh: debootstrap left mounts in $partial" >&2; exit 1; }
    mv "$partial" "$tree"
    echo "Debian 13 tree made in $((SECONDS - started)) s"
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

started=$SECONDS
status=0
chroot "$tree" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c 'cd /root/brindle-alarm-clock && ./test.sh' 9>&- || status=$?
echo "./test.sh on Debian 13: exit status $status after $((SECONDS - started)) s" \
    "($SECONDS s with the tree's set-up)"
exit "$status"
