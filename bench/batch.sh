#!/usr/bin/env bash
# Converts a generated archive of small documents and prints the wall time of
# `cp -r` of the archive, of lumora2rtf on one thread and on every core, each
# into a fresh folder, with the ratios to `cp -r` (best of three rounds).
#
#   bench/batch.sh BUILD_DIR [DOCUMENTS]
#
# The conversions' private temporary folders lie in TMPDIR: the table shows
# TMPDIR as it is (default /tmp) and, where /dev/shm is a RAM file system, on it.
set -euo pipefail

build=$(realpath "$1")
count=${2:-3000}
tool=$build/lumora2rtf
cores=$(nproc)
here=$(dirname "$(realpath "$0")")
work=$build/bench-batch
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

python3 "$here/make_archive.py" "$work/archive" "$count"
files=$(find "$work/archive" -type f | wc -l)
bytes=$(du -sb "$work/archive" | cut -f1)
cat $(find "$work/archive" -type f) >/dev/null  # every run reads from the page cache

temporaries=("${TMPDIR:-/tmp}")
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
    temporaries+=(/dev/shm)
fi

now() { date +%s.%N; }
declare -A best
run=0
measure() {  # NAME COMMAND...
    local name=$1
    shift
    local start end
    start=$(now)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
    end=$(now)
    local seconds
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
    if [ -z "${best[$name]:-}" ] || awk -v a="$seconds" -v b="${best[$name]}" 'BEGIN { exit !(a < b) }'; then
        best[$name]=$seconds
    fi
}

names=("cp -r")
for round in 1 2 3; do
    run=$((run + 1))
    measure "cp -r" cp -r "$work/archive" "$work/copy$run"
    for temporary in "${temporaries[@]}"; do
        for jobs in 1 "$cores"; do
            name="lumora2rtf -j $jobs, TMPDIR=$temporary"
            [ $round -gt 1 ] || names+=("$name")
            run=$((run + 1))
            measure "$name" env TMPDIR="$temporary" "$tool" -j "$jobs" -o "$work/out$run" "$work/archive"
        done
    done
done

# One thread and all cores wrote the same bytes.
diff -r "$work/out2" "$work/out3" >/dev/null || { echo "bench-batch: -j 1 and -j $cores differ" >&2; exit 1; }
converted=$(find "$work/out2" -name '*.rtf' | wc -l)

printf 'bench-batch: %d documents converted of %d files (%.1f MB), %d cores, best of 3 rounds\n' \
    "$converted" "$files" "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$cores"
printf '%-36s %9s %11s %14s\n' "" "wall (s)" "per doc (ms)" "ratio to cp -r"
for name in "${names[@]}"; do
    seconds=${best[$name]}
    awk -v name="$name" -v s="$seconds" -v n="$count" -v cp="${best[cp -r]}" \
        'BEGIN { printf "%-36s %9.3f %11.3f %14.2f\n", name, s, s * 1000 / n, s / cp }'
done
