#!/usr/bin/env bash
# Compares the preview renderer (preview_bench) with the cmark-gfm command line rendering the same
# generated note to HTML. Prints the times and the ratios to cmark-gfm.
#
#   bench/preview_compare.sh [path/to/preview_bench]
#
# Environment: REPEAT (default 5) runs per tool; the medians of preview_bench and
# of the wall times of cmark-gfm count.
set -euo pipefail

BENCH=${1:-build/bench/bench/preview_bench}
REPEAT=${REPEAT:-5}
CASES=(splitIntoChunks coldRender warmRenderAfterEdit searchRender10kHits moveCurrentHit)

for tool in cmark-gfm python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$BENCH" ] || { echo "not built: $BENCH (cmake --preset bench && cmake --build --preset bench)" >&2; exit 1; }

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
"$BENCH" --write "$TMP/note.md" >/dev/null

filter=$(IFS='|'; echo "^(${CASES[*]})\$")
"$BENCH" --benchmark_filter="$filter" --benchmark_repetitions="$REPEAT" \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$TMP/bench.json" 2>/dev/null

bench_ms() {
    python3 - "$TMP/bench.json" "$1" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    if b.get("run_name") == sys.argv[2] and b.get("aggregate_name") == "median":
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        print("%.4f" % (b["real_time"] * scale))
PY
}

# shellcheck source=bench/median_time.sh
source "$(dirname "$0")/median_time.sh"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }'; }

cmark-gfm -e table -e strikethrough -e autolink -e tasklist "$TMP/note.md" >/dev/null 2>&1 || true # warm the page cache
c=$(median_ms cmark-gfm -e table -e strikethrough -e autolink -e tasklist "$TMP/note.md")
echo "note: $(wc -c <"$TMP/note.md") bytes, preview_bench median of $REPEAT, cmark-gfm median of $REPEAT"
printf "%-22s %12s %14s\n" case ms "ratio/cmark-gfm"
printf "%-22s %12s %14s\n" cmark-gfm "$c" "1.000"
for name in "${CASES[@]}"; do
    m=$(bench_ms "$name")
    printf "%-22s %12s %14s\n" "$name" "$m" "$(ratio "$m" "$c")"
done
