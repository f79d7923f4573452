#!/usr/bin/env bash
# Checks the packages that `make package` built: the Debian package's
# contents and fields, lintian (no errors; its warnings are printed), an
# installation with dpkg -i when run as root, and the Windows zip when the
# cross build made one.
#
#   tests/install/package.sh PACKAGE_BUILD [WINDOWS_BUILD]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "$1")
win_build=$(realpath -m "${2:-build-win}")
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-package.XXXXXX")
installed_here=
cleanup() {
    if [ -n "$installed_here" ]; then
        dpkg -P lumora2rtf >"$work/remove.log" 2>&1 || cat "$work/remove.log" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "test-package: FAILED: $*" >&2
    exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb=$build/lumora2rtf_${version}_$arch.deb
[ -f "$deb" ] || fail "no $deb (run make package)"

# What the package installs.
expected="./usr/bin/lumora2rtf
./usr/include/lumora.h
./usr/lib/$multiarch/cmake/lumora/lumoraConfig.cmake
./usr/lib/$multiarch/cmake/lumora/lumoraConfigVersion.cmake
./usr/lib/$multiarch/cmake/lumora/lumoraTargets-release.cmake
./usr/lib/$multiarch/cmake/lumora/lumoraTargets.cmake
./usr/lib/$multiarch/liblumora.so -> liblumora.so.1
./usr/lib/$multiarch/liblumora.so.1 -> liblumora.so.$version
./usr/lib/$multiarch/liblumora.so.$version
./usr/lib/$multiarch/pkgconfig/lumora.pc
./usr/share/doc/lumora2rtf/LICENSE
./usr/share/doc/lumora2rtf/README.md
./usr/share/doc/lumora2rtf/changelog.gz
./usr/share/doc/lumora2rtf/copyright
./usr/share/man/man1/lumora2rtf.1.gz"
listing=$(dpkg-deb -c "$deb")
contents=$(awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' <<<"$listing" | LC_ALL=C sort)
[ "$contents" = "$(LC_ALL=C sort <<<"$expected")" ] ||
    fail "package contents differ: $(diff <(LC_ALL=C sort <<<"$expected") <(echo "$contents"))"
for field in Package:lumora2rtf Version:"$version" Section:text Architecture:"$arch"; do
    [ "$(dpkg-deb -f "$deb" "${field%%:*}")" = "${field#*:}" ] || fail "field ${field%%:*} is not ${field#*:}"
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *"libc6 (>="* ]] || fail "Depends without libc6 from dpkg-shlibdeps: $depends"
[ "$(dpkg-deb -I "$deb" shlibs)" = "liblumora 1 lumora2rtf (>= $version)" ] || fail "shlibs: $(dpkg-deb -I "$deb" shlibs)"
echo "test-package: $(basename "$deb"): $(stat -c %s "$deb") bytes, installed size" \
    "$(dpkg-deb -f "$deb" Installed-Size) KiB; Depends: $depends"

# lintian: errors fail, warnings are shown.
status=0
lintian --tag-display-limit 0 "$deb" >"$work/lintian.out" 2>"$work/lintian.err" || status=$?
case $status in
    0) ;;
    1) fail "lintian errors: $(grep '^E: ' "$work/lintian.out")" ;;
    *) fail "lintian did not run: $(cat "$work/lintian.out" "$work/lintian.err")" ;;
esac
echo "test-package: lintian: no errors, $(grep -c '^W: ' "$work/lintian.out" || true) warnings"
sed -n 's/^W: /  W: /p' "$work/lintian.out"

# dpkg -i, the installed tool and library, and a host built against them.
if [ "$(id -u)" -ne 0 ]; then
    echo "test-package: dpkg -i skipped: not root"
elif [ "$(dpkg-query -W -f '${db:Status-Status}' lumora2rtf 2>/dev/null)" = installed ]; then
    echo "test-package: dpkg -i skipped: lumora2rtf is installed already"
else
    installed_here=yes
    dpkg -i "$deb" >"$work/install.log" 2>&1 || fail "dpkg -i: $(cat "$work/install.log")"
    [ "$(/usr/bin/lumora2rtf --version)" = "lumora2rtf $version" ] || fail "installed lumora2rtf --version"
    mkdir "$work/doc"
    cp "$root/examples/letter.txt" "$root/examples/programm.txt" "$root/examples/LUWFONTS.INI" "$work/doc/"
    /usr/bin/lumora2rtf --host-rtf "$work/doc/letter.txt" "$work/tool.rtf" || fail "the installed tool failed"
    read -r -a flags <<<"$(env -u PKG_CONFIG_PATH pkg-config --cflags --libs lumora)"
    gcc "$here/host.c" "${flags[@]}" -o "$work/host" || fail "no host builds against the installed package"
    (cd "$work/doc" && LUMORA_TRACE= "$work/host" letter.txt ../host.rtf "" >/dev/null) || fail "the host failed"
    cmp "$work/tool.rtf" "$work/host.rtf" || fail "the host wrote other bytes than the tool"
    dpkg -P lumora2rtf >"$work/remove.log" 2>&1 || fail "dpkg -P: $(cat "$work/remove.log")"
    installed_here=
    [ ! -e /usr/bin/lumora2rtf ] || fail "dpkg -P left /usr/bin/lumora2rtf"
    [ -z "$(dpkg-query -W -f '${db:Status-Status}' lumora2rtf 2>/dev/null)" ] || fail "dpkg -P left the package behind"
    echo "test-package: dpkg -i installed it; the tool and a host built with pkg-config convert alike; dpkg -P removed it"
fi

# The Windows zip.
zip=$win_build/lumora2rtf-$version-win32.zip
if [ ! -f "$zip" ]; then
    echo "test-package: no $zip (no mingw-w64 cross build)"
    exit 0
fi
top=lumora2rtf-$version-win32
names=$(cd "$work" && cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
expected="$top/LICENSE
$top/README.md
$top/lumora.dll
$top/lumora.h"
if [ -f "$win_build/tool/lumora2rtf.exe" ]; then
    expected+=$'\n'"$top/lumora2rtf.exe"
fi
[ "$names" = "$(LC_ALL=C sort <<<"$expected")" ] ||
    fail "zip contents differ: $(diff <(LC_ALL=C sort <<<"$expected") <(echo "$names"))"
(cd "$work" && cmake -E tar xf "$zip")
cmp "$work/$top/lumora.dll" "$win_build/lumora.dll" || fail "the zip holds another lumora.dll"
cmp "$work/$top/lumora.h" "$root/include/lumora.h" || fail "the zip holds another lumora.h"
echo "test-package: $(basename "$zip"): $(stat -c %s "$zip") bytes: $(tr '\n' ' ' <<<"${names//$top\//}")"
