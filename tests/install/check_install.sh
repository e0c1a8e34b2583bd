#!/bin/sh
# check_install.sh: `make install` with PREFIX and DESTDIR stages both programs and both pages there, and nothing outside the prefix.
set -u
source_dir=$1
build_dir=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
make --no-print-directory -s -C "$source_dir" install BUILD="$build_dir" PREFIX=/opt/ow DESTDIR="$stage" >/dev/null || exit 1
status=0
for program in ostrel wendok; do
    [ -x "$stage/opt/ow/bin/$program" ] || { echo "missing: bin/$program"; status=1; }
    [ -f "$stage/opt/ow/share/man/man1/$program.1.gz" ] || { echo "missing: share/man/man1/$program.1.gz"; status=1; }
done
# The monitoring units name /usr/bin/ostrel: they are the package's alone.
outside=$(find "$stage" -path "$stage/opt/ow" -prune -o -type f -print)
[ -z "$outside" ] || { echo "staged outside the prefix: $outside"; status=1; }
exit $status
