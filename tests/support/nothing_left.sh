#!/bin/sh
# nothing_left.sh: run by CTest after every test that makes temporary directories: none of this run's may be left.
# The tests name theirs by the process that started them, CTest itself, which is this script's parent too.
left=$(ls -d /tmp/ostrel-test-"$PPID"-* /dev/shm/ostrel-test-"$PPID"-* /tmp/dosbox-"$PPID"-* 2>/dev/null)
[ -z "$left" ] && exit 0
echo "left behind by the tests:" $left
rm -rf $left
exit 1
