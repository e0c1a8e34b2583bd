#!/bin/sh
# check_man_page.sh: a manual page renders through man and groff without a single warning.
set -u
page=$1
export LC_ALL=C.UTF-8 MANWIDTH=80
warnings=$( { man --warnings=all -l "$page" >/dev/null; groff -man -ww -z "$page"; } 2>&1)
if [ -n "$warnings" ]; then
    printf '%s warns:\n%s\n' "$page" "$warnings"
    exit 1
fi
