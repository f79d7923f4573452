#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR, under a prefix other than the
# configured one, and checks what went where; then builds the host program
# host.c against the installed files twice, with pkg-config and with
# find_package(lumora), and requires both to convert the sample letter to the
# same bytes as the installed tool.
#
#   tests/install/install_test.sh BUILD_DIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "install test: FAILED: $*" >&2
    exit 1
}

cached() {
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
version=$(cached CMAKE_PROJECT_VERSION)
libdir=$(cached CMAKE_INSTALL_LIBDIR)
config=$(cached CMAKE_BUILD_TYPE | tr '[:upper:]' '[:lower:]')
[ -n "$version" ] && [ -n "$libdir" ] || fail "$build is no configured build"
# The hosts get the build's own flags: a library built with the sanitizers
# needs hosts built with them.
read -r -a build_flags <<<"$(cached CMAKE_CXX_FLAGS)"

prefix=/opt/lumora
destdir=$work/root
top=$destdir$prefix
DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
    fail "cmake --install failed (see $work/install.log)"

# Everything installed, and nothing else.
expected="bin/lumora2rtf
include/lumora.h
$libdir/cmake/lumora/lumoraConfig.cmake
$libdir/cmake/lumora/lumoraConfigVersion.cmake
$libdir/cmake/lumora/lumoraTargets-$config.cmake
$libdir/cmake/lumora/lumoraTargets.cmake
$libdir/liblumora.so -> liblumora.so.1
$libdir/liblumora.so.1 -> liblumora.so.$version
$libdir/liblumora.so.$version
$libdir/pkgconfig/lumora.pc
share/doc/lumora2rtf/LICENSE
share/doc/lumora2rtf/README.md
share/man/man1/lumora2rtf.1
share/mime/packages/lumora2rtf.xml"
installed=$(cd "$top" && find . \( -type l -printf '%P -> %l\n' \) -o \( -type f -printf '%P\n' \) | LC_ALL=C sort)
[ "$installed" = "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ] ||
    fail "installed files differ: $(diff <(printf '%s\n' "$expected" | LC_ALL=C sort) <(printf '%s\n' "$installed"))"
[ -x "$top/bin/lumora2rtf" ] || fail "bin/lumora2rtf is not executable"

# One version everywhere: the tool, the SONAME, pkg-config and the CMake package.
export PKG_CONFIG_PATH=$top/$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$destdir PKG_CONFIG_LIBDIR=
[ "$("$top/bin/lumora2rtf" --version)" = "lumora2rtf $version" ] || fail "lumora2rtf --version"
soname=$(readelf -d "$top/$libdir/liblumora.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "liblumora.so.${version%%.*}" ] || fail "SONAME $soname"
[ "$(pkg-config --modversion lumora)" = "$version" ] || fail "pkg-config version"
grep -q "^prefix=$prefix\$" "$top/$libdir/pkgconfig/lumora.pc" || fail "lumora.pc does not name the prefix $prefix"
grep -q "set(PACKAGE_VERSION \"$version\")" "$top/$libdir/cmake/lumora/lumoraConfigVersion.cmake" ||
    fail "the CMake package has another version"

# The header declares the two entry points and nothing else, in plain C.
header=$top/include/lumora.h
gcc -std=c89 -pedantic -Wall -Wextra -Werror -fsyntax-only -aux-info "$work/declared" -x c "$header" ||
    fail "lumora.h is no clean C89"
declared=$(sed -n 's|^/\* [^*]* \*/ ||p' "$work/declared")
[ "$declared" = "extern short int dwImportType (char *);
extern short int dwImportDoc (const char *, const char *, const char *);" ] ||
    fail "lumora.h declares: $declared"
macros=$(LC_ALL=C comm -13 <(gcc -E -dM -x c /dev/null | LC_ALL=C sort) <(gcc -E -dM -x c "$header" | LC_ALL=C sort))
[ "$macros" = "#define LUMORA_H " ] || fail "lumora.h leaves macros behind: $macros"

# The host, from C with pkg-config, from C++ (which needs the header's
# extern "C"), and from a CMake project with find_package.
read -r -a flags <<<"$(pkg-config --cflags --libs lumora)"
gcc -std=c89 -pedantic -Wall -Wextra -Werror "${build_flags[@]}" "$here/host.c" "${flags[@]}" -o "$work/host-c" ||
    fail "the C host does not build with pkg-config"
g++ -x c++ -std=c++11 -Wall -Wextra -Werror "${build_flags[@]}" "$here/host.c" -x none "${flags[@]}" -o "$work/host-cxx" ||
    fail "the C++ host does not build with pkg-config"
cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$top" \
    -DCMAKE_C_FLAGS="${build_flags[*]}" >"$work/consumer.log" 2>&1 &&
    cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 ||
    fail "the find_package host does not build: $(cat "$work/consumer.log")"
for host in host-c host-cxx; do
    grep -q "(NEEDED).*\[liblumora.so.${version%%.*}\]" <<<"$(readelf -d "$work/$host")" ||
        fail "$host does not load liblumora by its SONAME"
done

# Every host converts the letter to the installed tool's bytes in the host's RTF.
mkdir "$work/doc"
cp "$root/examples/letter.txt" "$root/examples/programm.txt" "$root/examples/LUWFONTS.INI" "$work/doc/"
"$top/bin/lumora2rtf" --host-rtf "$work/doc/letter.txt" "$work/tool.rtf" || fail "the installed tool failed"
description=$'1 Lumora f\xfcr DOS (*.txt)'
for host in "$work/host-c" "$work/host-cxx" "$work/consumer/host"; do
    name=$(basename "$host")
    output=$(cd "$work/doc" && LD_LIBRARY_PATH=$top/$libdir LUMORA_TRACE= "$host" letter.txt "../$name.rtf" "")
    [ "$output" = "$description"$'\n\n1' ] || fail "$name printed: $output"
    cmp "$work/tool.rtf" "$work/$name.rtf" || fail "$name wrote other bytes than the tool"
    output=$(cd "$work/doc" && LD_LIBRARY_PATH=$top/$libdir LUMORA_TRACE= "$host" missing.txt x.rtf "") &&
        fail "$name: a missing document succeeded"
    [ "$output" = "$description"$'\ndwopen fehlgeschlagen\n-1' ] || fail "$name printed for a missing document: $output"
done
echo "install test: installed under $prefix ($libdir); three hosts convert like the tool"
