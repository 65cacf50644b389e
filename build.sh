#!/bin/sh
# Builds zvorn and vornkey (release) into build/release, installing the
# Debian packages the build needs when they are missing.
set -e
cd "$(dirname "$0")"
scripts/install-deps.sh cmake ninja-build g++ libncurses-dev libutf8proc-dev gzip libre2-dev
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZVORN_TESTS=OFF >/dev/null
cmake --build build/release
