#!/bin/sh
# check_service.sh: the survey ostrel-metrics.service makes, as systemd runs it: its writable directories and ExecStart held to /etc/default/ostrel's defaults, then ExecStart expanded over two directories and run in the sandbox its ProtectSystem=, ProtectHome=, ReadWritePaths= and StateDirectory= make, over a tree that stands for the host: the home directories counted, the figures written, and the scan saved when asked.
#
# No systemd need be running: the sandbox is made as systemd documents it,
# in a mount namespace of the script's own (unshare -m, as root), the tree
# standing for "/". Without root or unshare the check is skipped (77).
set -u
build_dir=$1

if [ -z "${SERVICE_NAMESPACE:-}" ]; then
    if [ "$(id -u)" != 0 ] || ! unshare --mount true 2>/dev/null; then
        echo "check_service.sh: skipped: the service's sandbox is made in a mount namespace (unshare -m), which needs root"
        exit 77
    fi
    SERVICE_NAMESPACE=1 exec unshare --mount --propagation private -- sh "$0" "$@"
fi

root=$(mktemp -d)
tree=$(mktemp -d)
host=$tree/host
trap 'umount -R "$host" 2>/dev/null; rm -rf "$root" "$tree"' EXIT
fail() {
    echo "check_service.sh: $*"
    exit 1
}
DESTDIR="$root" cmake --install "$build_dir" --prefix /usr >/dev/null || exit 1
DESTDIR="$root" cmake --install "$build_dir" --prefix /usr --component monitoring >/dev/null || exit 1
unit=$root/lib/systemd/system/ostrel-metrics.service

# Every value the unit gives a setting, one a line.
setting() {
    sed -n "s/^$1=//p" "$unit"
}

# The unit's ExecStart as systemd expands it, one word a line: "$NAME"
# alone is split at blanks into words (none when empty), "${NAME}" is put
# into its word as it is.
expanded() {
    set -f
    for word in $(setting ExecStart); do
        case $word in
        '$'[A-Za-z_]*)
            eval "value=\${${word#?}-}"
            for part in $value; do
                printf '%s\n' "$part"
            done
            ;;
        *)
            while case $word in *'${'*'}'*) true ;; *) false ;; esac; do
                name=${word#*'${'}
                name=${name%%'}'*}
                eval "value=\${$name-}"
                word=${word%%'${'*}$value${word#*'}'}
            done
            printf '%s\n' "$word"
            ;;
        esac
    done
}

# ---- The unit against the defaults it is installed with

. "$root/etc/default/ostrel"
writable=$(setting ReadWritePaths)
[ "${writable#-}" = "$(dirname "$OSTREL_METRICS_FILE")" ] ||
    fail "ReadWritePaths=$writable is not the directory of OSTREL_METRICS_FILE=$OSTREL_METRICS_FILE"
# The scan's default, commented out, is in the service's state directory.
scan_default=$(sed -n 's/^#OSTREL_SCAN_FILE=//p' "$root/etc/default/ostrel")
[ "$(dirname "$scan_default")" = "/var/lib/$(setting StateDirectory)" ] ||
    fail "#OSTREL_SCAN_FILE=$scan_default is not in StateDirectory=$(setting StateDirectory)"
# shellcheck disable=SC2086 # the directories are words, as the unit splits them
want=$(printf '%s\n' /usr/bin/ostrel --metrics "--output=$OSTREL_METRICS_FILE" "--save=${OSTREL_SCAN_FILE-}" \
    $OSTREL_OPTIONS $OSTREL_DIRECTORIES)
got=$(expanded)
[ "$got" = "$want" ] || fail "ExecStart runs
$got
where the defaults ask for
$want"

# ---- The survey in the service's sandbox, over two directories

mkdir -p "$host/home/u" "$host/root" "$host/run/user/0" "$host/srv" "$host$(dirname "$OSTREL_METRICS_FILE")" \
    "$host/var/lib" "$tree/other" || exit 1
head -c 3000 /dev/zero >"$host/home/u/notes"
head -c 500 /dev/zero >"$host/root/.profile"
head -c 40 /dev/zero >"$host/run/user/0/socket-dir-file"
head -c 7 /dev/zero >"$host/srv/data"
head -c 11 /dev/zero >"$tree/other/f"
OSTREL_DIRECTORIES="$host $tree/other"
OSTREL_METRICS_FILE=$host$OSTREL_METRICS_FILE

# As systemd makes it: "/" is a mount of its own; each ReadWritePaths=
# directory is bound onto itself, writable, one with "-" skipped when it is
# not there, and so is each StateDirectory= in /var/lib, made first; ProtectHome= binds /home, /root and /run/user onto themselves
# read-only (read-only), or hides them behind an empty directory (yes,
# tmpfs); ProtectSystem=strict then makes the rest read-only.
mount --bind "$host" "$host" || exit 1
for path in $(setting ReadWritePaths); do
    directory=$host${path#-}
    if [ -d "$directory" ]; then
        mount --bind "$directory" "$directory" || exit 1
    elif [ "$path" = "${path#-}" ]; then
        fail "ReadWritePaths=$path is not there"
    fi
done
for name in $(setting StateDirectory); do
    mkdir -p "$host/var/lib/$name" && mount --bind "$host/var/lib/$name" "$host/var/lib/$name" || exit 1
done
for path in /home /root /run/user; do
    case $(setting ProtectHome) in
    read-only) mount --bind "$host$path" "$host$path" && mount -o remount,bind,ro "$host$path" || exit 1 ;;
    yes) mount -t tmpfs -o mode=000 ostrel-test "$host$path" || exit 1 ;;
    tmpfs) mount -t tmpfs -o mode=755 ostrel-test "$host$path" || exit 1 ;;
    no | '') ;;
    *) fail "ProtectHome=$(setting ProtectHome) is not one this check knows" ;;
    esac
done
[ "$(setting ProtectSystem)" = strict ] || fail "ProtectSystem=$(setting ProtectSystem) is not the strict this check makes"
mount -o remount,bind,ro "$host" || exit 1

# The unit's command as it runs: by the defaults, with no scan, then with
# the scan asked for in the state directory.
run_service() {
    words=$(expanded)
    IFS='
'
    # shellcheck disable=SC2086 # one word a line
    set -- $words
    unset IFS
    program=$root$1
    shift
    said=$("$program" "$@" 2>&1) || fail "the service's survey failed: $said"
    [ -z "$said" ] || fail "the service's survey said: $said"
    [ -f "$OSTREL_METRICS_FILE" ] || fail "the service wrote no $OSTREL_METRICS_FILE"
    for drive in C:3547 D:11; do
        bytes=$(awk -v drive="${drive%:*}" 'index($0, "ostrel_data_bytes{drive=\"" drive "\",") == 1 { sum += $2 }
            END { print sum + 0 }' "$OSTREL_METRICS_FILE")
        [ "$bytes" = "${drive#*:}" ] ||
            fail "drive ${drive%:*} holds $bytes bytes in the service's figures, not ${drive#*:} (/home, /root and /run/user are counted)"
    done
}
run_service
[ -z "$(ls -A "$host/var/lib/ostrel")" ] || fail "the service saved a scan no setting asked for: $(ls -A "$host/var/lib/ostrel")"
# The figures of the first run lie in the tree: not to be counted again.
rm "$OSTREL_METRICS_FILE" || exit 1
OSTREL_SCAN_FILE=$host$scan_default
run_service
[ -f "$OSTREL_SCAN_FILE" ] || fail "the service saved no scan in $OSTREL_SCAN_FILE"
# The header names both drives; the last row of each is its directory's, the drive's totals.
head -n 1 "$OSTREL_SCAN_FILE" | grep -qF "\"drives\": [{\"drive\": \"C\", \"directory\": \"$host\"}, {\"drive\": \"D\", \"directory\": \"$tree/other\"}]}" ||
    fail "the scan's header names other drives: $(head -n 1 "$OSTREL_SCAN_FILE")"
grep -qF "{\"drive\": \"C\", \"path\": \"$host/home/u\", \"depth\": 2, \"bytes\": [3000, " "$OSTREL_SCAN_FILE" ||
    fail "the scan has no row of $host/home/u holding its 3000 bytes"
exit 0
