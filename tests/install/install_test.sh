#!/bin/sh
# Installs a build of its own into a temporary prefix (its name holds a
# blank) and checks what a user gets: exactly the expected files, working
# programs, manual pages that man finds there; then builds the Debian package
# of the same sources for /usr and checks its fields, its computed
# dependencies, its files, its "pager" alternative (in a root of its own)
# and what lintian says of it. A search of the installed pager loads the
# installed filter module, and finds the same without it.
# usage: install_test.sh SOURCE_DIR WORK_DIR
set -u
src=$1
work=$2
prefix="$work/the prefix"
build=$work/build
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
export HOME="$work/home"
mkdir -p "$HOME"
unset VORN VORNHELP VORNOPEN VORNCLOSE

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZVORN_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; fail "configure"; }
cmake --build "$build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build"; }
cmake --install "$build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }

# Exactly these files, nothing else.
expected="./bin/vornkey
./bin/zvorn
./lib/zvorn/zvorn-re2.so
./share/doc/zvorn/changelog.gz
./share/doc/zvorn/copyright
./share/man/man1/vornkey.1.gz
./share/man/man1/zvorn.1.gz
./share/zvorn/zvorn.gb"
got=$(cd "$prefix" && find . ! -type d | LC_ALL=C sort)
[ "$got" = "$expected" ] || fail "installed files:
$got
expected:
$expected"
cmp -s "$prefix/share/zvorn/zvorn.gb" "$src/docs/zvorn.gb" || fail "the installed help file differs"
zcat "$prefix/share/man/man1/zvorn.1.gz" | grep -qxF ".B $prefix/share/zvorn/zvorn.gb" \
  || fail "the installed manual page does not name the installed help file"
# Compressed with -9n: no name or time in the gzip header, so that the
# same sources give the same bytes.
for f in man/man1/zvorn.1.gz man/man1/vornkey.1.gz doc/zvorn/changelog.gz; do
  [ "$(od -An -tx1 -j3 -N5 "$prefix/share/$f" | tr -d ' \n')" = 0000000000 ] \
    || fail "$f holds a name or a time"
  [ "$(od -An -tx1 -j8 -N1 "$prefix/share/$f" | tr -d ' \n')" = 02 ] || fail "$f is not gzip -9"
done
cmp -s "$prefix/share/doc/zvorn/copyright" "$src/docs/copyright" || fail "the copyright file differs"

# The installed programs run.
"$prefix/bin/zvorn" --version 2>&1 | grep -q "zvorn  version 290" || fail "zvorn --version"
"$prefix/bin/vornkey" -V | grep -q "vornkey  version 290" || fail "vornkey -V"
printf 'x quit\n' >"$work/keys"
"$prefix/bin/vornkey" -o "$work/keys.bin" "$work/keys" || fail "vornkey compiling"
printf 'copied\n' | "$prefix/bin/zvorn" -k "$work/keys.bin" | grep -qx copied || fail "zvorn copying"

# The installed pager's first search (-p) loads the installed filter module
# and RE2 with it (the files mapped into the process while the found line is
# on the screen); with the module gone it finds the line all the same, with
# neither loaded (not the module of the build tree either).
module="$prefix/lib/zvorn/zvorn-re2.so"
mapped=$(python3 "$src/tests/install/search_module.py" "$prefix/bin/zvorn" "$work") \
  || fail "a search of the installed pager"
printf '%s\n' "$mapped" | grep -qxF "$module" || fail "the search did not load $module: $mapped"
printf '%s\n' "$mapped" | grep -q '/libre2\.so' || fail "the search did not load RE2: $mapped"
mv "$module" "$module.away" || fail "moving the module away"
mapped=$(python3 "$src/tests/install/search_module.py" "$prefix/bin/zvorn" "$work") \
  || fail "a search of the installed pager without its module"
[ -z "$mapped" ] || fail "without the installed module the search loaded: $mapped"
mv "$module.away" "$module" || fail "moving the module back"

# With no VORNHELP the installed pager shows the help file of its prefix,
# not the one of the source tree: a line added to the installed file alone
# comes out of --help, which copies the help file into a pipe.
echo "the installed help file" >>"$prefix/share/zvorn/zvorn.gb"
shown=$("$prefix/bin/zvorn" --help </dev/null)
[ "$shown" = "$(cat "$prefix/share/zvorn/zvorn.gb")" ] || fail "zvorn --help is not the help file"
[ "$(printf '%s\n' "$shown" | tail -n 1)" = "the installed help file" ] \
  || fail "zvorn --help did not show the installed help file"

# man finds the pages of the prefix.
found=$(MANPATH="$prefix/share/man" man -w zvorn 2>/dev/null)
[ "$found" = "$prefix/share/man/man1/zvorn.1.gz" ] || fail "man -w zvorn gave '$found'"
MANPATH="$prefix/share/man" LC_ALL=C MANWIDTH=80 man vornkey 2>/dev/null | col -b \
  | grep -q "compile key bindings for the zvorn pager" || fail "man vornkey"

# The Debian package, where the tools to build and read it exist; without
# them the test reports a skip (77), as the package went unchecked.
if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null \
  || ! command -v lintian >/dev/null; then
  echo "install checks passed; no dpkg-deb, dpkg-shlibdeps or lintian, package not checked"
  exit 77
fi
# A build that would show the build tree's help file is refused: its
# program holds the paths of the build and source trees.
cmake -DCMAKE_INSTALL_PREFIX=/usr "$build" >>"$work/configure.log" 2>&1 || fail "configure for /usr"
cmake --build "$build" >>"$work/build.log" 2>&1 || fail "build for /usr"
(cd "$build" && cpack -G DEB) >"$work/cpack-refused.log" 2>&1 \
  && fail "cpack packaged a program that holds the build tree's paths"
grep -q "ZVORN_BUILD_TREE_HELP=OFF" "$work/cpack-refused.log" \
  || { cat "$work/cpack-refused.log"; fail "cpack refused without saying why"; }
rm -f "$build"/zvorn_290_*.deb
cmake -DZVORN_BUILD_TREE_HELP=OFF "$build" >>"$work/configure.log" 2>&1 || fail "configure the package"
cmake --build "$build" >>"$work/build.log" 2>&1 || fail "build the package"
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$build"/zvorn_290_*.deb 2>/dev/null)
[ -f "$deb" ] || fail "no zvorn_290_*.deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = zvorn ] || fail "Package: $(field Package)"
[ "$(field Version)" = 290 ] || fail "Version: $(field Version)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | head -n 1 | grep -q pager || fail "Description: $(field Description)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
# The dependencies on the terminal library and on RE2 come from the
# binaries: each names the package that holds the library the program or
# the filter module is linked with.
depends_on_library_of() {  # binary library-name
  lib=$(ldd "$1" | sed -n "s/^[[:space:]]*\($2[^ ]*\) => \([^ ]*\).*/\2/p")
  [ -n "$lib" ] || fail "$1 is not linked with $2"
  package=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | sed -n '1s/:.*//p')
  [ -z "$package" ] && package=$(dpkg -S "$lib" 2>/dev/null | sed -n '1s/:.*//p')
  [ -n "$package" ] || fail "no package holds $lib"
  field Depends | tr ',' '\n' | grep -q "^ *${package%%:*} (>= " \
    || fail "Depends: $(field Depends) lacks $package"
}
depends_on_library_of "$build/zvorn" libtinfo
depends_on_library_of "$build/zvorn-re2.so" libre2
# The pager itself starts without RE2 and the shared C++ library.
ldd "$build/zvorn" | grep -q 'libre2\|libstdc++' && fail "zvorn is linked with RE2 or libstdc++"

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
[ -n "$multiarch" ] || fail "dpkg-architecture gives no multiarch name"
expected="./usr/bin/vornkey
./usr/bin/zvorn
./usr/lib/$multiarch/zvorn/zvorn-re2.so
./usr/share/doc/zvorn/changelog.gz
./usr/share/doc/zvorn/copyright
./usr/share/man/man1/vornkey.1.gz
./usr/share/man/man1/zvorn.1.gz
./usr/share/zvorn/zvorn.gb"
got=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | LC_ALL=C sort)
[ "$got" = "$expected" ] || fail "package files:
$got
expected:
$expected"
root=$work/root
mkdir -p "$root" && dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
zcat "$root/usr/share/man/man1/zvorn.1.gz" | grep -qxF ".B /usr/share/zvorn/zvorn.gb" \
  || fail "the packaged manual page does not name /usr/share/zvorn/zvorn.gb"
"$root/usr/bin/vornkey" -V | grep -q "version 290" || fail "packaged vornkey"
# The packaged program holds no path of the trees it was built in, and
# looks for its help file where the package puts it.
for tree in "$build" "$src"; do
  for f in usr/bin/zvorn "usr/lib/$multiarch/zvorn/zvorn-re2.so"; do
    ! grep -qF "$tree" "$root/$f" || fail "the packaged $f holds $tree"
  done
done
grep -qF /usr/share/zvorn/zvorn.gb "$root/usr/bin/zvorn" \
  || fail "the packaged zvorn does not name /usr/share/zvorn/zvorn.gb"
grep -qF "/usr/lib/$multiarch/zvorn/zvorn-re2.so" "$root/usr/bin/zvorn" \
  || fail "the packaged zvorn does not name /usr/lib/$multiarch/zvorn/zvorn-re2.so"

# The maintainer scripts, run in a root of their own (DPKG_ROOT): postinst
# makes zvorn the "pager" alternative, above a pager of the usual priority,
# with its manual page as pager(1); prerm gives the place back.
dpkg-deb -e "$deb" "$work/control" || fail "dpkg-deb -e"
mkdir -p "$root/etc/alternatives" "$root/var/lib/dpkg/alternatives"
printf '#!/bin/sh\n' >"$root/usr/bin/other-pager" && chmod +x "$root/usr/bin/other-pager"
alternatives() { DPKG_ROOT=$root update-alternatives "$@" >>"$work/alternatives.log" 2>&1; }
alternatives --install /usr/bin/pager pager /usr/bin/other-pager 77 || fail "a pager of priority 77"
DPKG_ROOT=$root sh "$work/control/postinst" configure >>"$work/alternatives.log" 2>&1 \
  || { cat "$work/alternatives.log"; fail "postinst configure"; }
[ "$(readlink "$root/usr/bin/pager")" = /etc/alternatives/pager ] || fail "no /usr/bin/pager link"
[ "$(readlink "$root/etc/alternatives/pager")" = /usr/bin/zvorn ] \
  || fail "pager is $(readlink "$root/etc/alternatives/pager"), not zvorn"
[ "$(readlink "$root/etc/alternatives/pager.1.gz")" = /usr/share/man/man1/zvorn.1.gz ] \
  || fail "pager(1) is not zvorn's manual page"
DPKG_ROOT=$root sh "$work/control/prerm" remove >>"$work/alternatives.log" 2>&1 || fail "prerm remove"
[ "$(readlink "$root/etc/alternatives/pager")" = /usr/bin/other-pager ] \
  || fail "after prerm pager is $(readlink "$root/etc/alternatives/pager")"

# lintian, Debian's package checker, finds no error (warnings are shown).
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
grep -v "root privileges" "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"
[ "$lintian_status" -le 1 ] || fail "lintian did not run (status $lintian_status)"
echo "install and package checks passed"
