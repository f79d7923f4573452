#!/usr/bin/env bash
# Checks the Windows zip that `make package` built: its files, the CR LF line
# ends of its text files, the version resources of the DLL and the tool, and
# that a host built with lumora.h links against the zip's import library and
# against one made from its .def file, as another compiler's tools make it
# (run under wine where it is installed).
#
#   tests/windows/zip.sh WINDOWS_BUILD VERSION
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win_build=$(realpath -m "$1")
version=$2
zip=$win_build/lumora2rtf-$version-win32.zip

fail() {
    echo "test-package: FAILED: $*" >&2
    exit 1
}

if [ ! -f "$zip" ]; then
    echo "test-package: no $zip (no mingw-w64 cross build)"
    exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT

top=lumora2rtf-$version-win32
names=$(cd "$work" && cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
expected="$top/LICENSE
$top/README.md
$top/liblumora.dll.a
$top/lumora.def
$top/lumora.dll
$top/lumora.h"
if [ -f "$win_build/tool/lumora2rtf.exe" ]; then
    expected+=$'\n'"$top/lumora2rtf.exe"
fi
[ "$names" = "$(LC_ALL=C sort <<<"$expected")" ] ||
    fail "zip contents differ: $(diff <(LC_ALL=C sort <<<"$expected") <(echo "$names"))"
(cd "$work" && cmake -E tar xf "$zip")
unpacked=$work/$top
cmp "$unpacked/lumora.dll" "$win_build/lumora.dll" || fail "the zip holds another lumora.dll"

# The text files: every line ends in CR LF, and the text is the source's.
for text in LICENSE:LICENSE README.md:README.md lumora.h:include/lumora.h lumora.def:include/lumora.def; do
    name=${text%%:*}
    ! perl -0777 -ne 'exit(/(?<!\r)\n/ ? 0 : 1)' "$unpacked/$name" || fail "$name in the zip has a line end without CR"
    cmp -s <(tr -d '\r' <"$unpacked/$name") "$root/${text#*:}" || fail "$name in the zip is not the source's text"
done

# The version resources, as windres reads them back.
windres=i686-w64-mingw32-windres
if command -v "$windres" >/dev/null; then
    comma_version=${version//./, }
    for binary in lumora.dll lumora2rtf.exe; do
        [ -f "$unpacked/$binary" ] || continue
        resource=$("$windres" -i "$unpacked/$binary" -O rc 2>/dev/null) || fail "$binary has no resources"
        grep -q "FILEVERSION $comma_version, 0\$" <<<"$resource" || fail "$binary: no FILEVERSION $version"
        grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resource" || fail "$binary: no ProductVersion $version"
        grep -q "VALUE \"OriginalFilename\", \"$binary\"" <<<"$resource" || fail "$binary: another OriginalFilename"
    done
fi

# A host linked against the zip's import library, and against one that
# dlltool makes from the zip's .def file.
compiler=i686-w64-mingw32-gcc-win32
if ! command -v "$compiler" >/dev/null; then
    echo "test-package: $(basename "$zip"): $(tr '\n' ' ' <<<"${names//$top\//}"); no host linked (no $compiler)"
    exit 0
fi
mkdir "$work/from-def"
i686-w64-mingw32-dlltool --kill-at -d "$unpacked/lumora.def" -l "$work/from-def/liblumora.dll.a"
for library in "$unpacked" "$work/from-def"; do
    "$compiler" -I "$unpacked" "$root/tests/install/host.c" -L "$library" -llumora -o "$library/host.exe" ||
        fail "no host links against $library/liblumora.dll.a"
done
linked="a host links against the import library and against one from the .def"
if command -v wine >/dev/null && command -v wineserver >/dev/null; then
    export WINEPREFIX=$work/wineprefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
    if wineboot -i >"$work/wineboot.log" 2>&1; then
        cp "$root/examples/letter.txt" "$root/examples/LUWFONTS.INI" "$unpacked/lumora.dll" "$work/"
        for library in "$unpacked" "$work/from-def"; do
            cp "$library/host.exe" "$work/host.exe"
            (cd "$work" && wine host.exe letter.txt letter.rtf "" >host.out 2>&1) ||
                fail "the host linked against $library/liblumora.dll.a failed: $(cat "$work/host.out")"
            [ "$(tail -n 1 "$work/host.out" | tr -d '\r')" = 1 ] || fail "the host's conversion failed: $(cat "$work/host.out")"
            mv "$work/letter.rtf" "$library/letter.rtf"
        done
        cmp -s "$unpacked/letter.rtf" "$work/from-def/letter.rtf" || fail "the two hosts wrote other RTF"
        linked+=" and converts the sample letter under wine"
    fi
fi
echo "test-package: $(basename "$zip"): $(stat -c %s "$zip") bytes: $(tr '\n' ' ' <<<"${names//$top\//}")"
echo "test-package: the zip's text files have CR LF line ends; lumora.dll and lumora2rtf.exe carry version $version; $linked"
