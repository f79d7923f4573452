#!/usr/bin/env bash
# Checks the packages that `make package` built: the three Debian packages'
# contents, fields, symbols and maintainer scripts, lintian on the whole
# upload (no errors and no warnings; what else it says is printed),
# hardening-check on the library and the tool, the desktop's file type from
# the packaged entry, an installation of the three with dpkg -i and their
# purge when run as root, and the Windows zip when the cross build made one.
#
#   tests/install/package.sh PACKAGE_BUILD [WINDOWS_BUILD]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "$1")
win_build=$(realpath -m "${2:-build-win}")
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-package.XXXXXX")
packages=(liblumora1 liblumora-dev lumora2rtf)
installed_here=
cleanup() {
    if [ -n "$installed_here" ]; then
        dpkg -P "${packages[@]}" >"$work/remove.log" 2>&1 || cat "$work/remove.log" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "test-package: FAILED: $*" >&2
    exit 1
}

source=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Source)
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
lib=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
changes=$build/${source}_${version}_$arch.changes
[ -f "$changes" ] || fail "no $changes (run make package)"
[ -f "$build/${source}_$version.dsc" ] || fail "no source package ${source}_$version.dsc"

# What each package installs.
declare -A expected
expected[liblumora1]="./$lib/liblumora.so.1 -> liblumora.so.$version
./$lib/liblumora.so.$version
./usr/share/doc/liblumora1/changelog.gz
./usr/share/doc/liblumora1/copyright"
expected[liblumora-dev]="./$lib/cmake/lumora/lumoraConfig.cmake
./$lib/cmake/lumora/lumoraConfigVersion.cmake
./$lib/cmake/lumora/lumoraTargets-none.cmake
./$lib/cmake/lumora/lumoraTargets.cmake
./$lib/liblumora.so -> liblumora.so.1
./$lib/pkgconfig/lumora.pc
./usr/include/lumora.h
./usr/share/doc/liblumora-dev/changelog.gz
./usr/share/doc/liblumora-dev/copyright"
expected[lumora2rtf]="./usr/bin/lumora2rtf
./usr/share/doc/lumora2rtf/README.md.gz
./usr/share/doc/lumora2rtf/changelog.gz
./usr/share/doc/lumora2rtf/copyright
./usr/share/doc/lumora2rtf/examples/LUWFONTS.INI
./usr/share/doc/lumora2rtf/examples/letter.txt
./usr/share/doc/lumora2rtf/examples/programm.txt
./usr/share/doc/lumora2rtf/examples/user.ini
./usr/share/man/man1/lumora2rtf.1.gz
./usr/share/mime/packages/lumora2rtf.xml"
declare -A section=([liblumora1]=libs [liblumora-dev]=libdevel [lumora2rtf]=text)
declare -A multiarch=([liblumora1]=same [liblumora-dev]=same [lumora2rtf]=foreign)

mkdir "$work/tree"
for package in "${packages[@]}"; do
    deb=$build/${package}_${version}_$arch.deb
    [ -f "$deb" ] || fail "no $deb"
    contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' |
        LC_ALL=C sort)
    want=$(LC_ALL=C sort <<<"${expected[$package]}")
    [ "$contents" = "$want" ] || fail "$package contents differ: $(diff <(echo "$want") <(echo "$contents"))"
    for field in Package:"$package" Source:"$source" Version:"$version" Architecture:"$arch" \
        Section:"${section[$package]}" Multi-Arch:"${multiarch[$package]}"; do
        value=$(dpkg-deb -f "$deb" "${field%%:*}")
        # A package named like its source has no Source field.
        [ "$field" != Source:"$package" ] || value=${value:-$package}
        [ "$value" = "${field#*:}" ] || fail "$package: ${field%%:*} is '$value', not '${field#*:}'"
    done
    # The shared library is registered by dpkg's ldconfig trigger alone.
    dpkg-deb -e "$deb" "$work/control-$package"
    for script in preinst postinst prerm postrm; do
        ! grep -qs ldconfig "$work/control-$package/$script" || fail "$package's $script calls ldconfig"
    done
    dpkg-deb -x "$deb" "$work/tree"
    echo "test-package: $(basename "$deb"): $(stat -c %s "$deb") bytes;" \
        "Depends: $(dpkg-deb -f "$deb" Depends)"
done

# The library's dependencies come from dpkg-shlibdeps, its users' from the
# symbols file; the tool has the converter linked in and needs no liblumora1.
depends() {
    dpkg-deb -f "$build/${1}_${version}_$arch.deb" Depends
}
[[ "$(depends liblumora1)" == *"libc6 (>="* ]] || fail "liblumora1 Depends without libc6: $(depends liblumora1)"
[[ "$(depends liblumora-dev)" == "liblumora1 (= $version)"* ]] || fail "liblumora-dev Depends: $(depends liblumora-dev)"
[[ "$(depends lumora2rtf)" == *"libc6 (>="* ]] || fail "lumora2rtf Depends without libc6: $(depends lumora2rtf)"
[[ "$(depends lumora2rtf)" != *liblumora* ]] || fail "lumora2rtf depends on the library: $(depends lumora2rtf)"
! grep -q 'NEEDED.*liblumora' <<<"$(readelf -d "$work/tree/usr/bin/lumora2rtf")" || fail "lumora2rtf loads liblumora"
[ "$(grep -v '^#' "$work/control-liblumora1/triggers")" = "activate-noawait ldconfig" ] ||
    fail "liblumora1's triggers: $(cat "$work/control-liblumora1/triggers")"
symbols=$(grep '^ ' "$work/control-liblumora1/symbols")
[ "$symbols" = " dwImportDoc@Base 1.0.0
 dwImportType@Base 1.0.0" ] || fail "liblumora1's symbols: $symbols"
exported=$(nm -D --defined-only "$work/tree/$lib/liblumora.so.$version" | awk '{ print $3 }' | LC_ALL=C sort)
[ "$exported" = $'dwImportDoc\ndwImportType' ] || fail "liblumora exports: $exported"
for licence in MIT BSD-3-Clause; do
    grep -q "^License: $licence\$" "$work/tree/usr/share/doc/lumora2rtf/copyright" ||
        fail "lumora2rtf's copyright file does not give the $licence licence"
done

# lintian on the upload, source package included: errors and warnings fail,
# the informational and pedantic tags are shown.
status=0
lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 "$changes" \
    >"$work/lintian.out" 2>"$work/lintian.err" || status=$?
[ $status -eq 0 ] || fail "lintian (exit $status): $(cat "$work/lintian.out" "$work/lintian.err")"
echo "test-package: lintian: no errors, no warnings; $(grep -c '^[IP]: ' "$work/lintian.out" || true) other tags"
sed -n 's/^\([IP]: \)/  \1/p' "$work/lintian.out"

# The flags of dpkg-buildflags reached both binaries (hardening-check cannot
# see control-flow protection in what this compiler makes).
hardening-check --nocfprotection "$work/tree/usr/bin/lumora2rtf" "$work/tree/$lib/liblumora.so.$version" \
    >"$work/hardening.out" 2>&1 || fail "hardening-check: $(cat "$work/hardening.out")"
echo "test-package: hardening-check:"
sed -e "s|^$work/tree/|  /|" -e t -e 's|^ |    |' "$work/hardening.out"

# The desktop knows the documents from the entry the tool's package installs.
status=0
"$here/mime_test.sh" "$work/tree/usr/share/mime/packages/lumora2rtf.xml" \
    "$work/tree/usr/share/doc/lumora2rtf/examples/letter.txt" >"$work/mime.out" 2>&1 || status=$?
[ $status -eq 0 ] || [ $status -eq 77 ] || fail "the packaged file type: $(cat "$work/mime.out")"
sed 's/^/test-package: /' "$work/mime.out"

# dpkg -i, the installed tool and library, and hosts built against them.
registered() {
    grep -qx 'application/x-lumora-document' /usr/share/mime/types 2>/dev/null
}
mime_database=
# (A pipe into grep -q could fail on its writer's SIGPIPE: the outputs are
# read whole.)
status_of() {
    dpkg-query -W -f '${db:Status-Status}\n' "$@" 2>/dev/null || true
}
if grep -qx installed <<<"$(status_of shared-mime-info)"; then
    mime_database=yes
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "test-package: dpkg -i SKIPPED: not root"
elif grep -qx installed <<<"$(status_of "${packages[@]}")"; then
    echo "test-package: dpkg -i SKIPPED: a lumora package is installed already"
else
    installed_here=yes
    debs=()
    for package in "${packages[@]}"; do
        debs+=("$build/${package}_${version}_$arch.deb")
    done
    dpkg -i "${debs[@]}" >"$work/install.log" 2>&1 || fail "dpkg -i: $(cat "$work/install.log")"
    for package in "${packages[@]}"; do
        [ "$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null)" = installed ] ||
            fail "dpkg -i left $package uninstalled: $(cat "$work/install.log")"
    done
    [ "$(/usr/bin/lumora2rtf --version)" = "lumora2rtf $version" ] || fail "installed lumora2rtf --version"
    grep -q "liblumora.so.1 .*=> .*/liblumora.so.1$" <<<"$(ldconfig -p)" || fail "the ldconfig trigger did not run"
    [ -z "$mime_database" ] || registered || fail "the shared-mime-info trigger did not register the type"
    mkdir "$work/doc"
    cp /usr/share/doc/lumora2rtf/examples/* "$work/doc/"
    /usr/bin/lumora2rtf --host-rtf "$work/doc/letter.txt" "$work/tool.rtf" || fail "the installed tool failed"
    read -r -a flags <<<"$(env -u PKG_CONFIG_PATH pkg-config --cflags --libs lumora)"
    gcc "$here/host.c" "${flags[@]}" -o "$work/host" || fail "no host builds against liblumora-dev with pkg-config"
    cmake -S "$here/consumer" -B "$work/consumer" >"$work/consumer.log" 2>&1 &&
        cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 ||
        fail "no host builds against liblumora-dev with find_package: $(cat "$work/consumer.log")"
    for host in "$work/host" "$work/consumer/host"; do
        rm -f "$work/host.rtf"
        (cd "$work/doc" && LUMORA_TRACE= "$host" letter.txt ../host.rtf "" >/dev/null) || fail "$host failed"
        cmp "$work/tool.rtf" "$work/host.rtf" || fail "$host wrote other bytes than the tool"
    done
    dpkg -P "${packages[@]}" >"$work/remove.log" 2>&1 || fail "dpkg -P: $(cat "$work/remove.log")"
    installed_here=
    for path in /usr/bin/lumora2rtf "/$lib/liblumora.so.1" /usr/include/lumora.h /usr/share/mime/packages/lumora2rtf.xml; do
        [ ! -e "$path" ] || fail "dpkg -P left $path"
    done
    ! grep -q liblumora <<<"$(ldconfig -p)" || fail "liblumora is still in the linker cache"
    [ -z "$mime_database" ] || ! registered || fail "the type is still in the mime database"
    echo "test-package: dpkg -i installed the three; the triggers registered the library and the type;" \
        "the tool and hosts built with pkg-config and find_package convert alike; dpkg -P removed them"
fi

# The Windows zip: tests/windows/zip.sh checks it.
"$root/tests/windows/zip.sh" "$win_build" "$version"
