#!/usr/bin/env bash
# Holds the import table of lumora.dll against tests/windows/dll_imports.txt:
# every function the DLL imports must be listed there, and every listed
# function must come with Windows XP or older. Prints the import table with
# the version beside each function.
#
#   tests/windows/imports.sh OBJDUMP DLL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
objdump=$1
dll=$2
list=$here/dll_imports.txt

fail() {
    echo "test-windows: FAILED: $*" >&2
    exit 1
}

# "DLL FUNCTION" a line, the DLL's name in upper case, from objdump -p.
imports_of() {
    "$objdump" -p "$1" | awk '
        /DLL Name:/ { dll = toupper($3); next }
        dll != "" && /^\t[0-9a-f]+\t +[0-9]+ +[^ ]+$/ { print dll, $3 }
        /^ [0-9a-f]+\t/ { dll = "" }' | LC_ALL=C sort -u
}

# The list: "DLL FUNCTION VERSION..." with the DLL in upper case.
allowed=$(awk '!/^#/ && NF >= 3 { dll = toupper($1); $1 = ""; sub(/^ /, ""); print dll, $0 }' "$list" | LC_ALL=C sort -u)
too_new=$(awk '{ v = $3 " " $4; if ($3 != "2000" && $3 != "XP" && v != "NT 3.1" && v != "NT 4.0") print }' <<<"$allowed")
[ -z "$too_new" ] || fail "the list of the DLL's imports names functions newer than Windows XP: $too_new"

table=$(imports_of "$dll")
[ -n "$table" ] || fail "no import table read from $dll"
unlisted=$(LC_ALL=C join -v 1 <(sed 's/ /:/' <<<"$table" | LC_ALL=C sort) \
    <(awk '{ print $1 ":" $2 }' <<<"$allowed" | LC_ALL=C sort) | tr ':' ' ')
[ -z "$unlisted" ] || fail "lumora.dll imports what tests/windows/dll_imports.txt does not list: $(tr '\n' ' ' <<<"$unlisted")"
echo "test-windows: lumora.dll imports $(wc -l <<<"$table") functions, each listed with Windows XP or older:"
LC_ALL=C join <(sed 's/ /:/' <<<"$table" | LC_ALL=C sort) \
    <(awk '{ key = $1 ":" $2; $1 = $2 = ""; sub(/^ +/, ""); print key, $0 }' <<<"$allowed" | LC_ALL=C sort) |
    awk '{ split($1, k, ":"); $1 = ""; printf "  %-13s %-28s %s\n", k[1], k[2], substr($0, 2) }'

