#!/bin/sh
# Chinese text on a UTF-8 terminal beside the C locale: a GB18030 file of
# lines that mix two-byte and four-byte characters with ASCII, shown by
# zvorn in a 24x80 pseudo-terminal in the C.UTF-8 locale with nothing
# configured (the file's set is recognised, every character shown is sent in
# UTF-8) and in the C locale (the bytes sent as they are), the C locale once
# with the default set and once with VORNCHARSET=gb18030, so that what the
# conversion costs stands apart. Timed: the first screen, single keys (j,
# SPACE, b, k) and G, each until the screen it must show. It reports timings
# and their ratios to the C locale without judging them (the goal: 1.2);
# "ratio" compares with the default set of the C locale, "ratio-gb" with
# gb18030 there, which forms the same rows.
#
# Usage: bench/gb.sh [path/to/zvorn]   (size in MB: ZVORN_BENCH_MB, default
#        400; runs per case: ZVORN_BENCH_RUNS, default 10, as the first
#        screen takes a few milliseconds)
set -eu

script=gb.sh
here=$(cd "$(dirname "$0")" && pwd)
: "${ZVORN_BENCH_RUNS:=10}"
. "$here/common.sh"

need_zvorn "${1:-}"

if ! locale -a 2>/dev/null | grep -qi '^c\.utf-\?8$'; then
    echo "$script: the C.UTF-8 locale is missing" >&2
    exit 2
fi

make_dir zvorn-gb
build_driver

# About a megabyte of numbered lines ("L000001 " and Chinese text: the
# 3760 characters of GB2312 level 1, written as bytes, some four-byte ones
# of GB18030 and some ASCII; one row each), repeated $mb times; the file's
# last line ends in an ASCII mark that G must bring onto the screen.
LC_ALL=C awk 'BEGIN {
    srand(11)
    for (i = 1; i <= 20000; i++) {
        printf "L%06d ", i
        len = 10 + int(rand() * 25)
        for (k = 0; k < len; k++) {
            r = rand()
            if (r < 0.05) printf "%c%c%c%c", 148, 57, 252, 54
            else if (r < 0.15) printf " "
            else if (r < 0.25) printf "%c", 97 + int(rand() * 26)
            else printf "%c%c", 176 + int(rand() * 40), 161 + int(rand() * 94)
        }
        printf "\n"
    }
}' > "$dir/chunk"
i=0
while [ "$i" -lt "$mb" ]; do
    cat "$dir/chunk"
    i=$((i + 1))
done > "$dir/gb"
echo "L999999 the end of the text" >> "$dir/gb"

# One run of the pager on the file in the environment given; sets first,
# the times of the keys j, SPACE, b and k, and g.
# The default set of the C locale takes 0x81 to 0x9F for binary bytes: its
# forms make lines fold, so with it only the first screen and G are timed,
# and -f keeps the pager from asking first. The emulator decodes UTF-8, and
# in the C locale the GB bytes of one row may run into the next: each step
# is checked by a line that a row holds (the screen has 23 rows of text,
# one line each).
run_case() {
    (
        for setting in "$@"; do export "${setting?}"; done
        if [ "$*" = LC_ALL=C ]; then
            drive_keys "$zvorn" "$dir/gb" --opt -f "shows=L000001 " G "shows=L999999 the end"
        else
            drive_keys "$zvorn" "$dir/gb" --opt -f "shows=L000001 " \
                j "shows=L000024 " " " "shows=L000047 " b "shows=L000002 " k "shows=L000001 " \
                G "shows=L999999 the end"
        fi
    )
    first=$(awk '$1 == "first_screen" { print $2 }' "$dir/run")
    key_j=$(awk '$1 == "key" && $2 == "j" { print $3 }' "$dir/run")
    # (The key " " leaves the time in the second field.)
    key_space=$(awk '$1 == "key" && NF == 2 { print $2 }' "$dir/run")
    key_b=$(awk '$1 == "key" && $2 == "b" { print $3 }' "$dir/run")
    key_k=$(awk '$1 == "key" && $2 == "k" { print $3 }' "$dir/run")
    g=$(awk '$1 == "key" && $2 == "G" { print $3 }' "$dir/run")
}

# Keeps the best times of the last run under the name $1.
keep_best() {
    for step in first key_j key_space key_b key_k g; do
        eval "best_${1}_$step=\$(smaller \"\$$step\" \"\${best_${1}_$step:-}\")"
    done
}

r=0
while [ "$r" -lt "$runs" ]; do
    run_case LC_ALL=C.UTF-8
    keep_best utf8
    run_case LC_ALL=C
    keep_best c
    run_case LC_ALL=C VORNCHARSET=gb18030
    keep_best cgb
    r=$((r + 1))
done

echo "zvorn: $zvorn"
echo "input: $(wc -c < "$dir/gb") bytes of GB18030 text; 24x80 pty; best of $runs runs;" \
    "times in seconds"
printf '%-14s %9s %9s %9s %7s %7s\n' step C C-gb18030 C.UTF-8 ratio ratio-gb
for step in first key_j key_space key_b key_k g; do
    eval "c=\${best_c_$step:-n/a} cgb=\${best_cgb_$step:-n/a} u=\${best_utf8_$step:-n/a}"
    printf '%-14s %9s %9s %9s %7s %7s\n' "$step" "$c" "$cgb" "$u" \
        "$(ratio_of_times "$u" "$c")" "$(ratio_of_times "$u" "$cgb")"
done
