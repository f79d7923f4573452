#!/usr/bin/env bash
# Converts every document of the Linux test suite twice, with the Linux
# library and with lumora.dll under wine, and requires the same bytes from
# both: the RTF, the results, the files left beside the document, the trace
# (whose line ends are CR LF on Windows) and the open-error notices (a line
# on standard error on Linux, a message box on Windows, each in UTF-8 as shown).
# Then the command-line tool: lumora2rtf and lumora2rtf.exe under wine convert
# the same documents, one by one and in one batch run, to the same files,
# messages and exit status.
#
#   tests/windows/compare.sh [LINUX_BUILD [WINDOWS_BUILD]]
#
# LINUX_BUILD (default build) must be configured; WINDOWS_BUILD (default
# build-win) is configured here with the mingw-w64 toolchain. Without the
# cross compiler or wine the comparison is skipped, not failed.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
linux_build=$(realpath -m "${1:-build}")
win_build=$(realpath -m "${2:-build-win}")
objdump=i686-w64-mingw32-objdump

skip() {
    echo "test-windows: SKIPPED: $*"
    exit 0
}

fail() {
    echo "test-windows: FAILED: $*" >&2
    exit 1
}

command -v i686-w64-mingw32-g++-win32 >/dev/null ||
    skip "no i686 mingw-w64 cross compiler (packages mingw-w64, g++-mingw-w64-i686)"
command -v "$objdump" >/dev/null || skip "no $objdump (package binutils-mingw-w64-i686)"
command -v wine >/dev/null || skip "no wine (packages wine, wine32)"
command -v wineserver >/dev/null || skip "no wineserver (packages wine, wine32)"
if command -v dpkg >/dev/null && ! dpkg -s wine32:i386 >/dev/null 2>&1; then
    skip "no 32-bit wine (package wine32, after dpkg --add-architecture i386)"
fi

# The two builds.
cmake --build "$linux_build" -j "${JOBS:-$(nproc)}" --target lumora lumora_host lumora_tests >/dev/null
cmake -S "$root" -B "$win_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$win_build" -j "${JOBS:-$(nproc)}" --target lumora lumora_host lumora_scan_paths >/dev/null
dll=$win_build/lumora.dll
host=$win_build/lumora_host.exe
# lumora2rtf.exe, built with the posix thread model beside the DLL's build.
tool=
if grep -q '^LUMORA_WINDOWS_TOOL:BOOL=ON$' "$win_build/CMakeCache.txt"; then
    cmake --build "$win_build" -j "${JOBS:-$(nproc)}" --target lumora2rtf_exe >/dev/null
    tool=$win_build/tool/lumora2rtf.exe
fi

# Both need only system DLLs: the runtimes, winpthreads included, are linked in.
system_only() {
    local name
    for name in $("$objdump" -p "$1" | awk '/DLL Name:/ { print $3 }' | sort -u); do
        case ${name^^} in
            KERNEL32.DLL | USER32.DLL | MSVCRT.DLL) ;;
            *) fail "$(basename "$1") needs $name" ;;
        esac
    done
}
system_only "$dll"
[ -z "$tool" ] || system_only "$tool"
# The DLL loads on the host's Windows: it imports nothing newer than XP.
"$root/tests/windows/imports.sh" "$objdump" "$dll"

# The DLL exports the two entry points by name and nothing else.
dump=$("$objdump" -p "$dll")
exports=$(printf "%s\n" "$dump" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
    table && /^$/ { table = 0 }
    table { print $NF }' | sort | tr "\n" " ")
[ "$exports" = "dwImportDoc dwImportType " ] || fail "lumora.dll exports: $exports"
imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/ { print $3 }' | sort -u | tr '\n' ' ')
ordinals=$(printf '%s\n' "$dump" | awk '
    /^Export Address Table -- Ordinal Base/ { base = $NF }
    /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
    table && /^$/ { table = 0 }
    table { gsub(/[\[\]]/, ""); printf "%s @%d  ", $2, $1 + base }')
echo "test-windows: lumora.dll: $(stat -c %s "$dll") bytes; exports: $ordinals; imports: $imports"

# The corpus: every document the Linux tests convert, one directory per case.
work=$win_build/compare
rm -rf "$work"
mkdir -p "$work/corpus" "$work/linux" "$work/windows" "$work/bin"
if ! LUMORA_CORPUS_DIR="$work/corpus" "$linux_build/lumora_tests" >"$work/tests.log" 2>&1; then
    echo "test-windows: note: lumora_tests failed (see $work/tests.log); comparing what it converted"
fi
"$root/tests/windows/extra_cases.sh" "$work/corpus"

# A case whose names differ only in letter case, or that has names that are
# no UTF-8 (wine shows a UTF-8 name as its characters), has no faithful copy
# on a Windows file system.
cases=()
unfit=0
for directory in "$work/corpus"/*/; do
    name=$(basename "$directory")
    if ! (cd "$directory" && find . | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1) ||
        [ -n "$(cd "$directory" && find . | tr '[:upper:]' '[:lower:]' | sort | uniq -d)" ]; then
        unfit=$((unfit + 1))
        continue
    fi
    cases+=("$name")
done
[ ${#cases[@]} -gt 0 ] || fail "no documents in the corpus"

arguments=$work/cases.args
{
    printf '%s\n' -t lumora-trace.out -n lumora-notices.out
    for name in "${cases[@]}"; do
        printf '%s\n' -C "$name" doc.txt doc.rtf
        cp -r "$work/corpus/$name" "$work/linux/$name"
        cp -r "$work/corpus/$name" "$work/windows/$name"
    done
    # Beyond the corpus: a source that does not exist, a destination that
    # cannot be created, and a fonts INI prefix that names a directory.
    printf '%s\n' -C windows-entry-points \
        -t lumora-trace-missing.out missing.txt missing.rtf \
        -t lumora-trace-no-dir.out doc.txt no-such-dir/doc.rtf \
        -t lumora-trace-prefix.out -p 'fonts\' doc.txt prefixed.rtf
} >"$arguments"

# Linux: the shared library through the same host.
(cd "$work/linux" &&
    "$linux_build/lumora_host" -l "$linux_build/liblumora.so" -r ../linux.results @../cases.args \
        >../linux.stdout 2>../linux.stderr) || fail "the Linux host failed (see $work/linux.stderr)"

# Windows: a fresh 32-bit prefix inside the build tree, started once.
export WINEPREFIX=$win_build/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
# wine takes the local time zone from the system, not from TZ: both tools
# show the documents' dates on the system's clock.
unset TZ
wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot -i >"$work/wineboot.log" 2>&1 ||
    skip "wine cannot create a 32-bit prefix (package wine32; see $work/wineboot.log)"
cp "$dll" "$host" "$work/bin/"
(cd "$work/windows" &&
    wine ../bin/lumora_host.exe -l lumora.dll -r ../windows.results @../cases.args \
        >../windows.stdout 2>../windows.stderr) || fail "the Windows host failed (see $work/windows.stderr)"

# The trace file is written in text mode on Windows: every line feed comes
# as CR LF, and goes back to LF for the comparison.
bare=$(find "$work/windows" -name "lumora-trace*.out" -exec perl -0777 -ne 'print "$ARGV\n" if /(?<!\r)\n/' {} +)
[ -z "$bare" ] || fail "trace lines without CR LF on Windows: $bare"
find "$work/windows" -name "lumora-trace*.out" -exec perl -pi -e 's/\r\n/\n/g' {} +
notices=$(find "$work/linux" -name lumora-notices.out | wc -l)

cmp -s "$work/linux.results" "$work/windows.results" ||
    fail "results differ: diff $work/linux.results $work/windows.results"
cmp -s "$work/linux.stdout" "$work/windows.stdout" ||
    fail "standard output differs: diff $work/linux.stdout $work/windows.stdout"
differing=()
for name in "${cases[@]}"; do
    diff -r -q "$work/linux/$name" "$work/windows/$name" >/dev/null || differing+=("$name")
done
if [ ${#differing[@]} -gt 0 ]; then
    for name in "${differing[@]}"; do
        diff -r -q "$work/linux/$name" "$work/windows/$name" | sed 's/^/  /' >&2 || true
    done
    fail "${#differing[@]} of ${#cases[@]} documents differ"
fi
echo "test-windows: ${#cases[@]} documents converted by both builds, identical byte for byte" \
    "($(($(wc -l <"$work/linux.results") - 1)) conversions, $notices with notices;" \
    "$unfit not representable on Windows)"

# The 32-bit build's scanning paths: each document converted on every path
# the processor has, traced and not, gives the RTF of the byte loop.
mkdir -p "$work/paths"
for name in "${cases[@]}"; do
    cp -r "$work/corpus/$name" "$work/paths/$name"
done
cp "$win_build/lumora_scan_paths.exe" "$work/bin/"
paths_summary=$(cd "$work/paths" && wine ../bin/lumora_scan_paths.exe "${cases[@]}" 2>../paths.stderr) ||
    fail "scanning paths differ in the 32-bit build: $paths_summary (see $work/paths.stderr)"
echo "test-windows: lumora_scan_paths.exe: $paths_summary"

# The command-line tool: lumora2rtf.exe under wine converts every document of
# the corpus like the Linux tool, with the same exit status, the same files
# left beside the document and the same trace.
if [ -z "$tool" ]; then
    echo "test-windows: lumora2rtf.exe not compared (configure with -DLUMORA_WINDOWS_TOOL=ON)"
    exit 0
fi
cp "$tool" "$work/bin/"
for side in linux windows; do
    mkdir -p "$work/tool-$side"
    for name in "${cases[@]}"; do
        cp -r "$work/corpus/$name" "$work/tool-$side/$name"
    done
    mkdir -p "$work/tool-$side/tool-usage"
    cp "$work/corpus/${cases[0]}/doc.txt" "$work/tool-$side/tool-usage/doc.txt"
    printf 'no document\r\n' >"$work/tool-$side/tool-usage/other.txt"
done
# The date variables of the standard RTF show the time a document was saved:
# the same on both sides.
saved_at() {
    find "$@" -type f -exec touch -d "2024-03-05 09:07:30" {} +
}
saved_at "$work/tool-linux" "$work/tool-windows"
# The file name variable with its folder shows the document's path, which on
# Windows is the drive Z: and backslashes (doubled in the RTF): written as
# the Linux side's path, the RTF files must be the same.
linux_paths() {
    local from=$1 to=$2
    shift 2
    FROM=$from TO=$to perl -pi -e 'BEGIN { ($w = "Z:$ENV{FROM}") =~ s{/}{\\\\}g; $l = $ENV{TO}; }
        s{\Q$w\E((?:[^\\\s{}]*\\\\)*)doc\.txt}{$l . ($1 =~ s{\\\\}{/}gr) . "doc.txt"}ge' "$@"
}
# Beyond the corpus: what the tool itself refuses, one case a line (the
# directory, then the arguments).
usage_cases=(
    "tool-usage"
    "tool-usage --no-such-option doc.txt"
    "tool-usage --trace"
    "tool-usage doc.txt doc.txt"
    "tool-usage missing.txt"
    "tool-usage other.txt"
    "tool-usage doc.txt no-such-dir/doc.rtf"
)
# Runs the tool of one side on every case; prints "CASE STATUS" lines.
run_tool() {
    local side=$1
    shift
    local name status line
    for name in "${cases[@]}"; do
        status=0
        (cd "$work/tool-$side/$name" && "$@" --trace lumora-trace.out doc.txt doc.rtf) \
            >/dev/null 2>>"$work/tool-$side.stderr" || status=$?
        echo "$name $status"
    done
    for line in "${usage_cases[@]}"; do
        read -r -a words <<<"$line"
        status=0
        (cd "$work/tool-$side/${words[0]}" && "$@" "${words[@]:1}") \
            >/dev/null 2>>"$work/tool-$side.stderr" || status=$?
        echo "$line: $status"
    done
}
run_tool linux "$linux_build/lumora2rtf" >"$work/tool-linux.results"
run_tool windows wine "$work/bin/lumora2rtf.exe" >"$work/tool-windows.results"
cmp -s "$work/tool-linux.results" "$work/tool-windows.results" ||
    fail "exit status of the tools differ: diff $work/tool-linux.results $work/tool-windows.results"
find "$work/tool-windows" -name lumora-trace.out -exec perl -pi -e 's/\r\n/\n/g' {} +
mapfile -t written < <(find "$work/tool-windows" -name '*.rtf')
[ ${#written[@]} -eq 0 ] || linux_paths "$work/tool-windows/" "$work/tool-linux/" "${written[@]}"
differing=()
for name in "${cases[@]}" tool-usage; do
    diff -r -q "$work/tool-linux/$name" "$work/tool-windows/$name" >/dev/null || differing+=("$name")
done
if [ ${#differing[@]} -gt 0 ]; then
    for name in "${differing[@]}"; do
        diff -r -q "$work/tool-linux/$name" "$work/tool-windows/$name" | sed 's/^/  /' >&2 || true
    done
    fail "the tools differ on ${#differing[@]} of ${#cases[@]} documents"
fi
cmp -s <(tr -d '\r' <"$work/tool-linux.stderr") <(tr -d '\r' <"$work/tool-windows.stderr") ||
    fail "the tools' messages differ: diff $work/tool-linux.stderr $work/tool-windows.stderr"
for option in --version --help; do
    [ "$("$linux_build/lumora2rtf" $option)" = "$(wine "$work/bin/lumora2rtf.exe" $option | tr -d '\r')" ] ||
        fail "lumora2rtf.exe $option prints other text"
done
failed=$(awk '$NF != 0' "$work/tool-linux.results" | wc -l)
echo "test-windows: lumora2rtf.exe: $(stat -c %s "$tool") bytes; ${#cases[@]} documents converted" \
    "like the Linux tool, $failed of $(wc -l <"$work/tool-linux.results") runs failing alike"

# Batch use: the whole corpus, names outside ASCII included, and a named file
# that is no document, in one run of each tool on several threads into a tree
# of its own; the same RTF files, trace, messages, summary and exit status.
for side in linux windows; do
    mkdir -p "$work/batch-$side/corpus"
    for name in "${cases[@]}"; do
        cp -r "$work/corpus/$name" "$work/batch-$side/corpus/$name"
    done
    printf 'no document\r\n' >"$work/batch-$side/other.txt"
done
saved_at "$work/batch-linux" "$work/batch-windows"
batch() {
    local side=$1
    shift
    local status=0
    (cd "$work/batch-$side" && "$@" -j 4 --trace trace.out -o rtf corpus other.txt \
        >../batch-$side.stdout 2>../batch-$side.stderr) || status=$?
    echo "$status" >"$work/batch-$side.status"
}
batch linux "$linux_build/lumora2rtf"
batch windows wine "$work/bin/lumora2rtf.exe"
perl -pi -e 's/\r\n/\n/g' "$work/batch-windows/trace.out" "$work/batch-windows.stdout" "$work/batch-windows.stderr"
mapfile -t written < <(find "$work/batch-windows/rtf" -name '*.rtf')
[ ${#written[@]} -eq 0 ] || linux_paths "$work/batch-windows/" "$work/batch-linux/" "${written[@]}"
# A message names the document by its path in the system's own form.
perl -pi -e 's{^(lumora2rtf: (?:warning: )?)([^:]*)}{$1 . ($2 =~ tr|\\|/|r)}e' "$work/batch-windows.stderr"
for part in .status .stdout .stderr; do
    cmp -s "$work/batch-linux$part" "$work/batch-windows$part" ||
        fail "batch runs differ: diff $work/batch-linux$part $work/batch-windows$part"
done
diff -r -q "$work/batch-linux" "$work/batch-windows" >&2 ||
    fail "batch runs wrote other files: diff -r $work/batch-linux $work/batch-windows"
echo "test-windows: lumora2rtf.exe -j 4: $(find "$work/batch-linux/rtf" -type f | wc -l) RTF files" \
    "like the Linux tool's, exit status $(cat "$work/batch-linux.status"); $(tail -n 1 "$work/batch-linux.stderr")"

# Names that the ANSI code page (1252 under wine) lacks a character of:
# lumora2rtf.exe names them in full and converts nothing in their place,
# never the file that a look-alike would name (ā is "a" at best fit); the
# documents beside them convert. The names of a list are in the ANSI code
# page, as the command line's are; an argument that the system could give
# only as a look-alike is refused, and so is a document in a current folder
# that the converter could not be told.
names=$work/ansi-names
mkdir -p "$names/in/Ωmega" "$names/in/Größe" "$names/Ωcwd/in"
for file in in/Ωmega/doc.txt in/ābc.txt in/abc.txt "in/Größe/Œuvre €.txt" Ωcwd/in/doc.txt; do
    cp "$work/corpus/windows-ansi-names/doc.txt" "$names/$file"
done
printf 'in\\Gr\xF6\xDFe\\\x8Cuvre \x80.txt\r\n' >"$names/list"
status=0
(cd "$names" && wine ../bin/lumora2rtf.exe -o rtf in >walk.out 2>&1) || status=$?
(cd "$names" && wine ../bin/lumora2rtf.exe -o rtf-list --files-from list >list.out 2>&1) || status="$status $?"
(cd "$names" && wine ../bin/lumora2rtf.exe in/ābc.txt >>list.out 2>&1) || status="$status $?"
(cd "$names/Ωcwd" && wine ../../bin/lumora2rtf.exe -o out in >>../list.out 2>&1) || status="$status $?"
expected="lumora2rtf: cannot open in\\ābc.txt: the ANSI code page lacks a character of its name
lumora2rtf: cannot read the folder in\\Ωmega: the ANSI code page lacks a character of its name
lumora2rtf: 2 converted, 2 failed, 0 skipped (0 not documents, 0 up to date), 0 warnings
lumora2rtf: 1 converted, 0 failed, 0 skipped (0 not documents, 0 up to date), 0 warnings
lumora2rtf: the ANSI code page lacks a character of the argument in/ābc.txt
Try 'lumora2rtf --help' for more information.
lumora2rtf: cannot convert in\\doc.txt: the ANSI code page lacks a character of the folder Z:${names//\//\\}\\Ωcwd\\in
lumora2rtf: 0 converted, 1 failed, 0 skipped (0 not documents, 0 up to date), 0 warnings"
written=$(cd "$names" && find rtf rtf-list in Ωcwd -name '*.rtf' | LC_ALL=C sort | tr '\n' ' ')
[ "$status" = "1 2 1" ] && [ "$(cat "$names/walk.out" "$names/list.out" | tr -d '\r')" = "$expected" ] &&
    [ "$written" = "rtf-list/in/Größe/Œuvre €.rtf rtf/Größe/Œuvre €.rtf rtf/abc.rtf " ] ||
    fail "names outside the ANSI code page: status $status, wrote $written (see $names/walk.out, $names/list.out)"
echo "test-windows: lumora2rtf.exe: names outside the ANSI code page fail, named; the others convert"

# Console text: the console's characters in code pages 850 and 437, UTF-8
# into files.
"$root/tests/windows/console.sh" "$work/bin/lumora2rtf.exe" "$work/console"
