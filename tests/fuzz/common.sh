# Shared by tests/fuzz/run and tests/fuzz/campaign (sourced, run from the top
# of the repository): configuring the fuzz build, building a target, finding
# its program and its dictionary.

configure_fuzz_build() {  # build-dir
  mkdir -p "$1/artifacts" || return 1
  if ! CXX=clang++ cmake -S . -B "$1" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVORN_FUZZ=ON -DZVORN_TESTS=ON \
      >"$1/configure.log" 2>&1; then
    cat "$1/configure.log"
    return 1
  fi
}

build_fuzz_target() {  # build-dir name
  if ! cmake --build "$1" --target "$2" >"$1/$2.build.log" 2>&1; then
    tail -n 40 "$1/$2.build.log"
    return 1
  fi
  [ -n "$(fuzz_target_path "$1" "$2")" ]
}

fuzz_target_path() {  # build-dir name
  find "$1" -name "$2" -type f -perm -u+x | head -n 1
}

# The -dict flag for a target that has a dictionary, nothing otherwise.
fuzz_dict_flag() {  # name
  [ -f "tests/fuzz/$1.dict" ] && echo "-dict=tests/fuzz/$1.dict"
}
