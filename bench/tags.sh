#!/bin/sh
# Going to a tag at the end of a large file: "-t" typed at run time with a
# pattern locator (a scan of every line from the start, with line numbers
# on and with -n), and with a line-number locator (a line count), beside G
# on the same file and beside `grep -c` and `wc -l` on it. zvorn runs in a
# pseudo-terminal through interactive_driver.cpp. It reports timings without
# judging them.
#
# Usage: bench/tags.sh [path/to/zvorn]   (size in MB: ZVORN_BENCH_MB,
#        default 400; runs per case: ZVORN_BENCH_RUNS, default 3)
set -eu

script=tags.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

need_zvorn "${1:-}"

make_dir zvorn-bench
build_driver
make_data 76 "$dir/small"
{
    cat "$dir/data"
    echo "int lastfunc(void)"
} > "$dir/big.c"
rm -f "$dir/data"
bytes=$(wc -c < "$dir/big.c")
last=$(wc -l < "$dir/big.c")
printf 'lastfunc\tbig.c\t/^int lastfunc(void)$/;"\tf\nlastline\tbig.c\t%s;"\tf\n' "$last" > "$dir/tags"
echo "start here" > "$dir/start.txt"
cr=$(printf '\r')

# The time of the key $2 typed on start.txt with the options $1 (or ""),
# which must bring the tagged line onto the screen; "failed" when it did not.
tag_key() {
    set -- "$1" "$2"
    if [ -n "$1" ]; then
        set -- --opt "$1" "shows=start here" "$2" "shows=int lastfunc(void)"
    else
        set -- "shows=start here" "$2" "shows=int lastfunc(void)"
    fi
    if ! (cd "$dir" && "$driver" "$zvorn" start.txt "$@") > "$dir/run" 2> "$dir/run.err"; then
        echo "$script: a step failed" >&2
        cat "$dir/run.err" >&2
    fi
    awk '$1 == "key" { t = $NF } END { print t }' "$dir/run"
}

best_pat= best_pat_n= best_num= best_g= best_grep= best_wc=
# grep's output goes to a file: writing to /dev/null it would stop at the
# first match, and the reference is a whole pass over the data.
r=0
while [ "$r" -lt "$runs" ]; do
    best_pat=$(smaller "$(tag_key "" "-tlastfunc$cr")" "$best_pat")
    best_pat_n=$(smaller "$(tag_key "-n" "-tlastfunc$cr")" "$best_pat_n")
    best_num=$(smaller "$(tag_key "" "-tlastline$cr")" "$best_num")
    drive "$zvorn" "$dir/big.c" G
    [ -n "$g" ] && best_g=$(smaller "$g" "$best_g")
    best_grep=$(smaller "$(elapsed "grep -c '^int lastfunc' '$dir/big.c' > '$dir/grep.out'")" "$best_grep")
    best_wc=$(smaller "$(elapsed "wc -l '$dir/big.c'")" "$best_wc")
    r=$((r + 1))
done

echo "zvorn: $zvorn"
echo "input: $bytes bytes, $last lines, the tag on the last line; 24x80 pty; best of $runs runs; times in seconds"
printf '%-40s %9s %9s %7s\n' case reference zvorn ratio
printf '%-40s %9s %9s %7s\n' "-t pattern / grep -c" "$best_grep" "${best_pat:-n/a}" \
    "$(ratio_of_times "${best_pat:-0}" "$best_grep")"
printf '%-40s %9s %9s %7s\n' "-t pattern, -n / grep -c" "$best_grep" "${best_pat_n:-n/a}" \
    "$(ratio_of_times "${best_pat_n:-0}" "$best_grep")"
printf '%-40s %9s %9s %7s\n' "-t pattern / G" "${best_g:-n/a}" "${best_pat:-n/a}" \
    "$(ratio_of_times "${best_pat:-0}" "${best_g:-0}")"
printf '%-40s %9s %9s %7s\n' "-t line number / wc -l" "$best_wc" "${best_num:-n/a}" \
    "$(ratio_of_times "${best_num:-0}" "$best_wc")"
printf '%-40s %9s %9s %7s\n' "-t line number / G" "${best_g:-n/a}" "${best_num:-n/a}" \
    "$(ratio_of_times "${best_num:-0}" "${best_g:-0}")"
