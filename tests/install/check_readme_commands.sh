#!/bin/sh
# check_readme_commands.sh: the README's first commands take a bare machine to `make run`: make and git, the clone, into it.
set -u
readme=$1
# The indented commands of the section "Commands", in order, up to `make run`.
commands=$(sed -n '/^## Commands/,/^## /p' "$readme" | sed -n 's/^    \([^ ].*\)/\1/p' | sed 's/ *#.*//' |
    sed '/^make run/q')
expected='apt-get update && apt-get install make git
git clone https://git.ostrel.example.org/ostrel.git
cd ostrel
make run'
[ "$commands" = "$expected" ] && exit 0
printf 'the README gives:\n%s\nnot:\n%s\n' "$commands" "$expected"
exit 1
