#!/bin/sh
# check_package.sh: the Debian package holds what it should, lintian finds no error in it, and it installs and runs.
set -u
package=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() {
    printf '%s\n' "$*"
    status=1
}

# Every file, with its owner and mode, and nothing else.
dpkg-deb --contents "$package" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort > "$scratch/contents"
cat > "$scratch/expected" <<'EOF'
-rw-r--r-- root/root ./etc/default/ostrel
-rw-r--r-- root/root ./lib/systemd/system/ostrel-metrics.service
-rw-r--r-- root/root ./lib/systemd/system/ostrel-metrics.timer
-rw-r--r-- root/root ./usr/share/doc/ostrel/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/ostrel/copyright
-rw-r--r-- root/root ./usr/share/doc/ostrel/examples/ostrel-alerts.yml
-rw-r--r-- root/root ./usr/share/man/man1/ostrel.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/wendok.1.gz
-rwxr-xr-x root/root ./usr/bin/ostrel
-rwxr-xr-x root/root ./usr/bin/wendok
EOF
diff -u "$scratch/expected" "$scratch/contents" || fail "the package's files differ from the expected ones"

field() {
    dpkg-deb --field "$package" "$1"
}
[ "$(field Package)" = ostrel ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(basename "$package")" = "ostrel_$(field Version)_$(field Architecture).deb" ] || fail "file name $(basename "$package")"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
field Maintainer | grep -q '^[^<]\+ <[^@>]\+@[^>]\+>$' || fail "Maintainer: $(field Maintainer)"
field Depends | grep -q '^libc6 (>= [0-9.]\+)' || fail "Depends: $(field Depends)"
# The figures are for the node exporter's textfile collector.
[ "$(field Recommends)" = prometheus-node-exporter ] || fail "Recommends: $(field Recommends)"
[ "$(field Description | head -n 1)" = "volume age survey and tape rotation report" ] || fail "Description: $(field Description)"
# The settings are the administrator's: an upgrade keeps what was changed.
[ "$(dpkg-deb --ctrl-tarfile "$package" | tar -xO ./conffiles)" = /etc/default/ostrel ] || fail "conffiles: not /etc/default/ostrel alone"

lintian --fail-on error "$package" > "$scratch/lintian" 2>&1
linted=$?
grep -v 'running with root privileges' "$scratch/lintian"
[ $linted = 0 ] || fail "lintian finds errors"

# Installed into a root of its own, as dpkg does it; the libraries it
# depends on are this machine's.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-depends --log=/dev/null -i "$package" >/dev/null 2>&1 ||
    fail "dpkg cannot install the package"
# The copyright file in Debian's machine-readable format, saying what LICENSE
# says: its holder, and its text as the last paragraph, each line indented
# by one blank and an empty line written as ".".
license=$(dirname "$0")/../../LICENSE
copyright=$root/usr/share/doc/ostrel/copyright
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "copyright: $(head -n 1 "$copyright")"
holder=$(sed -n 's/^Copyright (c) //p' "$license")
grep -qx "Copyright: $holder" "$copyright" || fail "copyright: no line Copyright: $holder"
awk '/^License: / {last = NR} {line[NR] = $0} END {for (i = last + 1; i <= NR; i++) print line[i]}' "$copyright" |
    sed 's/^ //; s/^\.$//' > "$scratch/license"
sed -n '/^Permission/,$p' "$license" | diff -u - "$scratch/license" || fail "the copyright file's licence is not LICENSE's"

for page in ostrel wendok; do
    man -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" || fail "man cannot show $page.1.gz"
done
# Each file the pages' examples write with --output or a redirection below
# /var or /etc goes into a directory the package made: the example runs as written.
for page in ostrel wendok; do
    MANWIDTH=200 man -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | sed -n '/^EXAMPLES/,/^[A-Z]/p' |
        grep -o -e '--output=/[^ ]*' -e '> */[^ ]*' | sed 's/^--output=//; s/^> *//' | grep '^/\(var\|etc\)/' |
        while read -r file; do
            [ -d "$root$(dirname "$file")" ] || echo "$page: no directory for $file"
        done
done > "$scratch/examples"
[ -s "$scratch/examples" ] && fail "$(cat "$scratch/examples")"

# The units as installed: systemd-analyze has nothing to say of them, in
# the root among this machine's targets. The timer is off until enabled:
# nothing in the package enables it.
cp /lib/systemd/system/*.target /lib/systemd/system/*.slice "$root/lib/systemd/system/"
said=$(systemd-analyze verify --man=no --root="$root" \
    /lib/systemd/system/ostrel-metrics.service /lib/systemd/system/ostrel-metrics.timer 2>&1) && [ -z "$said" ] ||
    fail "systemd-analyze verify: $said"
[ -z "$(find "$root/etc" -name 'ostrel-metrics*')" ] || fail "the timer is enabled"
[ ! -e "$root/var/lib/dpkg/info/ostrel.postinst" ] || fail "the package has a postinst"

# The service's command, from the settings as shipped, into a directory
# of the root's own: the figures promtool reads without a word.
mkdir -p "$root/textfiles"
( . "$root/etc/default/ostrel"
  "$root/usr/bin/ostrel" --metrics --output="$root/textfiles/ostrel.prom" $OSTREL_OPTIONS "$root/usr" ) ||
    fail "the service's command fails"
grep -q '^ostrel_data_bytes{drive="C",volume="'"$root"'/usr",age="older"} ' "$root/textfiles/ostrel.prom" ||
    fail "no figures in $root/textfiles/ostrel.prom"

report=$(printf 'c\033' | OSTREL_DRIVES="C=$root/usr" "$root/usr/bin/ostrel")
ended=$?
[ $ended = 0 ] || fail "ostrel ends with status $ended"
printf '%s\n' "$report" | grep -q '^    Total amount of data  ' || fail "ostrel reports: $report"
printf '%s\n' "$report" | grep -q '^Volumes scanned:  C$' || fail "ostrel reports: $report"

# A rotation of four sets lettered D down to A, the counter at 12: set 3, B.
mkdir "$scratch/rotation"
head -c 790 /dev/zero > "$scratch/rotation/ORVK.TDX"
put() {
    printf "$2" | dd of="$scratch/rotation/ORVK.TDX" bs=1 seek="$1" conv=notrunc 2>/dev/null
}
put 662 '\004\000'
put 664 '\004\000'
put 676 '\014\000'
put 740 'SRV1'
rotation=$(cd "$scratch/rotation" && "$root/usr/bin/wendok")
ended=$?
[ $ended = 0 ] || fail "wendok ends with status $ended"
rotation=$(printf '%s\n' "$rotation" | tr -d '\r')
printf '%s\n' "$rotation" | grep -q '^Currently using tape set SRV1_B$' || fail "wendok reports: $rotation"
exit $status
