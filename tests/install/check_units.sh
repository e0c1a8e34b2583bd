#!/bin/sh
# check_units.sh: systemd-analyze verify has nothing to say of the monitoring units, installed as the package installs them beside the program they run; no systemd need be running.
set -u
build_dir=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build_dir" --prefix /usr >/dev/null || exit 1
DESTDIR="$root" cmake --install "$build_dir" --prefix /usr --component monitoring >/dev/null || exit 1
# The targets and slices the units take their places among, this machine's.
cp /lib/systemd/system/*.target /lib/systemd/system/*.slice "$root/lib/systemd/system/" || exit 1
# man is not in the root; the pages have tests of their own.
said=$(systemd-analyze verify --man=no --root="$root" \
    /lib/systemd/system/ostrel-metrics.service /lib/systemd/system/ostrel-metrics.timer 2>&1)
verified=$?
[ $verified = 0 ] && [ -z "$said" ] && exit 0
printf 'systemd-analyze verify: status %s\n%s\n' "$verified" "$said"
exit 1
