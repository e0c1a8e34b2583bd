#!/bin/sh
# check_fresh.sh: `make run` and `make test` in a fresh minimal Debian root that holds only make and a clone in /root.
#
# As root, with network access to the Debian mirror. debootstrap
# --variant=minbase makes the root, make its only addition; the committed
# HEAD of this repository is cloned into /root/ostrel (root's home keeps
# Debian's mode 700, so a test that runs a program as nobody meets it).
# Inside the root, itself a mount as / is on a machine, with /proc, /sys,
# /dev, /dev/pts and a tmpfs /tmp mounted, as a new user types them:
#   printf 'c\033' | make run    installs what the build needs, builds Ostrel
#                                 and runs it: C scanned, then ESC, exit 0
#   make test                    installs the rest, builds, passes every test
# Each step's time is printed, its output kept in the step's log. The script
# runs in a mount namespace of its own, and a trap unmounts everything and
# removes the root on every way out; the namespace ends with the script, so
# not even a kill leaves a mount behind.
#
# Settings, from the environment:
#   FRESH_SUITE   the Debian release (bookworm)
#   FRESH_MIRROR  the mirror (http://deb.debian.org/debian)
#   FRESH_DIR     where the root and the logs are made (/var/tmp)
#   JOBS          compile jobs inside, as the Makefile takes it (one per CPU)
set -eu

if [ -z "${FRESH_NAMESPACE:-}" ]; then
    [ "$(id -u)" = 0 ] || { echo "check_fresh.sh: run it as root (debootstrap, chroot, mount)" >&2; exit 1; }
    FRESH_NAMESPACE=1 exec unshare --mount --propagation private -- sh "$0" "$@"
fi

suite=${FRESH_SUITE:-bookworm}
mirror=${FRESH_MIRROR:-http://deb.debian.org/debian}
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${FRESH_DIR:-/var/tmp}/ostrel-fresh-XXXXXX")
root=$work/root
mounted=""

cleanup() {
    status=$?
    trap - EXIT INT TERM HUP
    # Last mounted, first unmounted; -R for what the tests left mounted below.
    left=""
    for point in $mounted; do
        umount -R "$root/$point" 2>/dev/null || umount -R -l "$root/$point" 2>/dev/null || left="$left $point"
    done
    if [ -n "$left" ]; then
        echo "check_fresh.sh: still mounted in $root:$left; the root is kept" >&2
    else
        rm -rf --one-file-system "$root"
    fi
    echo "logs in $work"
    exit "$status"
}
trap cleanup EXIT
interrupted() {
    echo "check_fresh.sh: interrupted" >&2
    exit "$1"
}
trap 'interrupted 130' INT
trap 'interrupted 143' TERM
trap 'interrupted 129' HUP

elapsed() {
    echo "$(( $(date +%s) - $1 )) s"
}

# One step: its output to its log, its time and result on standard output,
# its log's end when it fails.
step() {
    name=$1
    shift
    started=$(date +%s)
    if "$@" > "$work/$name.log" 2>&1; then
        echo "$name: passed in $(elapsed "$started")"
    else
        failed=$?
        echo "$name: FAILED (status $failed) after $(elapsed "$started"); the end of $work/$name.log:"
        tail -n 40 "$work/$name.log"
        exit 1
    fi
}

mount_inside() {
    point=$1
    shift
    mount "$@" "$root/$point"
    mounted="$point $mounted"
}

inside() {
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${JOBS:+JOBS=$JOBS} /bin/sh -c "cd /root/ostrel && $1"
}

# Ostrel's report of drive C, and nothing built or installed that Ostrel does not need.
make_run() {
    inside "printf 'c\\033' | make run" || return
    grep -q '^Volumes scanned:  C$' "$work/make-run.log" || { echo "no report with drive C scanned"; return 1; }
    for built in wendok dos/OSTREL.COM; do
        [ ! -e "$root/root/ostrel/build/$built" ] || { echo "make run built build/$built too"; return 1; }
    done
    if chroot "$root" dpkg -s libgtest-dev > /dev/null 2>&1; then
        echo "make run installed GoogleTest"
        return 1
    fi
}

all_started=$(date +%s)
echo "a fresh $suite root in $root, from $mirror; the clone: $(git -C "$source" log --oneline -1)"
step debootstrap debootstrap --variant=minbase --include=make "$suite" "$root" "$mirror"
cp /etc/resolv.conf "$root/etc/resolv.conf"
chmod 700 "$root/root"
git clone --quiet "$source" "$root/root/ostrel"
# The root a mount of its own, as / is on a machine: a test that makes its
# mounts private (mount --make-rprivate /) needs / to be a mount point.
mount_inside . --bind "$root"
mount_inside proc -t proc proc
mount_inside sys -t sysfs sysfs
mount_inside dev --bind /dev
mount_inside dev/pts --bind /dev/pts
mount_inside tmp -t tmpfs -o mode=1777 tmpfs
step make-run make_run
step make-test inside "make test"
echo "make run and make test passed in a fresh $suite root in $(elapsed "$all_started")"
