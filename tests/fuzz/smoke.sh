#!/usr/bin/env bash
# The bounded fuzzing run of CI: builds the fuzz target, runs the kept
# reproducers, then fuzzes from the seed corpus with a fixed seed for a fixed
# time on all cores. Any crash, leak, failed check or conversion that takes
# more than 60 seconds fails the run; the input that caused it is left in
# build-fuzz/artifacts/.
#
#   tests/fuzz/smoke.sh [SECONDS] [TESTS_BINARY]
#
# SECONDS defaults to 120. TESTS_BINARY (default build/lumora_tests) is run
# with LUMORA_CORPUS_DIR to collect the unit tests' documents as seeds.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
seconds=${1:-120}
tests_binary=${2:-build/lumora_tests}
out=$root/build-fuzz
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

mkdir -p "$out/artifacts" "$out/corpus"
# Runs may overlap (several checkouts' make test): one builds at a time, and
# each has its own seeds and work directories.
exec 9>"$out/.build-lock"
flock 9
cmake -S tests/fuzz -B "$out" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out" -j "$jobs"
flock -u 9
exec 9>&-
run=$(mktemp -d "$out/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
# The work directories of inputs that crashed stay behind: they go with the run.
mkdir -p "$run/tmp"
export TMPDIR=$run/tmp

if [ -x "$tests_binary" ]; then
  LUMORA_CORPUS_DIR=$run/cases "$tests_binary" >/dev/null 2>&1 || true
fi
cases=()
[ -d "$run/cases" ] && cases=(--cases "$run/cases")
python3 tests/fuzz/generate_corpus.py "$run/seeds" "${cases[@]}"

old_artifacts=$(ls "$out/artifacts")
# The reproducer also goes to the log as base64, so that a run on a machine
# that is gone afterwards still hands it over.
report() {
  local reason
  reason=$(grep -m1 -E 'lumora-fuzz:|SUMMARY' "$out/smoke.log" 2>/dev/null || true)
  for name in $(ls "$out/artifacts"); do
    grep -qxF "$name" <<<"$old_artifacts" && continue
    echo "fuzz-smoke: $name as base64:" >&2
    base64 "$out/artifacts/$name" >&2
  done
  echo "fuzz-smoke: FAILED${reason:+ ($reason)}; the reproducer is kept:" >&2
  for name in $(ls "$out/artifacts"); do
    grep -qxF "$name" <<<"$old_artifacts" || echo "  $out/artifacts/$name" >&2
  done
  exit 1
}

flags=(-timeout=60 -report_slow_units=60 -rss_limit_mb=1024 -max_len=8192 -dict=tests/fuzz/lumora.dict
       -artifact_prefix="$out/artifacts/")

regressions=$(find tests/fuzz/regressions -maxdepth 1 -type f ! -name '*.md' | sort)
if [ -n "$regressions" ]; then
  echo "fuzz-smoke: running $(echo "$regressions" | wc -l) kept reproducers"
  # shellcheck disable=SC2086
  "$out/lumora_fuzz" "${flags[@]}" $regressions >"$run/regressions.log" 2>&1 || {
    cp "$run/regressions.log" "$out/regressions.log"
    tail -40 "$out/regressions.log" >&2
    echo "fuzz-smoke: a kept reproducer fails again (log: $out/regressions.log)" >&2
    exit 1
  }
fi

echo "fuzz-smoke: fuzzing for ${seconds}s on $jobs cores (log: $out/smoke.log)"
if ! "$out/lumora_fuzz" "${flags[@]}" -seed=1 -max_total_time="$seconds" -fork="$jobs" \
     -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 \
     "$out/corpus" "$run/seeds" >"$run/smoke.log" 2>&1; then
  cp "$run/smoke.log" "$out/smoke.log"
  grep -E -A30 'ERROR|lumora-fuzz:' "$out/smoke.log" | head -60 >&2 || tail -40 "$out/smoke.log" >&2
  report
fi
cp "$run/smoke.log" "$out/smoke.log"
[ "$(ls "$out/artifacts")" = "$old_artifacts" ] || report
grep -E '^#[0-9]+: cov:' "$out/smoke.log" | tail -1
echo "fuzz-smoke: passed; corpus $(ls "$out/corpus" | wc -l) inputs"
