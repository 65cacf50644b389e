#!/bin/sh
# The copy beside cat: zvorn with standard output not a terminal copies
# a large file and a large pipe; this prints the times, their ratio to cat's
# and zvorn's peak memory. It checks that the copies are exact, and reports
# timings without judging them.
#
# Usage: bench/copy.sh [path/to/zvorn]   (size in MB: ZVORN_BENCH_MB, default 400;
#                                          runs per case: ZVORN_BENCH_RUNS, default 3)
set -eu

script=copy.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

need_zvorn "${1:-}"

make_dir zvorn-bench
make_data 76 "$dir/chunk"
bytes=$(wc -c < "$dir/data")

# Runs the cat command $2 and the zvorn command $3 in turn, $runs times, and
# prints a line of the table for case $1 with the best time of each.
compare() {
    best_cat=
    best_zvorn=
    r=0
    while [ "$r" -lt "$runs" ]; do
        best_cat=$(smaller "$(elapsed "$2")" "$best_cat")
        best_zvorn=$(smaller "$(elapsed "$3")" "$best_zvorn")
        r=$((r + 1))
    done
    printf '%-22s %8s %8s %6s\n' "$1" "$best_cat" "$best_zvorn" "$(ratio "$best_zvorn" "$best_cat")"
}

# Peak resident memory of zvorn in kB for the shell command $1, in which
# "ZVORN" stands for the measured zvorn.
peak_kb() {
    if /usr/bin/time -f %M true >/dev/null 2>&1; then
        cmd=$(echo "$1" | sed "s|ZVORN|/usr/bin/time -f %M -o $dir/mem ZVORN|")
        sh -c "$(echo "$cmd" | sed "s|ZVORN|$zvorn|")"
        tail -n 1 "$dir/mem"
    else
        # Without GNU time: sample VmHWM from /proc while zvorn runs.
        sh -c "$(echo "$1" | sed "s|ZVORN|$zvorn|")" &
        peak=0
        while kill -0 $! 2>/dev/null; do
            for pid in $(pgrep -P $! 2>/dev/null) $!; do
                v=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
                [ -n "$v" ] && [ "$v" -gt "$peak" ] && peak=$v
            done
            sleep 0.05
        done
        wait $! || true
        echo "$peak"
    fi
}

check_same() {
    if ! cmp -s "$dir/data" "$dir/out"; then
        echo "copy.sh: zvorn's copy ($1) differs from its input" >&2
        exit 1
    fi
}

# The copy must not see a preprocessor or options of the user.
unset VORN VORNOPEN VORNCLOSE

z="'$zvorn'"
d="'$dir/data'"
o="'$dir/out'"

# Exactness first: the copies must be the input, byte for byte.
sh -c "$z $d > $o"
check_same file
sh -c "cat $d | $z > $o"
check_same pipe
file_mem=$(peak_kb "ZVORN $d > $o")
pipe_mem=$(peak_kb "cat $d | ZVORN > $o")

echo "zvorn: $zvorn"
echo "input: $bytes bytes; best of $runs runs; times in seconds"
printf '%-22s %8s %8s %6s\n' case cat zvorn ratio
compare "file > file" "cat $d > $o" "$z $d > $o"
compare "file > /dev/null" "cat $d > /dev/null" "$z $d > /dev/null"
compare "pipe > file" "cat $d | cat > $o" "cat $d | $z > $o"
compare "pipe > /dev/null" "cat $d | cat > /dev/null" "cat $d | $z > /dev/null"
echo "zvorn peak memory: $file_mem kB copying the file, $pipe_mem kB copying the pipe"
