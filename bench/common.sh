# Helpers shared by the benchmark scripts, sourced by each of them after it
# sets $script (its name, for messages) and $here (the bench directory): the
# choice of the zvorn binary, the temporary directory, the driver build, the
# input maker, the timers, the best-of helpers and one driver run.

# A benchmark's searches stay out of the user's search history.
VORNHISTFILE=
export VORNHISTFILE

# Sets zvorn to $1, or when that is empty to the first of build/zvorn,
# build/*/zvorn that is executable (left empty when none is).
pick_zvorn() {
    zvorn=$1
    if [ -z "$zvorn" ]; then
        for candidate in build/zvorn build/*/zvorn; do
            if [ -x "$candidate" ]; then
                zvorn=$candidate
                break
            fi
        done
    fi
}

# Sets zvorn as pick_zvorn does, made absolute, or exits with status 2 when
# that finds no executable binary.
need_zvorn() {
    pick_zvorn "$1"
    if [ -z "$zvorn" ] || [ ! -x "$zvorn" ]; then
        echo "$script: no zvorn binary found; give its path as the argument" >&2
        exit 2
    fi
    zvorn=$(absolute "$zvorn")
}

# Sets zvorn as pick_zvorn does from $1 and baseline to $2 (may be empty),
# both made absolute; exits with status 2 when either given is no
# executable binary.
need_zvorn_and_baseline() {
    pick_zvorn "$1"
    baseline=$2
    for binary in "$zvorn" ${baseline:+"$baseline"}; do
        if [ -z "$binary" ] || [ ! -x "$binary" ]; then
            echo "$script: no zvorn binary at '$binary'; give its path as the argument" >&2
            exit 2
        fi
    done
    zvorn=$(absolute "$zvorn")
    if [ -n "$baseline" ]; then baseline=$(absolute "$baseline"); fi
}

# Prints the path $1 made absolute against the current directory.
absolute() {
    case $1 in
    /*) echo "$1" ;;
    *) echo "$(pwd)/$1" ;;
    esac
}

mb=${ZVORN_BENCH_MB:-400}
runs=${ZVORN_BENCH_RUNS:-3}

# Makes the temporary directory $dir, named after the prefix $1, and removes
# it when the script ends or is interrupted.
make_dir() {
    dir=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    trap 'rm -rf "$dir"' EXIT INT TERM
}

# Builds interactive_driver.cpp into $driver, or exits with status 2.
build_driver() {
    driver=$dir/interactive_driver
    if ! c++ -std=c++20 -O2 -o "$driver" "$here/interactive_driver.cpp" -lutil -lvterm; then
        echo "$script: cannot build the driver" >&2
        exit 2
    fi
}

# Text of base64 lines: a megabyte of random bytes in lines of width $1 into
# the file $2, and $mb copies of it into $dir/data. Cheap to make, and lines
# of ordinary length as a pager would see them.
make_data() {
    head -c 786432 /dev/urandom | base64 -w "$1" > "$2"
    i=0
    while [ "$i" -lt "$mb" ]; do
        cat "$2"
        i=$((i + 1))
    done > "$dir/data"
}

now() {
    date +%s.%N
}

# Elapsed seconds of the shell command $1, whose output is discarded.
elapsed() {
    start=$(now)
    sh -c "$1" > /dev/null
    end=$(now)
    echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

# The smaller of the times $1 and $2, where an empty one does not count;
# "failed" when either is (a step that failed in one run fails the case).
smaller() {
    if [ "$1" = failed ] || [ "$2" = failed ]; then
        echo failed
    elif [ -z "$1" ]; then
        echo "$2"
    elif [ -z "$2" ] || awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; then
        echo "$1"
    else
        echo "$2"
    fi
}

# The larger of the integers $1 and $2, where an empty one does not count.
larger() {
    if [ -z "$2" ] || { [ -n "$1" ] && [ "$1" -gt "$2" ]; }; then echo "$1"; else echo "$2"; fi
}

# $1 / $2 to two places, "n/a" when $2 is not above zero or $1 failed.
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0 && a != "failed") printf "%.2f", a / b; else print "n/a" }'
}

# $1 / $2 to two places, "n/a" when either is not above zero (or is empty
# or "failed", as the time of a step that did not run or failed).
ratio_of_times() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "n/a" }'
}

# What the top row of the first screen of the file $1 begins with: its first
# line, cut at 80 columns (the text of the benchmarks is ASCII).
first_row() {
    head -c 80 "$1" | head -n 1
}

# Text that the last row of the file $1 shows when its end is on the screen:
# the end of its last line, at most 20 characters and all on the last row of
# that line at 80 columns.
last_row_text() {
    last_length=$(($(tail -n 1 "$1" | wc -c) - 1))
    on_last_row=$((last_length % 80))
    [ "$on_last_row" -eq 0 ] && on_last_row=80
    [ "$on_last_row" -gt 20 ] && on_last_row=20
    tail -n 1 "$1" | tail -c $((on_last_row + 1)) | head -c "$on_last_row"
}

# $3 bytes of the file $1 from the byte offset $2.
text_at() {
    tail -c +$(($2 + 1)) "$1" | head -c "$3"
}

# One driver run: zvorn $1 on the file $2, then the words --pipe (the file
# through a pipe) and G (the key) when given. The first screen must show the
# file's first line, G its last one. Sets first, g and peak: "failed" for a
# step that failed (reported), empty for one that did not run.
drive() {
    drive_zvorn=$1
    drive_file=$2
    shift 2
    drive_pipe= drive_g=
    for word in "$@"; do
        case $word in
        --pipe) drive_pipe=--pipe ;;
        G) drive_g=G ;;
        esac
    done
    set -- "$drive_zvorn" "$drive_file" ${drive_pipe:+"$drive_pipe"} "top=$(first_row "$drive_file")"
    [ -n "$drive_g" ] && set -- "$@" G "shows=$(last_row_text "$drive_file")"
    if ! "$driver" "$@" > "$dir/run" 2> "$dir/run.err"; then
        echo "$script: a step failed: $drive_zvorn $drive_file $drive_pipe $drive_g" >&2
        cat "$dir/run.err" >&2
    fi
    first=$(awk '$1 == "first_screen" { print $2 }' "$dir/run")
    g=$(awk '$1 == "key" && $2 == "G" { print $3 }' "$dir/run")
    peak=$(awk '$1 == "peak_kb" { print $2 }' "$dir/run")
}

# Runs the driver with the arguments given (each key followed by the screen
# it must reach) and keeps its report in $dir/run: "failed" for a step that
# failed (reported), nothing for one that did not run.
drive_keys() {
    if ! "$driver" "$@" > "$dir/run" 2> "$dir/run.err"; then
        echo "$script: a step failed: $*" >&2
        cat "$dir/run.err" >&2
    fi
}

# Best time of the shell command $1 over $runs runs.
best_of() {
    best=
    r=0
    while [ "$r" -lt "$runs" ]; do
        best=$(smaller "$(elapsed "$1")" "$best")
        r=$((r + 1))
    done
    echo "$best"
}
