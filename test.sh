#!/bin/sh
# Builds zvorn and vornkey and runs the whole test suite twice: once in the
# test build (warnings are errors), once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then runs the fuzz targets briefly. Before the
# builds it checks that src/ has no include cycle between modules and that
# every C++ file is formatted; after the test build, that the linked program
# keeps its layers (no call from a folder into one above it).
# Installs the Debian packages it needs when they are missing.
set -u
cd "$(dirname "$0")"

scripts/install-deps.sh cmake ninja-build g++ libncurses-dev libgtest-dev libvterm-dev \
  libutf8proc-dev libre2-dev clang libclang-rt-14-dev ncurses-base universal-ctags groff man-db \
  dpkg-dev clang-format gzip bzip2 xz-utils zstd python3 binutils lintian || exit 1

jobs=$(nproc 2>/dev/null || echo 2)
total_pass=0
total_fail=0
total_skip=0
status=0

run_suite() {  # name build-dir cmake-args...
  name=$1; dir=$2; shift 2
  echo "=== $name build ==="
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; status=1; return
  fi
  if ! cmake --build "$dir"; then
    status=1; return
  fi
  echo "=== $name tests ==="
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 180 \
    >"$dir.ctest.log" 2>&1
  rc=$?
  grep -E 'tests passed|Failed|\*\*\*|Timeout|Exception|No tests' "$dir.ctest.log" | tail -n 40
  line=$(grep -E '% tests passed' "$dir.ctest.log" | tail -n 1)
  n_total=$(echo "$line" | sed -n 's/.* out of \([0-9]*\).*/\1/p')
  n_fail=$(echo "$line" | sed -n 's/.* \([0-9]*\) tests failed.*/\1/p')
  [ -n "$n_total" ] || n_total=0
  [ -n "$n_fail" ] || n_fail=0
  # ctest counts a skipped test (exit 77 where SKIP_RETURN_CODE says so) as passed.
  n_skip=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*Skipped' "$dir.ctest.log")
  total_pass=$((total_pass + n_total - n_fail - n_skip))
  total_skip=$((total_skip + n_skip))
  total_fail=$((total_fail + n_fail))
  # A suite that ran nothing has checked nothing.
  [ "$n_total" -gt 0 ] || { echo "$name: no tests ran"; rc=1; }
  if [ "$rc" -ne 0 ]; then
    status=1
    [ "$n_fail" -eq 0 ] && total_fail=$((total_fail + 1))
    sed -n '/The following tests FAILED/,$p' "$dir.ctest.log"
  fi
}

# Source checks: the include graph of src/ has no cycle between modules, and
# every C++ file is as clang-format lays it out.
for check in scripts/check-include-cycles.sh scripts/check-format.sh; do
  echo "=== $check ==="
  if "$check"; then
    total_pass=$((total_pass + 1))
  else
    total_fail=$((total_fail + 1)); status=1
  fi
done

mkdir -p build
run_suite "test" build/test -DCMAKE_BUILD_TYPE=Debug -DZVORN_WERROR=ON -DZVORN_TESTS=ON

# The layers of the linked program, read from the test build's object files.
echo "=== scripts/check-layers.py ==="
if scripts/check-layers.py build/test; then
  total_pass=$((total_pass + 1))
else
  total_fail=$((total_fail + 1)); status=1
fi
run_suite "sanitized" build/asan -DCMAKE_BUILD_TYPE=Debug -DZVORN_WERROR=ON -DZVORN_TESTS=ON \
  -DZVORN_SANITIZE=ON

# The fuzz stage is part of the run: a script that cannot run fails it.
echo "=== fuzz ==="
if [ -x tests/fuzz/run ] && tests/fuzz/run build/fuzz; then
  total_pass=$((total_pass + 1))
else
  [ -x tests/fuzz/run ] || echo "tests/fuzz/run is missing or not executable"
  total_fail=$((total_fail + 1)); status=1
fi

echo "tests: $total_pass passed, $total_fail failed, $total_skip skipped"
exit $status
