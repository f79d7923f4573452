#!/usr/bin/env bash
# The browser page's tests: the test files converted by lumora2rtf, then by
# the module under Node and by the page in headless Chromium, which must give
# the same RTF bytes and warnings, and by the page's worker in Firefox ESR
# where it is installed. Prints SKIPPED and passes where emscripten, Node,
# Chromium, chromedriver or Debian's selenium is missing.
#
#   tests/web/run.sh BUILD WEB_BUILD
#   tests/web/run.sh --screenshot PNG BUILD WEB_BUILD   the page after the sample letter
#   tests/web/run.sh --bench BUILD WEB_BUILD            the 3,000 documents of bench-batch
set -euo pipefail
here=$(dirname "$(realpath "$0")")
mode=test
screenshot=
if [ "${1:-}" = --screenshot ]; then mode=screenshot; screenshot=$(realpath "$2"); shift 2; fi
if [ "${1:-}" = --bench ]; then mode=bench; shift; fi
build=$(realpath "$1")
site=$(realpath -m "$2/site")

missing=()
command -v emcc >/dev/null || missing+=(emscripten)
command -v node >/dev/null || missing+=(nodejs)
[ -x /usr/bin/chromium ] || missing+=(chromium)
[ -x /usr/bin/chromedriver ] || missing+=(chromium-driver)
/usr/bin/python3 -c 'import selenium' 2>/dev/null || missing+=(python3-selenium)
if [ ${#missing[@]} -gt 0 ]; then
    echo "test-web: SKIPPED (missing: ${missing[*]})"
    exit 0
fi
[ -f "$site/lumora.mjs" ] || { echo "test-web: no page in $site: run make web" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-web.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ $mode = bench ]; then
    python3 "$here/../../bench/make_archive.py" "$work/archive" 3000
    node "$here/module_bench.mjs" "$site" "$work/archive" >"$work/module.json"
    /usr/bin/python3 -B "$here/browser_test.py" "$site" "$work" "$work" \
        --bench "$work/archive" "$build/lumora2rtf" "$work/module.json"
    exit 0
fi

python3 -B "$here/cases.py" "$work/cases" "$build/lumora2rtf"
status=0
echo "test-web: the module under Node"
node "$here/module_test.mjs" "$site" "$work/cases" || status=1
echo "test-web: the page in headless Chromium"
mkdir -p "$work/browser"
/usr/bin/python3 -B "$here/browser_test.py" "$site" "$work/cases" "$work/browser" \
    ${screenshot:+--screenshot "$work/page.png"} || status=1
# Firefox ESR has no WebDriver here; where it is installed, a harness page
# runs the page's worker in it.
if command -v firefox-esr >/dev/null; then
    echo "test-web: the page's worker in headless Firefox ESR"
    mkdir -p "$work/firefox"
    python3 -B "$here/firefox_check.py" "$site" "$work/cases" "$work/firefox" || status=1
else
    echo "test-web: Firefox ESR is not installed: its check is skipped"
fi
if [ -n "$screenshot" ] && [ -f "$work/page.png" ]; then
    cp "$work/page.png" "$screenshot"
    echo "test-web: the screenshot went to $screenshot"
fi
[ $status -eq 0 ] && echo "test-web: passed" || echo "test-web: FAILED"
exit $status
