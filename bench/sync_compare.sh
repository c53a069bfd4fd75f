#!/usr/bin/env bash
# Compares the client's full sync with plain curl fetching the same response bodies.
#
# sync_bench --serve fills the loopback peer (50,000 versions), runs five full syncs from an empty
# client and writes the fetch windows they asked for and the median time. curl then asks the same
# peer for the same delta and windows, one after the other in one process, five times, and the two
# medians are compared. The client's side also decodes the bodies, applies them to diary.db, pushes
# and writes its metadata; curl only fetches.
#
#   bench/sync_compare.sh [path/to/sync_bench]    (default: build/bench/bench/sync_bench)
set -euo pipefail

cd "$(dirname "$0")/.."
BENCH=${1:-build/bench/bench/sync_bench}
if [[ ! -x "$BENCH" ]]; then
  cmake --preset bench >/dev/null
  cmake --build build/bench --target sync_bench >/dev/null
  BENCH=build/bench/bench/sync_bench
fi

WORK=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$WORK"' EXIT
mkfifo "$WORK/stdin"

# The server keeps running while its stdin stays open.
"$BENCH" --serve "$WORK/windows" <"$WORK/stdin" >"$WORK/out" &
exec 3>"$WORK/stdin"
for _ in $(seq 600); do
  grep -q '^READY ' "$WORK/out" 2>/dev/null && break
  sleep 0.5
done
URL=$(sed -n 's/^READY //p' "$WORK/out")
[[ -n "$URL" ]] || { echo "server did not start" >&2; exit 1; }

CLIENT_MS=$(sed -n 's/^client_ms //p' "$WORK/windows")
WINDOWS=$(grep -c '^fetch ' "$WORK/windows")

# One curl process, one request after the other: the delta, then every window.
{
  echo "url = \"$URL/api/sync/delta?last_version=0\""
  echo "output = \"/dev/null\""
  echo 'write-out = "%{size_download}\\n"'
  while read -r _ body; do
    echo "next"
    echo "url = \"$URL/api/sync/fetch\""
    echo "header = \"Content-Type: application/json\""
    printf 'data = "%s"\n' "${body//\"/\\\"}"
    echo "output = \"/dev/null\""
    echo 'write-out = "%{size_download}\\n"'
  done < <(grep '^fetch ' "$WORK/windows")
} >"$WORK/curl.cfg"

times=()
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  curl -s -K "$WORK/curl.cfg" >/dev/null
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
done
best=$(printf "%s\n" "${times[@]}" | sort -n | sed -n 3p)

BYTES=$(curl -s -K "$WORK/curl.cfg" | awk '{s += $1} END {print s}')
echo "fetch windows:          $WINDOWS (+1 delta), $((BYTES / 1024 / 1024)) MiB of bodies"
echo "client full sync:       ${CLIENT_MS} ms (median of 5: fetch, decode, apply to diary.db, push, metadata)"
echo "curl, same bodies:      ${best} ms (median of 5, fetch only)"
awk -v c="$CLIENT_MS" -v k="$best" 'BEGIN { if (k > 0) printf "ratio client / curl:    %.2f\n", c / k }'
