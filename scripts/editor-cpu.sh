#!/usr/bin/env bash
# The whole editor's CPU share, under a private Xvfb, over a number of seconds
# once the page has settled, counting every process: the host, the web view's
# child and the web engine's processes.
#
# 1. The standalone application as a user opens it, in the full view with
#    EQ 1 on the display, then in the easy view; it has no audio device here,
#    so it runs in silence.
# 2. The editor in a program of its own while a kick plays through the
#    processor (build/bin/morkhaal-editor-cpu), so the display draws every
#    frame and the wordmark glows, in the full view and then the easy view;
#    the processor's own work is left out of that figure.
#
#   scripts/editor-cpu.sh [BUILD_DIR] [SECONDS]
#
# Prints one line per process and the totals as shares of one core.
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
settle=${MORKHAAL_SETTLE_SECONDS:-12}
standalone="$build/Morkhaal_artefacts/Release/Standalone/Morkhaal"
frames_tool="$build/bin/morkhaal-display-frames"
playing_tool="$build/bin/morkhaal-editor-cpu"

for program in "$standalone" "$frames_tool" "$playing_tool"; do
    [[ -x $program ]] || { echo "editor-cpu: $program is missing; run make build" >&2; exit 1; }
done
command -v xvfb-run > /dev/null || { echo "editor-cpu: xvfb-run is not installed" >&2; exit 1; }

# A home of its own: the standalone reads its state from there, and nothing
# lands in the user's own settings.
home=$(mktemp -d)
runner=""
cleanup() {
    if [[ -n $runner ]]; then
        kill -TERM -- "-$runner" 2> /dev/null || true
        wait "$runner" 2> /dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

source "$(dirname "$0")/lib/process-tree.sh"

# "pid name ticks" for each process of the tree (user and system time).
sample() {
    for pid in $(tree_of "$1"); do
        [[ -r /proc/$pid/stat ]] || continue
        local stat rest name
        stat=$(cat "/proc/$pid/stat" 2> /dev/null) || continue
        name=${stat#*(}
        name=${name%%)*}
        rest=${stat##*) }
        # After the name: state is field 3, utime 14 and stime 15.
        read -r -a fields <<< "$rest"
        echo "$pid $name $((fields[11] + fields[12]))"
    done
}

standalone_share() {
    local view=$1
    shift
    "$frames_tool" --standalone-settings "$home/.config/Morkhaal.settings" "$@"
    setsid env HOME="$home" xvfb-run -a -s "-screen 0 1600x1200x24" "$standalone" > "$home/standalone.log" 2>&1 &
    runner=$!

    # The host is the standalone's first process; wait for the web engine.
    local host=""
    for _ in $(seq 1 100); do
        sleep 0.2
        for pid in $(tree_of "$runner"); do
            if [[ $(cat "/proc/$pid/comm" 2> /dev/null) == Morkhaal && -z $host ]]; then host=$pid; fi
        done
        [[ -n $host ]] && pgrep -P "$host" > /dev/null && break
    done
    [[ -n $host ]] || { echo "editor-cpu: the standalone did not start" >&2; cat "$home/standalone.log" >&2; exit 1; }

    sleep "$settle"
    local before after
    before=$(sample "$host")
    sleep "$seconds"
    after=$(sample "$host")

    echo "The standalone, $view, silence, $seconds s:"
    awk -v seconds="$seconds" -v hz="$ticks_per_second" '
        NR == FNR { start[$1] = $3; next }
        {
            used = ($1 in start) ? $3 - start[$1] : $3
            share = 100 * used / hz / seconds
            total += share
            printf "  %-8s %-24s %6.2f %%\n", $1, $2, share
        }
        END { printf "  total                             %6.2f %% of one core over %d s\n", total, seconds }
    ' <(echo "$before") <(echo "$after")

    # One measurement at a time: the standalone goes before the next one starts.
    kill -TERM -- "-$runner" 2> /dev/null || true
    wait "$runner" 2> /dev/null || true
    runner=""
    echo ""
}

standalone_share "full view, EQ 1 on the display"
standalone_share "easy view" --easy

HOME="$home" xvfb-run -a -s "-screen 0 1600x1200x24" "$playing_tool" --seconds "$seconds" --settle "$settle" --time-draws
echo ""
HOME="$home" xvfb-run -a -s "-screen 0 1600x1200x24" "$playing_tool" --seconds "$seconds" --settle "$settle" --easy
