# Sourced by the comparison scripts.

# Median wall time of a command over $REPEAT runs in milliseconds, three decimals (output
# discarded).
median_ms() {
    local times=()
    for _ in $(seq "$REPEAT"); do
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        times+=($(( (t1 - t0) / 1000 )))
    done
    median_of "${times[@]}" | awk '{ printf "%.3f", $1 / 1000 }'
}

# The median of the given numbers (the lower middle one for an even count).
median_of() {
    printf "%s\n" "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
