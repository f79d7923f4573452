#!/usr/bin/env bash
# Builds the Debian source package and the three binary packages with
# dpkg-buildpackage from a copy of the sources in BUILD_DIR, so that its
# results (the .dsc, the source tarball, the .deb files, .buildinfo and
# .changes) land in BUILD_DIR and nothing is written beside the checkout.
#
#   cmake/debian-package.sh BUILD_DIR [JOBS]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(realpath "$1")
jobs=${2:-$(nproc)}
package=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Source)
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
tree=$build/$package-$version

# The files of the checkout, without build folders: those git knows or would
# add when it is a git checkout, otherwise everything but build*/, .git and
# the demo's RTF (what an earlier dpkg-buildpackage in the checkout left,
# debian/rules clean removes from the copy).
rm -rf "$tree" "$build"/*.deb "$build"/*.dsc "$build"/*.tar.* "$build"/*.buildinfo "$build"/*.changes
mkdir -p "$tree"
if git -C "$root" rev-parse --show-toplevel >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' name; do
            [ -e "$name" ] && printf '%s\0' "$name"
        done | tar --null -T - -cf -) | tar -xf - -C "$tree"
else
    tar -C "$root" --exclude='./build*' --exclude=./.git --exclude='./examples/*.rtf' -cf - . |
        tar -xf - -C "$tree"
fi

log=$build/dpkg-buildpackage.log
echo "package: dpkg-buildpackage -us -uc in $tree (log: $log)"
if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -us -uc) >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "package: dpkg-buildpackage failed; the whole log is $log" >&2
    exit 1
fi
rm -rf "$tree"
(cd "$build" && ls -1 ./*.deb ./*.dsc ./*.tar.* ./*.buildinfo ./*.changes | sed "s|^./|package: |")
