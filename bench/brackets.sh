#!/bin/sh
# Bracket matching through a whole file in a pseudo-terminal: "{" on the top
# line whose partner is the last line (a scan forward through every byte),
# then "}" from that bottom line back to the top (the same scan backward),
# beside G on the same file (which, like every jump, also counts the lines
# up to the last text row) and beside `wc -l` and `grep -c` on it. It reports
# timings without judging them.
#
# Usage: bench/brackets.sh [path/to/zvorn]   (size in MB: ZVORN_BENCH_MB,
#        default 400; runs per case: ZVORN_BENCH_RUNS, default 3)
set -eu

script=brackets.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

need_zvorn "${1:-}"

make_dir zvorn-bench
build_driver
make_data 76 "$dir/small"
{
    echo "{ opening"
    cat "$dir/data"
    echo "} closing"
} > "$dir/braces"
bytes=$(wc -c < "$dir/braces")

best_forw= best_back= best_g= best_wc= best_grep=
# grep's output goes to a file: writing to /dev/null it would stop at the
# first match, and the reference is a whole pass over the data.
r=0
while [ "$r" -lt "$runs" ]; do
    # "{" must bring the closing line onto the screen, "}" the opening one
    # back to the top.
    if ! "$driver" "$zvorn" "$dir/braces" "top={ opening" "{" "shows=} closing" "}" "top={ opening" \
        > "$dir/run" 2> "$dir/run.err"; then
        echo "$script: a step failed" >&2
        cat "$dir/run.err" >&2
    fi
    best_forw=$(smaller "$(awk '$1 == "key" && $2 == "{" { print $3 }' "$dir/run")" "$best_forw")
    best_back=$(smaller "$(awk '$1 == "key" && $2 == "}" { print $3 }' "$dir/run")" "$best_back")
    drive "$zvorn" "$dir/braces" G
    [ -n "$g" ] && best_g=$(smaller "$g" "$best_g")
    best_wc=$(smaller "$(elapsed "wc -l '$dir/braces'")" "$best_wc")
    best_grep=$(smaller "$(elapsed "grep -c '}' '$dir/braces' > '$dir/grep.out'")" "$best_grep")
    r=$((r + 1))
done

echo "zvorn: $zvorn"
echo "input: $bytes bytes, one brace pair around it; 24x80 pty; best of $runs runs; times in seconds"
printf '%-40s %9s %9s %7s\n' case reference zvorn ratio
printf '%-40s %9s %9s %7s\n' "{ forward to the last line / G" "${best_g:-n/a}" "${best_forw:-n/a}" \
    "$(ratio_of_times "${best_forw:-0}" "${best_g:-0}")"
printf '%-40s %9s %9s %7s\n' "} backward to the first line / G" "${best_g:-n/a}" "${best_back:-n/a}" \
    "$(ratio_of_times "${best_back:-0}" "${best_g:-0}")"
printf '%-40s %9s %9s %7s\n' "{ forward / wc -l" "$best_wc" "${best_forw:-n/a}" \
    "$(ratio_of_times "${best_forw:-0}" "$best_wc")"
printf '%-40s %9s %9s %7s\n' "{ forward / grep -c" "$best_grep" "${best_forw:-n/a}" \
    "$(ratio_of_times "${best_forw:-0}" "$best_grep")"
