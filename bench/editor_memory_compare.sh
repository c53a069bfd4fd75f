#!/bin/bash
# Opens one huge note on the editor page and in a bare QTextEdit, one side per process, in turn,
# and prints the median of each figure per side.
#
#   bench/editor_memory_compare.sh BENCH_BINARY [MB] [ROUNDS]
#
# BENCH_BINARY is build/bench/bench/editor_memory_bench; the note (MB megabytes of UTF-8, default
# 50) is written once to a temporary folder with a fixed seed.
set -euo pipefail
bench=${1:?editor_memory_bench binary}
mb=${2:-50}
rounds=${3:-5}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" --write "$dir/note.md" --mb "$mb"
for ((i = 1; i <= rounds; ++i)); do
    for side in page bare; do
        timeout 900 "$bench" --side "$side" --settle-seconds 5 "$dir/note.md" 2>/dev/null | grep -E '^(page|bare) ' \
            || echo "$side timed_out=1"
    done
done | tee "$dir/runs.txt"
python3 - "$dir/runs.txt" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    side, *pairs = line.split()
    for p in pairs:
        k, v = p.split('=')
        rows.setdefault(side, {}).setdefault(k, []).append(float(v))
for side, figures in rows.items():
    print(side, ' '.join(f'{k}={statistics.median(v):.0f}' for k, v in figures.items()))
if 'page' in rows and 'bare' in rows:
    for k in ('peak_mb', 'settled_mb', 'painted_ms'):
        if k in rows['page'] and k in rows['bare']:
            b = statistics.median(rows['bare'][k])
            print(f'ratio {k}: {statistics.median(rows["page"][k]) / b:.2f}' if b else f'ratio {k}: -')
PY
