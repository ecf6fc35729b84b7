# Sourced by scripts/test-debian13.sh and scripts/test-debian-unstable.sh: a Debian tree made
# by debootstrap and kept in a cache folder, entered as root with chroot to run ./test.sh on a
# fresh clone of this checkout's HEAD (the commit, not uncommitted changes).
#
# The calling script sets, before it calls these:
#   release  the tree's Debian, as the messages name it ("Debian 13")
#   suite    debootstrap's name of it (trixie); the tree is $cache/$suite
#   cache    the cache folder, made here
#   lock     the file that holds one run of this tree at a time
# and may define prepare_new_tree, called with the folder of a tree debootstrap just made,
# before the tree is named complete. Messages on standard error begin with the script's name.
#
# The tree is made once, in $suite.partial, and renamed to $suite only after debootstrap
# succeeded, so a tree named $suite is always complete. /proc, /dev (with /dev/pts and
# /dev/shm) and /sys are the machine's; /tmp and /run are fresh and empty each run. The X
# servers, sound servers and buses the tests start live in folders of their own and take their
# display numbers with -displayfd, which skips numbers whose socket is taken, so they never meet
# the machine's own. Everything mounted is unmounted on every way out.

script=$(basename "$0")

# debootstrap, mount and chroot need root; then what they need is installed.
need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "$script: run as root (debootstrap, mount and chroot need it)" >&2
        exit 1
    fi
    install_packages "$@"
}

# One run at a time: a second would mount over the first's tree and unmount it under it. The
# commit is read before any wait, so that the run tests what was checked out when it started.
hold_tree() {
    tree=$cache/$suite
    partial=$cache/$suite.partial
    source_dir=$PWD
    commit=$(git rev-parse HEAD)
    mkdir -p "$cache"
    exec 9>"$lock"
    if ! flock -n 9; then
        echo "$script: another run holds $lock; waiting for it" >&2
        flock 9
    fi
}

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
        echo "$script: $1 still has mounts in it (findmnt -R $1); not removing it" >&2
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
            echo "$script: stopping what the run left in the tree: ${left[*]}" >&2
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
        echo "$script: still mounted under $tree:" >&2
        findmnt -R "$tree" >&2 || true
        return 1
    fi
}

# The tree, made now unless a complete one is kept.
make_tree() {
    [ -d "$tree" ] && return 0
    # A partial tree is what an interrupted debootstrap left: start it again from nothing.
    [ -e "$partial" ] && remove_tree "$partial"
    local mirror started
    mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
    echo "Making a $release tree in $tree from $mirror"
    started=$SECONDS
    debootstrap --variant=minbase --include=ca-certificates,git,sudo "$suite" "$partial" "$mirror"
    if declare -F prepare_new_tree >/dev/null; then
        prepare_new_tree "$partial"
    fi
    # Package installs must not start services in the tree (a system bus, say): they would
    # outlive the run and hold its mounts.
    printf '#!/bin/sh\nexit 101\n' >"$partial/usr/sbin/policy-rc.d"
    chmod 755 "$partial/usr/sbin/policy-rc.d"
    has_mounts "$partial" && { echo "$script: debootstrap left mounts in $partial" >&2; exit 1; }
    mv "$partial" "$tree"
    echo "$release tree made in $((SECONDS - started)) s"
}

# The machine's kernel files and devices bound in, fresh /tmp and /run, released on every way out.
mount_tree() {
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
}

# A fresh clone of this checkout's HEAD, built from scratch as CI builds it.
clone_head() {
    local clone=$tree/root/brindle-alarm-clock
    [ -e "$clone" ] && remove_tree "$clone"
    git clone --quiet --no-checkout "$source_dir" "$clone"
    git -C "$clone" -c advice.detachedHead=false checkout --quiet --detach "$commit"
    echo "Testing $(git -C "$clone" log -1 --format='%h %s') on $(cat "$tree/etc/debian_version")"
}

# A command in the tree, as root with a clean environment; the lock stays outside.
in_tree() {
    chroot "$tree" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" 9>&-
}

# ./test.sh in the clone: its exit status in $status, the seconds it took from $started.
test_in_tree() {
    started=$SECONDS
    status=0
    in_tree /bin/bash -c 'cd /root/brindle-alarm-clock && ./test.sh' || status=$?
}

report_run() {
    echo "./test.sh on $release: exit status $status after $((SECONDS - started)) s" \
        "($SECONDS s with the tree's set-up)"
}
