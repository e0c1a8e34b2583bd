#!/bin/sh
# check_make_run.sh: `make run` ends as Ostrel does: a survey whose figures leave something out (exit status 2) is no failed build, a refused start still fails.
set -u
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/drive"
failed=0

# Memory runs out at once, so the figures leave the drive out: Ostrel says so and ends 2.
printf 'c\033' | OSTREL_DRIVES=C="$work/drive" OSTREL_MEMORY_BLOCKS=0 \
    make --no-print-directory -s -C "$source_dir" run BUILD="$build_dir" >"$work/out" 2>"$work/errors"
status=$?
if [ $status -ne 0 ] || ! grep -q 'could not be surveyed completely for lack of memory' "$work/errors" ||
    grep -q 'Error' "$work/errors" || ! grep -q '^Volumes scanned:  C$' "$work/out"; then
    echo "make run of a survey cut short ended $status:"
    cat "$work/errors"
    failed=1
fi

# A setting Ostrel refuses is a failure of make run too.
printf '\033' | OSTREL_THREADS=none make --no-print-directory -s -C "$source_dir" run BUILD="$build_dir" \
    >"$work/out" 2>"$work/errors"
status=$?
if [ $status -eq 0 ] || ! grep -q 'OSTREL_THREADS' "$work/errors"; then
    echo "make run of a refused setting ended $status:"
    cat "$work/errors"
    failed=1
fi
exit $failed
