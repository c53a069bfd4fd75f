# Sourced by the comparison scripts.

# Best wall time of a command over $REPEAT runs in milliseconds, three decimals (output
# discarded).
best_ms() {
    local best=""
    for _ in $(seq "$REPEAT"); do
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        local us=$(( (t1 - t0) / 1000 ))
        if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
    done
    awk -v us="$best" 'BEGIN { printf "%.3f", us / 1000 }'
}
