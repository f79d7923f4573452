#!/usr/bin/env bash
# The desktop's file type: a private shared-mime-info database made from the
# system's own types and the given entry, asked through xdg-mime as a GNOME
# desktop asks (gio). Documents of every signature are Lumora documents,
# under a .txt name or another; plain text and near-misses of a signature
# stay text/plain. Nothing outside the test's folder is read for types or
# written.
#
#   tests/install/mime_test.sh ENTRY.xml SAMPLE_DOCUMENT
# Exits 77 (skipped) without update-mime-database, xdg-mime or gio.
set -euo pipefail

entry=$(realpath "$1")
sample=$(realpath "$2")
system_types=/usr/share/mime/packages/freedesktop.org.xml
for tool in update-mime-database xdg-mime gio; do
    if ! command -v "$tool" >/dev/null; then
        echo "mime test: SKIPPED: no $tool (packages shared-mime-info, xdg-utils, libglib2.0-bin)"
        exit 77
    fi
done
[ -f "$system_types" ] || { echo "mime test: SKIPPED: no $system_types"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-mime.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "mime test: FAILED: $*" >&2
    exit 1
}

mkdir -p "$work/share/mime/packages" "$work/home/data" "$work/docs"
cp "$system_types" "$entry" "$work/share/mime/packages/"
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_DATA_DIRS=$work/share
export XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
export XDG_CURRENT_DESKTOP=GNOME GIO_USE_VFS=local GSETTINGS_BACKEND=memory
update-mime-database "$work/share/mime" >"$work/update.log" 2>&1 ||
    fail "update-mime-database: $(cat "$work/update.log")"

lumora=application/x-lumora-document
cases=("letter.txt $lumora" "LETTER.DOK $lumora")
cp "$sample" "$work/docs/letter.txt"
cp "$sample" "$work/docs/LETTER.DOK"
for signature in Q7 Q6 Q5 Q4 Q3 V3 X3; do
    printf '.%s  PL       DRLJ4\r\nText\r\n' "$signature" >"$work/docs/$signature.txt"
    cases+=("$signature.txt $lumora")
done
printf 'Dear reader,\nplain text.\n' >"$work/docs/plain.txt"
printf '.q7  pl       DRLJ4\r\nText\r\n' >"$work/docs/lower.txt"
printf '.Q7 PL       DRLJ4\r\nText\r\n' >"$work/docs/onespace.txt"
printf 'Q7  PL       DRLJ4\r\nText\r\n' >"$work/docs/offset0.txt"
cases+=("plain.txt text/plain" "lower.txt text/plain" "onespace.txt text/plain" "offset0.txt text/plain")

for case in "${cases[@]}"; do
    name=${case% *}
    expected=${case#* }
    found=$(xdg-mime query filetype "$work/docs/$name" 2>&1) || fail "xdg-mime query filetype $name: $found"
    [ "$found" = "$expected" ] || fail "$name is $found, not $expected"
done
echo "mime test: the sample letter and the other documents, ${#cases[@]} in all, have their types"
