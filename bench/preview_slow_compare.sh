#!/usr/bin/env bash
# The preview of the slow note shapes (preview_slow_bench) beside the cmark-gfm command line
# turning the same notes into HTML. Prints, per shape, the median model build of the preview's
# worker, the median time from opening the note to a preview without pending blocks, the longest
# UI-thread stalls, the median cmark-gfm time and the ratios.
#
#   bench/preview_slow_compare.sh [path/to/preview_slow_bench]
#
# Environment: REPEAT (default 3) runs of cmark-gfm per shape.
set -euo pipefail

BENCH=${1:-build/bench/bench/preview_slow_bench}
REPEAT=${REPEAT:-3}
SHAPES=(WideTableRow RepeatedPiOpener LinksInEmphasisLine)

for tool in cmark-gfm python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$BENCH" ] || { echo "not built: $BENCH (cmake --preset bench && cmake --build --preset bench)" >&2; exit 1; }

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
"$BENCH" --write "$TMP"
"$BENCH" --benchmark_filter='^slowShape(Models|Page|PreviewOnly)/' --benchmark_format=json >"$TMP/bench.json" 2>/dev/null

# shellcheck source=bench/median_time.sh
source "$(dirname "$0")/median_time.sh"

printf "%-20s %10s %12s %10s %10s %12s %12s %14s\n" shape cmark_ms models_ms ratio open_ms ratio type_stall_ms preview_only_type_stall_ms
for shape in "${SHAPES[@]}"; do
    c=$(median_ms cmark-gfm -e table -e strikethrough -e autolink -e tasklist "$TMP/$shape.md")
    python3 - "$TMP/bench.json" "$shape" "$c" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
shape, cmark = sys.argv[2], float(sys.argv[3])
def find(prefix, key="real_time"):
    for b in data["benchmarks"]:
        if b.get("run_name", "").startswith(prefix + "/" + shape + "/") and b.get("aggregate_name") == "median":
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            return b[key] * (scale if key == "real_time" else 1.0)
    return float("nan")
models = find("slowShapeModels")
page = find("slowShapePage")
stall = find("slowShapePage", "type_stall_ms")
alone = find("slowShapePreviewOnly", "type_stall_ms")
print("%-20s %10.1f %12.1f %10.2f %10.1f %12.2f %12.1f %14.1f" % (shape, cmark, models, models / cmark, page, page / cmark, stall, alone))
PY
done
