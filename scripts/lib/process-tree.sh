# Sourced by the CPU measurements: a process and everything it started.

ticks_per_second=$(getconf CLK_TCK)

# Every process under a pid, the pid included.
tree_of() {
    local pids=("$1") i=0
    while ((i < ${#pids[@]})); do
        local kids
        kids=$(cat "/proc/${pids[i]}/task/"*/children 2> /dev/null || true)
        for kid in $kids; do pids+=("$kid"); done
        i=$((i + 1))
    done
    echo "${pids[@]}"
}
