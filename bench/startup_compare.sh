#!/usr/bin/env bash
# The sqlite3 shell running, on a diary.db, the statements the app runs for what startup_bench
# times: the queries before the first paint of the home list, the two-tag filter, and the LIKE
# query of a rare and a frequent word. Prints the median wall time of each (the whole shell process,
# rows printed to /dev/null).
#
#   bench/startup_compare.sh path/to/diary.db [old]
#
# "old" runs the start-up statements of the earlier list (every note, then the tag names of every
# note sorted by pinyin) instead of the first page. REPEAT (default 5) runs, the median counts.
set -euo pipefail

DB=${1:?diary.db}
FORM=${2:-new}
REPEAT=${REPEAT:-5}
command -v sqlite3 >/dev/null || { echo "missing: sqlite3" >&2; exit 1; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

median_ms() { # script
    local times=()
    for _ in $(seq "$REPEAT"); do
        local t0 t1
        t0=$(date +%s%N)
        sqlite3 -readonly "$DB" <"$1" >/dev/null
        t1=$(date +%s%N)
        times+=($(( (t1 - t0) / 1000 )))
    done
    printf "%s\n" "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1000 }'
}

settings='PRAGMA temp_store = MEMORY;'
notebooks="SELECT * FROM folders ORDER BY title_pinyin ASC, title ASC;"
tag_counts="SELECT t.id, t.name, t.name_pinyin, COUNT(dt.note_id) as diary_count FROM tags t LEFT JOIN note_tags dt ON t.id = dt.tag_id GROUP BY t.id ORDER BY t.name_pinyin ASC, t.name ASC;"
row_tags="(SELECT group_concat(dt.tag_id, char(31)) FROM note_tags dt WHERE dt.note_id = n.id)"
list="SELECT n.id, n.title, n.folder_id, n.created_at, n.updated_at, $row_tags FROM notes n WHERE 1=1"
order="ORDER BY updated_at DESC, created_at DESC, id DESC"

if [ "$FORM" = old ]; then
    startup="$notebooks $tag_counts
SELECT id, title, folder_id, created_at, updated_at FROM notes $order;
SELECT dt.note_id AS note_id, t.name AS name FROM note_tags dt JOIN tags t ON dt.tag_id = t.id ORDER BY t.name_pinyin ASC, t.name ASC;"
else
    startup="$notebooks $tag_counts
$list $order LIMIT 200;"
fi
echo "$settings $startup" >"$TMP/startup.sql"

# The two tags that share the most notes (as startup_bench picks them), by name, as the home
# filter passes them.
pair="SELECT a.tag_id AS x, b.tag_id AS y FROM note_tags a JOIN note_tags b ON a.note_id = b.note_id AND a.tag_id < b.tag_id GROUP BY a.tag_id, b.tag_id ORDER BY COUNT(*) DESC, a.tag_id, b.tag_id LIMIT 1"
mapfile -t names < <(sqlite3 -readonly "$DB" "SELECT name FROM tags WHERE id = (SELECT x FROM ($pair)) UNION ALL SELECT name FROM tags WHERE id = (SELECT y FROM ($pair));")
quote() { printf "'%s'" "${1//\'/\'\'}"; }
has_tag="SELECT dt.note_id FROM note_tags dt JOIN tags t ON t.id = dt.tag_id WHERE t.name ="
echo "$settings $list AND n.id IN ($has_tag $(quote "${names[0]}")) AND n.id IN ($has_tag $(quote "${names[1]}")) $order;" >"$TMP/two_tags.sql"

search_sql() { # word
    local p="'%$1%'"
    echo "$settings SELECT count(*), total(length(content)) FROM (SELECT d.id, d.title, d.title_pinyin, d.content,"\
         "d.folder_id, d.created_at, d.updated_at FROM notes d WHERE 1=1 AND (d.title LIKE $p ESCAPE '\\'"\
         "OR d.title_pinyin LIKE $p ESCAPE '\\' OR d.content LIKE $p ESCAPE '\\' OR d.id IN (SELECT dt2.note_id"\
         "FROM note_tags dt2 JOIN tags t ON dt2.tag_id = t.id WHERE t.name LIKE $p ESCAPE '\\' OR t.name_pinyin"\
         "LIKE $p ESCAPE '\\')) ORDER BY d.updated_at DESC LIMIT -1);"
}
search_sql quixotry >"$TMP/rare.sql"
search_sql ba >"$TMP/frequent.sql"

sqlite3 -readonly "$DB" <"$TMP/frequent.sql" >/dev/null # warm the page cache
echo "db: $DB ($FORM start-up statements), median of $REPEAT"
printf "%-22s %10s\n" statement ms
printf "%-22s %10s\n" start-up "$(median_ms "$TMP/startup.sql")"
printf "%-22s %10s   rows %s\n" two-tag-filter "$(median_ms "$TMP/two_tags.sql")" \
    "$(sqlite3 -readonly "$DB" <"$TMP/two_tags.sql" | wc -l)"
printf "%-22s %10s   hits %s\n" search-rare "$(median_ms "$TMP/rare.sql")" "$(sqlite3 -readonly "$DB" <"$TMP/rare.sql" | cut -d'|' -f1)"
printf "%-22s %10s   hits %s\n" search-frequent "$(median_ms "$TMP/frequent.sql")" \
    "$(sqlite3 -readonly "$DB" <"$TMP/frequent.sql" | cut -d'|' -f1)"
