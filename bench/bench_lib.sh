# bench_lib.sh: what the benchmarks share, sourced by them: the synthetic tree, interleaved timing and peak memory.
#
# The functions write their scratch files to the caller's $work, a
# directory of its own that it removes on exit.

# build_tree TREE DIRECTORIES FILES ABOUT: unless TREE was finished by an earlier
# run, makes DIRECTORIES directories below it, each under one made before it,
# so depths vary as in a real tree, and FILES files spread over them and TREE
# itself; sizes go up to 16 MiB and dates over the last five years.
build_tree() {
    [ -e "$1/.complete" ] && return
    rm -rf "$1"
    mkdir -p "$1"
    echo "building $4 under $1"
    perl -e '
        my ($root, $dirs, $files) = @ARGV;
        srand(20261222);
        my @dirs = ($root);
        for my $i (1 .. $dirs) {
            my $path = $dirs[int(rand(@dirs))] . "/d$i";
            mkdir $path or die "$path: $!";
            push @dirs, $path;
        }
        my $now = time;
        for my $i (1 .. $files) {
            my $path = $dirs[int(rand(@dirs))] . "/f$i";
            open(my $fh, ">", $path) or die "$path: $!";
            truncate($fh, int(rand(1 << 24)));
            close $fh;
            my $when = $now - int(rand(5 * 365 * 86400));
            utime($when, $when, $path);
        }
    ' "$1" "$2" "$3"
    touch "$1/.complete"
}

# time_interleaved KEPT WARM-UPS PREPARE COMMAND...: each round is one
# hyperfine run of every command in turn, PREPARE (unless empty) before each
# run; the first WARM-UPS rounds are thrown away, the next KEPT kept. Prints
# each command's median in milliseconds, one line per command.
time_interleaved() {
    local kept=$1 warmups=$2 options=(--style none --runs 1) round rounds=()
    [ -z "$3" ] || options+=(--prepare "$3")
    shift 3
    for (( round = 0; round < kept + warmups; round++ )); do
        hyperfine "${options[@]}" --export-json "$work/round-$round.json" "$@" > /dev/null 2> "$work/log" ||
            { cat "$work/log" >&2; exit 1; }
    done
    for (( round = warmups; round < kept + warmups; round++ )); do rounds+=("$work/round-$round.json"); done
    perl -MJSON::PP -e '
        my @times;
        for my $file (@ARGV) {
            local $/;
            open(my $fh, "<", $file) or die "$file: $!";
            my $r = decode_json(<$fh>);
            push @{$times[$_]}, $r->{results}[$_]{times}[0] for 0 .. $#{$r->{results}};
        }
        for my $t (@times) {
            my @s = sort { $a <=> $b } @$t;
            my $m = @s % 2 ? $s[$#s / 2] : ($s[@s / 2 - 1] + $s[@s / 2]) / 2;
            printf "%.1f\n", $m * 1000;
        }' "${rounds[@]}"
}

# peak_kb PREPARE COMMAND: COMMAND's peak resident memory in KiB, PREPARE (unless empty) run first.
peak_kb() {
    [ -z "$1" ] || sh -c "$1"
    /usr/bin/time -v bash -c "$2 > /dev/null" 2>&1 > /dev/null | awk -F': ' '/Maximum resident/ { print $2 }'
}

# Why the cold tables are left out here, or nothing when they can be made:
# they need the page cache dropped ($drop_caches), which only root may do,
# and not even root in every container.
cold_skip_reason() {
    if (( cold_runs == 0 )); then
        echo "BENCH_COLD_RUNS is 0"
    elif [ "$(id -u)" != 0 ]; then
        echo "dropping the page cache before each run needs root"
    elif ! sh -c "$drop_caches" 2> /dev/null; then
        echo "/proc/sys/vm/drop_caches cannot be written here"
    fi
}
