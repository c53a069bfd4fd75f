#!/usr/bin/env bash
# Compares searchNotes (store_bench) with the same note query run by the sqlite3 shell on the same
# diary.db, and with rg over the same texts written one file per note. Prints the times and ratios.
#
#   bench/store_compare.sh [path/to/store_bench]
#
# Environment: ZELVO_BENCH_NOTES and ZELVO_BENCH_DIR as for store_bench; REPEAT (default 5) runs
# per tool, the median counts on every side.
set -euo pipefail

BENCH=${1:-build/bench/bench/store_bench}
REPEAT=${REPEAT:-5}
export ZELVO_BENCH_DIR=${ZELVO_BENCH_DIR:-/tmp/zelvo-store-bench}
CASES=(rare_word common_word two_words pinyin_initials)

for tool in sqlite3 rg python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$BENCH" ] || { echo "not built: $BENCH (cmake --preset bench && cmake --build --preset bench)" >&2; exit 1; }

"$BENCH" --prepare >/dev/null
DB=$ZELVO_BENCH_DIR/diary.db
TEXTS=$ZELVO_BENCH_DIR/texts
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# searchNotes: milliseconds per call, by case.
filter=$(IFS='|'; echo "searchNotes/(${CASES[*]})\$")
"$BENCH" --benchmark_filter="$filter" --benchmark_repetitions="$REPEAT" \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$TMP/bench.json" 2>/dev/null

bench_ms() {
    python3 - "$TMP/bench.json" "$1" <<'EOF'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    if b.get("run_name") == "searchNotes/" + sys.argv[2] and b.get("aggregate_name") == "median":
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        print("%.3f" % (b["real_time"] * scale))
EOF
}

# shellcheck source=bench/median_time.sh
source "$(dirname "$0")/median_time.sh"

# Median "Run Time: real" of the shell's own timer for the statement, in milliseconds: the note
# query as a subquery so that every row (content included) is produced but little is printed.
# searchNotes sorts by time and row order; the second form is the same query with SELECT DISTINCT
# and ORDER BY d.updated_at DESC alone (walks the time index, de-duplicates whole rows). The rows
# the statement counted go to the file given second.
sql_ms() { # script, rows file
    local times=()
    for _ in $(seq "$REPEAT"); do
        sqlite3 -bail -readonly "$DB" <"$1" >"$TMP/out.txt" 2>"$TMP/err.txt" || { cat "$TMP/err.txt" >&2; exit 1; }
        times+=("$(awk '/^Run Time: real/ { print $4 * 1000 }' "$TMP/out.txt" | tail -1)")
        grep -v '^Run Time' "$TMP/out.txt" | tail -1 | cut -d'|' -f1 >"$2"
    done
    printf "%.3f" "$(median_of "${times[@]}")"
}

make_sql() { # case, distinct(0/1), output file
    "$BENCH" --print-sql "$1" >"$TMP/raw.sql"
    {
        # The connection settings of the app that matter to a query; first, since changing
        # temp_store drops the temp table that holds the parameters.
        echo "PRAGMA temp_store = MEMORY;"
        echo "PRAGMA cache_size = -8000;"
        grep '^\.parameter' "$TMP/raw.sql"
        echo ".timer on"
        local q
        q=$(grep -v '^\.parameter' "$TMP/raw.sql" | sed 's/;$//')
        if [ "$2" = 1 ]; then
            q="${q/SELECT d.id/SELECT DISTINCT d.id}"
            q="${q% ORDER BY *} ORDER BY d.updated_at DESC"
        fi
        # LIMIT -1 keeps the subquery whole, its ORDER BY included.
        echo "SELECT count(*), total(length(content)) FROM ($q LIMIT -1);"
    } >"$3"
}

rg_search() { # keywords...: files holding every keyword, case-insensitive
    local first=$1; shift
    if [ $# -eq 0 ]; then
        rg -l -i -F -e "$first" "$TEXTS"
    else
        rg -l -0 -i -F -e "$first" "$TEXTS" | xargs -0 -r rg -l -i -F -e "$1"
    fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

notes=${ZELVO_BENCH_NOTES:-100000}
echo "notes: $notes, dir: $ZELVO_BENCH_DIR, median of $REPEAT on every side"
printf "%-16s %12s %10s %12s %8s %12s %12s %14s\n" case searchNotes_ms sql_ms distinct_ms rg_ms \
    search/sql search/rg distinct/sql
rows_note=""
for c in "${CASES[@]}"; do
    mapfile -t words < <("$BENCH" --keywords "$c")
    make_sql "$c" 0 "$TMP/$c.sql"
    make_sql "$c" 1 "$TMP/$c.distinct.sql"
    rg_search "${words[@]}" >/dev/null # warm the page cache
    s=$(bench_ms "$c")
    q=$(sql_ms "$TMP/$c.sql" "$TMP/rows.txt")
    d=$(sql_ms "$TMP/$c.distinct.sql" "$TMP/distinct_rows.txt")
    sql_rows=$(cat "$TMP/rows.txt")
    distinct_rows=$(cat "$TMP/distinct_rows.txt")
    rg_rows=$(rg_search "${words[@]}" | wc -l)
    r=$(median_ms rg_search "${words[@]}")
    rows_note="$rows_note $c: sql $sql_rows, distinct $distinct_rows, rg $rg_rows;"
    printf "%-16s %12s %10s %12s %8s %12s %12s %14s\n" "$c" "$s" "$q" "$d" "$r" \
        "$(ratio "$s" "$q")" "$(ratio "$s" "$r")" "$(ratio "$d" "$q")"
done
echo "rows found:$rows_note"
