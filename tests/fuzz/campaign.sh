#!/usr/bin/env bash
# A long fuzzing campaign on all cores, then its figures: executions per
# second, corpus size, findings, and the line coverage that the corpus reaches
# in the filter's sources (source-based coverage of a plain build).
#
#   tests/fuzz/campaign.sh DURATION [JOBS]
#
# DURATION is seconds, or a number with s, m or h (90, 30m, 1h). JOBS defaults
# to the number of cores. The campaign goes on past findings; each one is kept
# in build-fuzz/artifacts/. The corpus grows in build-fuzz/corpus/ from one
# campaign to the next. The coverage report is build-cov/coverage.txt, with
# an HTML view in build-cov/html/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

usage() { echo "usage: tests/fuzz/campaign.sh DURATION [JOBS]" >&2; exit 2; }
[ $# -ge 1 ] || usage
case $1 in
  *h) seconds=$(( ${1%h} * 3600 )) ;;
  *m) seconds=$(( ${1%m} * 60 )) ;;
  *s) seconds=${1%s} ;;
  *) seconds=$1 ;;
esac
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
fuzz=$root/build-fuzz
cov=$root/build-cov

mkdir -p "$fuzz/artifacts" "$fuzz/corpus" "$cov"
# One build at a time in build-fuzz (a smoke run may overlap); the seeds and
# work directories are the campaign's own.
exec 9>"$fuzz/.build-lock"
flock 9
cmake -S tests/fuzz -B "$fuzz" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$fuzz" -j "$jobs"
flock -u 9
exec 9>&-
cmake -S tests/fuzz -B "$cov" -DCMAKE_CXX_COMPILER=clang++ -DLUMORA_COVERAGE=ON >/dev/null
cmake --build "$cov" -j "$jobs"

run=$(mktemp -d "$fuzz/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
mkdir -p "$run/tmp"
export TMPDIR=$run/tmp

# Seeds: the generator's documents and those of the unit tests, when built.
for tests_binary in build/lumora_tests build-asan/lumora_tests; do
  if [ -x "$tests_binary" ]; then
    LUMORA_CORPUS_DIR=$run/cases "$tests_binary" >/dev/null 2>&1 || true
    break
  fi
done
cases=()
[ -d "$run/cases" ] && cases=(--cases "$run/cases")
python3 tests/fuzz/generate_corpus.py "$run/seeds" "${cases[@]}"

old_artifacts=$(ls "$fuzz/artifacts")
corpus_before=$(ls "$fuzz/corpus" | wc -l)
log=$fuzz/campaign.log
echo "campaign: fuzzing for ${seconds}s with $jobs jobs (log: $log)"
"$fuzz/lumora_fuzz" -timeout=60 -rss_limit_mb=1024 -max_len=8192 -dict=tests/fuzz/lumora.dict \
  -artifact_prefix="$fuzz/artifacts/" -max_total_time="$seconds" -fork="$jobs" \
  -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  "$fuzz/corpus" "$run/seeds" >"$log" 2>&1 || true

# The fork mode's last status line: "#RUNS: cov: C ft: F corp: N exec/s E
# oom/timeout/crash: O/T/X time: Ss job: J ...".
status=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
if [ -z "$status" ]; then
  tail -30 "$log" >&2
  echo "campaign: the fuzzer gave no status (see $log)" >&2
  exit 1
fi
runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$status")
elapsed=$(sed -E 's/.* time: ([0-9]+)s.*/\1/' <<<"$status")
findings=$(sed -E 's#.*oom/timeout/crash: ([0-9]+/[0-9]+/[0-9]+).*#\1#' <<<"$status")
edges=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$status")
[ "$elapsed" -gt 0 ] || elapsed=1

# Line coverage of the filter's own sources over the whole corpus.
LLVM_PROFILE_FILE=$run/campaign-%p.profraw "$cov/lumora_fuzz_cov" "$fuzz/corpus" "$run/seeds" >/dev/null
llvm-profdata merge -sparse "$run"/*.profraw -o "$cov/campaign.profdata"
sources=$(ls filter/*.cpp filter/*.h source/*.cpp source/*.h rtf/*.cpp rtf/*.h body/*.cpp body/*.h \
             platform/posix.cpp platform/platform.h)
# shellcheck disable=SC2086
llvm-cov report "$cov/lumora_fuzz_cov" -instr-profile="$cov/campaign.profdata" $sources >"$cov/coverage.txt"
# shellcheck disable=SC2086
llvm-cov show "$cov/lumora_fuzz_cov" -instr-profile="$cov/campaign.profdata" -format=html \
  -output-dir="$cov/html" $sources >/dev/null
total=$(grep -E '^TOTAL' "$cov/coverage.txt")
# TOTAL regions missed cover functions missed cover lines missed cover [branches ...]
line_cover=$(awk '{print $10}' <<<"$total")
lines=$(awk '{print $8}' <<<"$total")
lines_missed=$(awk '{print $9}' <<<"$total")

corpus_files=$(ls "$fuzz/corpus" | wc -l)
corpus_bytes=$(du -sb "$fuzz/corpus" | cut -f1)
echo
echo "campaign: ${elapsed}s on $jobs jobs"
echo "  executions          $runs ($(( runs / elapsed )) per second)"
echo "  coverage edges      $edges"
echo "  corpus              $corpus_files inputs, $corpus_bytes bytes ($((corpus_files - corpus_before)) new)"
echo "  oom/timeout/crash   $findings"
echo "  line coverage       $line_cover of $lines lines ($lines_missed missed) in filter/ source/ rtf/ body/ platform/"
echo "  coverage report     $cov/coverage.txt, $cov/html/index.html"
for name in $(ls "$fuzz/artifacts"); do
  grep -qxF "$name" <<<"$old_artifacts" || echo "  finding             $fuzz/artifacts/$name"
done
