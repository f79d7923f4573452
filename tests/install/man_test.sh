#!/usr/bin/env bash
# The man page of a build: both roff checkers report nothing, man renders it,
# and it names the same options as the tool's --help.
#
#   tests/install/man_test.sh BUILD_DIR
set -euo pipefail

build=$(realpath "$1")
page=$build/lumora2rtf.1

fail() {
    echo "man page test: FAILED: $*" >&2
    exit 1
}

lint=$(mandoc -T lint "$page" 2>&1) || fail "mandoc -T lint: $lint"
[ -z "$lint" ] || fail "mandoc -T lint: $lint"
lint=$(groff -man -ww -z "$page" 2>&1) || fail "groff: $lint"
[ -z "$lint" ] || fail "groff -man -ww -z: $lint"

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
text=$(MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$page" 2>"$errors") || fail "man -l: $(cat "$errors")"
[ ! -s "$errors" ] || fail "man -l: $(cat "$errors")"
version=$("$build/lumora2rtf" --version)
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -q "^$heading\$" <<<"$text" || fail "no section $heading"
done
grep -q "^$version " <<<"$text" || fail "the footer does not show $version"

options() {
    grep -o -- '--[a-z][a-z-]*' | LC_ALL=C sort -u
}
documented=$(options <<<"$text")
offered=$("$build/lumora2rtf" --help | options)
[ "$documented" = "$offered" ] ||
    fail "options of the man page and of --help differ: $(diff <(echo "$offered") <(echo "$documented"))"
echo "man page test: clean, renders, documents $(wc -l <<<"$offered") options"
