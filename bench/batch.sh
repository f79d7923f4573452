#!/usr/bin/env bash
# Converts generated archives of small documents and prints the wall time of
# `cp -r` of each archive and of lumora2rtf on it, each into a fresh folder,
# with the ratios to `cp -r` of the same archive (best of three rounds,
# interleaved) and the system calls per document.
#
#   bench/batch.sh BUILD_DIR [DOCUMENTS] [LARGE]
#
# The archives: DOCUMENTS (default 3000) documents with their side files, on
# one thread, eight and every core; the same documents where three in ten name
# a layout file, once with those layout files present and once without them;
# eight copies of the first archive, on eight cores in one process and in
# eight processes of one thread side by side; and LARGE documents (default
# 100000; 0 leaves them out) on one thread and every core. The conversions' private temporary folders lie in TMPDIR: the
# table shows TMPDIR as it is (default /tmp) and, where /dev/shm is a RAM file
# system, on it. System calls are counted with strace in a run of their own
# (the walk included), where strace is installed.
set -euo pipefail

build=$(realpath "$1")
count=${2:-3000}
large=${3:-100000}
tool=$build/lumora2rtf
cores=$(nproc)
here=$(dirname "$(realpath "$0")")
work=$build/bench-batch
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

make_archive() {  # NAME DOCUMENTS [OPTION]
    python3 "$here/make_archive.py" "$work/$1" "${@:2}"
    find "$work/$1" -type f -exec cat {} + >/dev/null  # every run reads from the page cache
    sync  # and no row shares the disk with the archive's write-back
}
make_archive archive "$count"
make_archive present "$count" --layouts=present
make_archive missing "$count" --layouts=missing

temporaries=("${TMPDIR:-/tmp}")
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
    temporaries+=(/dev/shm)
fi

now() { date +%s.%N; }
declare -A best documents copyOf calls
names=()
run=0
measure() {  # NAME COMMAND...
    local name=$1
    shift
    local start end seconds
    run=$((run + 1))
    start=$(now)
    "$@" "$work/out$run" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
    end=$(now)
    rm -rf "$work/out$run"
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
    if [ -z "${best[$name]:-}" ] || awk -v a="$seconds" -v b="${best[$name]}" 'BEGIN { exit !(a < b) }'; then
        best[$name]=$seconds
    fi
}
copy() { cp -r "$1" "$2"; }
convert() { env TMPDIR="$1" "$tool" -j "$2" -o "$4" "$3"; }
# One process of -j 1 for each folder of COPIES, all at once, each writing
# below OUTPUT what -j N on COPIES writes there.
separately() {  # TEMPORARY COPIES OUTPUT
    local copy failed=0 pids=()
    for copy in "$2"/*/; do
        copy=${copy%/}
        convert "$1" 1 "$copy" "$3/${copy##*/}" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || failed=1
    done
    return "$failed"
}

# A row: NAME, the archive, the cp -r row it is compared with, the command.
row() {  # NAME ARCHIVE COPYROW COMMAND...
    local name=$1 archive=$2 copyRow=$3
    shift 3
    if [ -z "${documents[$name]:-}" ]; then
        names+=("$name")
        documents[$name]=$(find "$work/$archive" -name 'BRIEF*.TXT' | wc -l)
        copyOf[$name]=$copyRow
    fi
    measure "$name" "$@"
}

rows() {
    row "cp -r" archive "cp -r" copy "$work/archive"
    for temporary in "${temporaries[@]}"; do
        for jobs in 1 8 "$cores"; do
            [ "$jobs" -le "$cores" ] || continue
            [ "$jobs" -ne 8 ] || [ "$temporary" = "${temporaries[0]}" ] || continue
            row "lumora2rtf -j $jobs, TMPDIR=$temporary" archive "cp -r" \
                convert "$temporary" "$jobs" "$work/archive"
        done
    done
    row "cp -r, layouts named" present "cp -r, layouts named" copy "$work/present"
    row "-j 1, layouts present" present "cp -r, layouts named" convert "${temporaries[0]}" 1 "$work/present"
    row "-j 1, layouts missing" missing "cp -r, layouts named" convert "${temporaries[0]}" 1 "$work/missing"
}
large_rows() {
    row "cp -r, $large documents" large "cp -r, $large documents" copy "$work/large"
    row "-j 1, $large documents" large "cp -r, $large documents" convert "${temporaries[0]}" 1 "$work/large"
    row "-j $cores, $large documents" large "cp -r, $large documents" convert "${temporaries[0]}" "$cores" "$work/large"
}
for round in 1 2 3; do
    rows
done
# Eight copies of the archive: one process of eight workers against eight
# processes of one, which share nothing but the machine.
copies=8
copy_rows() {
    row "cp -r, $copies copies" copies "cp -r, $copies copies" copy "$work/copies"
    row "-j $copies, $copies copies" copies "cp -r, $copies copies" convert "${temporaries[0]}" "$copies" "$work/copies"
    row "$copies processes of -j 1, $copies copies" copies "cp -r, $copies copies" separately "${temporaries[0]}" "$work/copies"
}
if [ "$cores" -ge "$copies" ]; then
    mkdir -p "$work/copies"
    for ((i = 0; i < copies; ++i)); do
        cp -r "$work/archive" "$work/copies/copy$i"
    done
    find "$work/copies" -type f -exec cat {} + >/dev/null
    sync
    for round in 1 2 3; do
        copy_rows
    done
fi
# The large archive is made and converted after the small archives' rounds,
# so that its removals (ext4 without a journal skips inodes freed in the last
# minutes, one at a time, when it allocates) and its write-back fall in no
# small row.
if [ "$large" -ne 0 ]; then
    make_archive large "$large"
    for round in 1 2 3; do
        large_rows
    done
fi

# One thread and all cores write the same bytes.
convert "${temporaries[0]}" 1 "$work/archive" "$work/one" >/dev/null 2>&1
convert "${temporaries[0]}" "$cores" "$work/archive" "$work/all" >/dev/null 2>&1
diff -r "$work/one" "$work/all" >/dev/null || { echo "bench-batch: -j 1 and -j $cores differ" >&2; exit 1; }
converted=$(find "$work/one" -name '*.rtf' | wc -l)
rm -rf "$work/one" "$work/all"
# And so do the copies in one process and in several.
if [ -d "$work/copies" ]; then
    convert "${temporaries[0]}" "$copies" "$work/copies" "$work/one" >/dev/null 2>&1
    separately "${temporaries[0]}" "$work/copies" "$work/all" >/dev/null 2>&1
    diff -r "$work/one" "$work/all" >/dev/null || { echo "bench-batch: the copies differ in one process and in $copies" >&2; exit 1; }
    rm -rf "$work/one" "$work/all" "$work/copies"
fi

# System calls per document: one run of each single-thread row under strace.
count_calls() {  # NAME ARCHIVE [TOOL]: cp -r of the archive, or the tool on it
    local name=$1 archive=$2
    command -v strace >/dev/null || return 0
    if [ $# -gt 2 ]; then
        strace -f -c -o "$work/strace" env TMPDIR="${temporaries[0]}" "$tool" -j 1 -o "$work/counted" "$archive" \
            >/dev/null 2>&1 || true
    else
        strace -f -c -o "$work/strace" cp -r "$archive" "$work/counted" || true
    fi
    rm -rf "$work/counted"
    calls[$name]=$(awk '$NF == "total" { print $(NF - 2) }' "$work/strace")
}
count_calls "cp -r" "$work/archive"
count_calls "lumora2rtf -j 1, TMPDIR=${temporaries[0]}" "$work/archive" tool
count_calls "-j 1, layouts present" "$work/present" tool
count_calls "-j 1, layouts missing" "$work/missing" tool

printf 'bench-batch: %d documents converted of %d files, %d cores, best of 3 rounds\n' \
    "$converted" "$(find "$work/archive" -type f | wc -l)" "$cores"
printf '%-36s %9s %9s %12s %9s %13s\n' "" documents "wall (s)" "per doc (ms)" "ratio" "calls per doc"
for name in "${names[@]}"; do
    seconds=${best[$name]}
    awk -v name="$name" -v s="$seconds" -v n="${documents[$name]}" -v cp="${best[${copyOf[$name]}]}" \
        -v calls="${calls[$name]:-}" \
        'BEGIN { printf "%-36s %9d %9.3f %12.3f %9.2f %13s\n", name, n, s, s * 1000 / n, s / cp,
                 calls == "" ? "" : sprintf("%.1f", calls / n) }'
done
echo "ratio: wall time over cp -r of the same archive"
speedup() {  # DOCUMENTS-ROW: -j 1 on the archive, scaled to the row's documents, over the row's wall time
    awk -v one="${best["lumora2rtf -j 1, TMPDIR=${temporaries[0]}"]}" -v n1="${documents["lumora2rtf -j 1, TMPDIR=${temporaries[0]}"]}" \
        -v s="${best[$1]}" -v n="${documents[$1]}" 'BEGIN { printf "%.2f", one * n / n1 / s }'
}
if [ "$cores" -ge 8 ]; then
    printf 'speed-up over -j 1: -j 8 %s' "$(speedup "lumora2rtf -j 8, TMPDIR=${temporaries[0]}")"
    if [ -n "${best["-j $copies, $copies copies"]:-}" ]; then
        printf '; on %d copies -j %d %s, %d processes of -j 1 %s' "$copies" "$copies" \
            "$(speedup "-j $copies, $copies copies")" "$copies" "$(speedup "$copies processes of -j 1, $copies copies")"
    fi
    printf '\n'
fi
