#!/usr/bin/env bash
# lumora2rtf.exe under wine writes its texts to a console as the console
# shows them, in the console code pages 850 and 437, and in UTF-8 into a
# file: the help ("für"), a warning naming a DOS name with an umlaut, and a
# message naming a file that the system gave in the ANSI code page.
#
#   tests/windows/console.sh LUMORA2RTF_EXE WORK_DIR
#
# Runs inside the wine prefix that WINEPREFIX names; a console needs a
# terminal, which script(1) gives.
set -euo pipefail
tool=$1
work=$2

fail() {
    echo "test-windows: FAILED: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
cp "$tool" "$work/lumora2rtf.exe"
printf '.X3  PL       \r\n.FI FEHLT\x81.TXT\r\nText\r\n' >"$work/doc.txt"

# What every run must show, in UTF-8 as the terminal gets it.
expected=("Lumora für DOS" "cannot open FEHLTü.TXT" "cannot open Müller.txt")
# The UTF-8 bytes of "für" read in code page 850 or 437, and in 1252.
wrong=("f├╝r" "fÃ¼r")

check() {
    local what=$1 file=$2 text
    # The console draws spaces as cursor moves: compare without them.
    text=$(perl -pe 's/\e\[[0-9;?]*[A-Za-z]//g; s/\s+//g' "$file")
    for want in "${expected[@]}"; do
        [[ "$text" == *"${want// /}"* ]] || fail "$what: no \"$want\" (see $file)"
    done
    for bad in "${wrong[@]}"; do
        [[ "$text" != *"$bad"* ]] || fail "$what: \"$bad\" (see $file)"
    done
}

# Redirected into files: UTF-8.
(cd "$work" && wine lumora2rtf.exe --help >help.out 2>&1 || true)
(cd "$work" && wine lumora2rtf.exe doc.txt doc.rtf >run.out 2>&1 || true)
(cd "$work" && wine lumora2rtf.exe Müller.txt >>run.out 2>&1 || true)
cat "$work/help.out" "$work/run.out" >"$work/redirected.out"
check "redirected into a file" "$work/redirected.out"

if ! command -v script >/dev/null; then
    echo "test-windows: console code pages SKIPPED: no script(1) (package bsdutils)"
    exit 0
fi
allowed=()
for codepage in 850 437; do
    script -qec "cd '$work' && wine cmd /c 'chcp $codepage & lumora2rtf.exe --help & lumora2rtf.exe doc.txt doc.rtf & lumora2rtf.exe Müller.txt'" \
        /dev/null </dev/null >"$work/console-$codepage.out" 2>&1 || true
    if ! perl -pe 's/\e\[[0-9;?]*[A-Za-z]//g' "$work/console-$codepage.out" | grep -aq "code page: $codepage"; then
        echo "test-windows: console code page $codepage SKIPPED: wine does not set it (see $work/console-$codepage.out)"
        continue
    fi
    check "a console in code page $codepage" "$work/console-$codepage.out"
    allowed+=("$codepage")
done
echo "test-windows: lumora2rtf.exe writes UTF-8 into files and its characters to a console" \
    "in code page ${allowed[*]:-(none that wine sets)}"
