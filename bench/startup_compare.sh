#!/usr/bin/env bash
# Start-up from process start to the first list rows painted: the app (its own main, ending once
# the home list has painted rows: startup_app_probe) against a bare Qt Widgets window that opens
# the same diary.db, runs the same first-page statements and paints the titles in a list
# (startup_window_baseline). Both are timed by this script from launch to exit, interleaved,
# REPEAT times each; the medians count. The first run of the app on the copied file is timed on
# its own (first_open: what the app adds to a file at its first open).
#
#   bench/startup_compare.sh [build dir]      (default build/bench)
#
# Environment: ZELVO_BENCH_DIR holds the diary.db store_bench generated (default
# /tmp/zelvo-store-bench); REPEAT (default 9); OLDER=1 drops the list indexes from the copy first,
# as in a file of an earlier version, so that the first open builds them. Runs on $DISPLAY when set (an X server such as
# Xvfb), else on the offscreen platform. The app gets HOME=$ZELVO_BENCH_DIR/probe-home, so its
# storage root is $HOME/Documents/zelvo_notes.
set -euo pipefail

BUILD=${1:-build/bench}
REPEAT=${REPEAT:-9}
DIR=${ZELVO_BENCH_DIR:-/tmp/zelvo-store-bench}
APP=$BUILD/bench/startup_app_probe
BARE=$BUILD/bench/startup_window_baseline
for b in "$APP" "$BARE"; do
    [ -x "$b" ] || { echo "not built: $b (cmake --preset bench && cmake --build --preset bench)" >&2; exit 1; }
done
[ -f "$DIR/diary.db" ] || { echo "no store: run store_bench --prepare with ZELVO_BENCH_DIR=$DIR" >&2; exit 1; }
# shellcheck source=bench/median_time.sh
source "$(dirname "$0")/median_time.sh"

if [ -n "${DISPLAY:-}" ]; then export QT_QPA_PLATFORM=xcb; else export QT_QPA_PLATFORM=offscreen; fi
HOME_DIR=$DIR/probe-home
DB=$HOME_DIR/Documents/zelvo_notes/database/diary.db

run_ms() { # command...: wall ms from launch to exit
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 ))
}
app() { env HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_DATA_HOME="$HOME_DIR/.local/share" "$APP"; }

# A fresh copy of the generated file, then the app's first open of it.
rm -rf "$HOME_DIR"
mkdir -p "$(dirname "$DB")"
cp "$DIR/diary.db" "$DB"
if [ "${OLDER:-0}" = 1 ]; then
    sqlite3 "$DB" "DROP INDEX idx_notes_list_updated; DROP INDEX idx_notes_list_created; DROP INDEX idx_notes_list_name;
                   DROP INDEX idx_notes_list_folder; DROP INDEX idx_notes_search_order; DROP INDEX idx_note_tags_tag_note;"
fi
first_open=$(run_ms app)

app_times=() bare_times=()
for _ in $(seq "$REPEAT"); do
    app_times+=("$(run_ms app)")
    bare_times+=("$(run_ms "$BARE" "$DB")")
done
a=$(median_of "${app_times[@]}")
b=$(median_of "${bare_times[@]}")
notes=$(sqlite3 -readonly "$DB" "SELECT count(*) FROM notes")
echo "notes: $notes, platform: $QT_QPA_PLATFORM, median of $REPEAT, interleaved"
printf "%-34s %10s\n" "launch to list painted" ms
printf "%-34s %10.1f\n" "app (startup_app_probe)" "$(awk -v v="$a" 'BEGIN { print v / 1000 }')"
printf "%-34s %10.1f\n" "bare window (startup_window_baseline)" "$(awk -v v="$b" 'BEGIN { print v / 1000 }')"
printf "%-34s %10.2f\n" "ratio app / bare" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
printf "%-34s %10.1f\n" "app's first open of the copy" "$(awk -v v="$first_open" 'BEGIN { print v / 1000 }')"
