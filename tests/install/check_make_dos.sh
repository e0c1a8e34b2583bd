#!/bin/sh
# check_make_dos.sh: `make dos` installs only what the DOS build needs (cmake, g++, make and mtools), none of the tests' tools.
set -u
source_dir=$1
build_dir=$2
# make -n still runs the recursive makes, each also with -n: nothing is installed or built.
asked=$(make --no-print-directory -n -C "$source_dir" dos BUILD="$build_dir" | sed -n 's/^missing=$(for p in \([^;]*\); do.*/\1/p')
[ "$asked" = "cmake g++ make mtools" ] && exit 0
echo "make dos would install: $asked"
exit 1
