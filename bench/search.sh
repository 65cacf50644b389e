#!/bin/sh
# Search timings of zvorn through a pseudo-terminal, side by side in one run
# with grep -n on the same data: a literal found only on the last line, the
# same searched backward from the end for a literal on the first line, a
# pattern without any literal text that only the last line matches, a
# lower-case literal with -i beside grep -n -i, a forward search through a
# pipe beside cat | grep -n, and paging forward with every match highlighted
# through text where nearly every line matches. zvorn runs in a 24x80
# pseudo-terminal through interactive_driver.cpp; a search is timed from the
# keys that start it until the prompt shows again. Also the pattern without
# a literal written with an interval, and a pattern whose only literal is on
# every line. It reports timings without judging them; the goal column says
# what each figure is held to.
#
# Usage: bench/search.sh [path/to/zvorn]
#   ZVORN_BENCH_MB     size of the input in MB (default 400)
#   ZVORN_BENCH_RUNS   runs per case, the best one counts (default 3)
#   ZVORN_BENCH_PAGES  screens paged forward with highlighting (default 40)
#   TMPDIR             where the input is written
set -eu

script=search.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

need_zvorn "${1:-}"
pages=${ZVORN_BENCH_PAGES:-40}

make_dir zvorn-search
build_driver
unset VORN VORNOPEN VORNCLOSE

# Twelve digits in a row: no literal text at all in the pattern.
digits='[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]'

# The base64 chunk is repeated whole, so a run of twelve digits that it
# does not hold cannot appear in the data either: made again until so.
while :; do
    make_data 76 "$dir/small"
    grep -q "$digits" "$dir/small" || break
done
{
    echo "ZZFIRSTLINEZZ"
    cat "$dir/data"
    echo "ZZLASTLINEZZ 123456789012"
} > "$dir/input"
# Every line holds " x", at its end, after a letter; only the last after a
# digit: the literal every match of "[0-9] x$" holds is no help.
sed 's/$/a x/' "$dir/data" > "$dir/every"
echo "ZZLASTLINEZZ 5 x" >> "$dir/every"
rm -f "$dir/data" "$dir/small"
input=$dir/input
bytes=$(wc -c < "$input")
lines=$(wc -l < "$input")

row() {
    printf '%-40s %9s %9s %7s  %s\n' "$@"
}

# The time of the $1-th key of the last drive_keys (counting from 1).
key_time() {
    awk -v n="$1" '$1 == "key" { k++; if (k == n) print $NF }' "$dir/run"
}

# best_key N DRIVER-ARGS...: the best time of key N over $runs runs.
best_key() {
    n=$1
    shift
    best=
    r=0
    while [ "$r" -lt "$runs" ]; do
        drive_keys "$@"
        best=$(smaller "$(key_time "$n")" "$best")
        r=$((r + 1))
    done
    echo "$best"
}

cr=$(printf '\r')
# The screens the steps must reach: the first line at the top (the first
# screen, and a search backward to it), the last line on the screen.
first="top=ZZFIRSTLINEZZ"
last="shows=ZZLASTLINEZZ 123456789012"
# grep's output goes to a file: writing to /dev/null it would stop at the
# first match, and the reference is a whole pass over the data.
out=$dir/grep.out

echo "zvorn: $zvorn"
echo "input: $bytes bytes, $lines lines of base64 text; 24x80 pty, TERM=xterm"
echo "best of $runs runs; times in seconds; ratios are zvorn / grep"
echo "cores: $(nproc) (the long passes over a regular file use them all)"
echo
row case grep zvorn ratio goal

g=$(best_of "grep -n ZZLASTLINEZZ '$input' > '$out'")
z=$(best_key 1 "$zvorn" "$input" "$first" "/ZZLASTLINEZZ$cr" "$last")
row "literal on the last line, forward" "$g" "${z:-n/a}" "$(ratio_of_times "$z" "$g")" "<= 0.5"

g=$(best_of "grep -n ZZFIRSTLINEZZ '$input' > '$out'")
z=$(best_key 2 "$zvorn" "$input" "$first" G "$last" "?ZZFIRSTLINEZZ$cr" "$first")
row "literal on the first line, from the end" "$g" "${z:-n/a}" "$(ratio_of_times "$z" "$g")" "<= 0.5"

g=$(best_of "grep -n '$digits' '$input' > '$out'")
z=$(best_key 1 "$zvorn" "$input" "$first" "/$digits$cr" "$last")
row "no literal ([0-9] x 12), forward" "$g" "${z:-n/a}" "$(ratio_of_times "$z" "$g")" "<= 1"

interval='[0-9]\{12\}'
g=$(best_of "grep -n '$interval' '$input' > '$out'")
z=$(best_key 1 "$zvorn" "$input" "$first" "/$interval$cr" "$last")
row "no literal ([0-9]\\{12\\}), forward" "$g" "${z:-n/a}" "$(ratio_of_times "$z" "$g")" "<= 1"

g=$(best_of "grep -n '[0-9] x\$' '$dir/every' > '$out'")
z=$(best_key 1 "$zvorn" "$dir/every" "top=$(head -c 20 "$dir/every")" "/[0-9] x\$$cr" \
    "shows=ZZLASTLINEZZ 5 x")
row "literal on every line ([0-9] x\$)" "$g" "${z:-n/a}" "$(ratio_of_times "$z" "$g")" "<= 1"
rm -f "$dir/every"

g=$(best_of "grep -n -i zzlastlinezz '$input' > '$out'")
z=$(best_key 1 "$zvorn" "$input" --opt -i "$first" "/zzlastlinezz$cr" "$last")
row "-i, lower-case literal (grep -n -i)" "$g" "${z:-n/a}" "$(ratio_of_times "$z" "$g")" "<= 3"

g=$(best_of "cat '$input' | grep -n ZZLASTLINEZZ > '$out'")
z=$(best_key 1 "$zvorn" "$input" --pipe "$first" "/ZZLASTLINEZZ$cr" "$last")
row "literal on the last line, from a pipe" "$g" "${z:-n/a}" "$(ratio_of_times "$z" "$g")" ""

# Paging: every key after the search is one screen forward, each screen
# full of highlighted digits. The search puts the first line with a digit at
# the top, and each screen forward moves the top by 23 lines.
top=$(awk '/[0-9]/ { print NR; exit }' "$input")
set -- "$zvorn" "$input" "$first" "/[0-9]$cr" "top=$(sed -n "${top}{p;q}" "$input")"
i=0
while [ "$i" -lt "$pages" ]; do
    top=$((top + 23))
    set -- "$@" " " "top=$(sed -n "${top}{p;q}" "$input")"
    i=$((i + 1))
done
drive_keys "$@"
awk -v pages="$pages" '$1 == "key" { k++; if (k > 1) { t = $NF; if (t == "failed") failed = 1; sum += t; if (t > max) max = t } }
    END { if (failed) printf "%-40s %9s %9s %7s  %s\n", "paging, highlighted", "-", "failed", "-", "<= 0.010"
          else if (k > 1) printf "%-40s %9s %9.4f %7s  %s\n%-40s %9s %9.4f %7s  %s\n",
          "paging, highlighted: mean per screen", "-", sum / (k - 1), "-", "<= 0.010",
          "paging, highlighted: slowest screen", "-", max, "-", "" }' "$dir/run"
