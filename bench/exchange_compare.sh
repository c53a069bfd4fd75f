#!/usr/bin/env bash
# Two builds of exchange_run_bench side by side: each round runs the first, then the second (the
# order alternates every round), each process one run of import, export and their `cp -r`, on
# files of the same fixed seed. Prints, per build, the median over the rounds of each row's
# milliseconds and of its ratio to the `cp -r` of the same process.
#
#   bench/exchange_compare.sh OLD_BINARY NEW_BINARY [files=10000] [rounds=5]
set -euo pipefail

old=$1
new=$2
files=${3:-10000}
rounds=${4:-5}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for round in $(seq "$rounds"); do
    if (( round % 2 )); then order=(old new); else order=(new old); fi
    for which in "${order[@]}"; do
        binary=$old
        [ "$which" = new ] && binary=$new
        "$binary" "$files" 1 2>/dev/null | grep '^| ' | grep -v '^| run' >>"$out/$which"
    done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf 'files %s, rounds %s, medians\n' "$files" "$rounds"
printf '| run | old ms | old / cp -r | new ms | new / cp -r | new / old |\n|---|---|---|---|---|---|\n'
rows=$(awk -F'|' '{ gsub(/^ +| +$/, "", $2); print $2 }' "$out/old" | awk '!seen[$0]++')
while IFS= read -r row; do
    line=("$row")
    for which in old new; do
        ms=$(awk -F'|' -v r="$row" '{ n = $2; gsub(/^ +| +$/, "", n) } n == r { print $3 + 0 }' "$out/$which" | median)
        ratio=$(awk -F'|' -v r="$row" '{ n = $2; gsub(/^ +| +$/, "", n) } n == r { print $4 + 0 }' "$out/$which" | median)
        line+=("$ms" "$ratio")
    done
    change=$(awk -v a="${line[1]}" -v b="${line[3]}" 'BEGIN { if (a > 0) printf "%.2f", b / a; else print "-" }')
    printf '| %s | %s | %s | %s | %s | %s |\n' "${line[0]}" "${line[1]}" "${line[2]}" "${line[3]}" "${line[4]}" "$change"
done <<<"$rows"
