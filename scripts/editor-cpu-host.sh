#!/usr/bin/env bash
# The editor's CPU share in a real LV2 host while audio flows: Debian's
# jalv.gtk3 on a dummy JACK server (48 kHz, 512 frames) under a private Xvfb,
# pink noise from x42's test-signal plug-in into both of the plug-in's
# inputs. The figure is the host's whole process tree (the host, the web
# view's child and the web engine's processes) over a number of seconds once
# the editor has settled, as a share of one core; it includes the plug-in's
# own audio processing, a few percent. Each view is measured playing, then
# idle (the generator disconnected). Peers' editors are measured in the same
# run on the same noise where their packages are installed (x42's fil4; LSP's
# sixteen-band equaliser), as yardsticks.
#
#   scripts/editor-cpu-host.sh [BUILD_DIR] [SECONDS]
#
# Needs jalv, jackd2 and x42-plugins (scripts/bootstrap.sh --bench installs
# them); nothing else in the build or the tests depends on them.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
settle=${MORKHAAL_SETTLE_SECONDS:-12}
bundle="$build/Morkhaal_artefacts/Release/LV2/Morkhaal.lv2"
frames_tool="$build/bin/morkhaal-display-frames"
generator="http://gareus.org/oss/lv2/testsignal"
peers=(
    "x42 fil4|http://gareus.org/oss/lv2/fil4#stereo"
    "LSP Parametric Equalizer x16|http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo"
)

for program in jalv jalv.gtk3 jackd jack_lsp jack_connect jack_disconnect xvfb-run; do
    command -v "$program" > /dev/null || {
        echo "editor-cpu-host: $program is missing; scripts/bootstrap.sh --bench installs it" >&2
        exit 1
    }
done
[[ -f $bundle/manifest.ttl && -x $frames_tool ]] || { echo "editor-cpu-host: the LV2 bundle or $frames_tool is missing; run make build" >&2; exit 1; }

# The whole run lives under one private X server.
if [[ -z ${MORKHAAL_HOST_BENCH_INNER:-} ]]; then
    exec env MORKHAAL_HOST_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1400x1000x24" "$0" "$build" "$seconds"
fi

# A home of its own: the plug-in makes its preset folder there, the web
# engine its caches; a JACK server of its own name, so a user's is left alone.
home=$(mktemp -d)
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export JACK_DEFAULT_SERVER="morkhaal-bench-$$" JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH="$(dirname "$bundle"):${LV2_PATH:-/usr/lib/lv2:/usr/local/lib/lv2}"
started=()
# Asked to go, then made to after five seconds.
stop() {
    kill -TERM "$1" 2> /dev/null || return 0
    for _ in $(seq 1 50); do
        kill -0 "$1" 2> /dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2> /dev/null || true
    wait "$1" 2> /dev/null || true
}
cleanup() {
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do stop "${started[i]}"; done
    rm -rf "$home"
}
trap cleanup EXIT

jackd --no-realtime -d dummy -r 48000 -p 512 > "$home/jackd.log" 2>&1 &
started+=($!)
for _ in $(seq 1 50); do
    jack_lsp > /dev/null 2>&1 && break
    sleep 0.1
done
jack_lsp > /dev/null 2>&1 || { echo "editor-cpu-host: the dummy JACK server did not start" >&2; cat "$home/jackd.log" >&2; exit 1; }

# The console host keeps running while its input stays open: a pipe that
# nobody writes to.
mkfifo "$home/quiet"
jalv -n noise -c mode=4 "$generator" <> "$home/quiet" > "$home/noise.log" 2>&1 &
started+=($!)
for _ in $(seq 1 50); do
    jack_lsp | grep -q '^noise:' && break
    sleep 0.1
done
noise_out=$(jack_lsp | grep '^noise:' | grep -v -i 'in\b' | head -1 || true)
[[ -n $noise_out ]] || { echo "editor-cpu-host: the test-signal generator did not start" >&2; cat "$home/noise.log" >&2; exit 1; }

# A saved session for each view, the way the host keeps one.
uri=$(grep -o -m 1 '<urn:[^>]*>' "$bundle/manifest.ttl" || true)
uri=${uri%%$'\n'*}
uri=${uri#<}
uri=${uri%>}
[[ -n $uri ]] || { echo "editor-cpu-host: no plug-in URI in $bundle/manifest.ttl" >&2; exit 1; }
state_dir() {
    local dir="$home/state-$1"
    mkdir -p "$dir"
    cat > "$dir/state.ttl" << EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<> a pset:Preset ;
    lv2:appliesTo <$uri> ;
    state:state [
        <$uri:StateString> "$("$frames_tool" --state ${2:-})"
    ] .
EOF
    echo "$dir"
}
full_state=$(state_dir full)
easy_state=$(state_dir easy --easy)

source "$(dirname "$0")/lib/process-tree.sh"

# Clock ticks used so far by every process of the tree, user and system.
ticks_of() {
    local total=0
    for pid in $(tree_of "$1"); do
        local stat rest
        stat=$(cat "/proc/$pid/stat" 2> /dev/null) || continue
        rest=${stat##*) }
        read -r -a fields <<< "$rest"
        total=$((total + fields[11] + fields[12]))
    done
    echo "$total"
}

share_over() {
    local before after
    before=$(ticks_of "$1")
    sleep "$seconds"
    after=$(ticks_of "$1")
    awk -v t="$((after - before))" -v hz="$ticks_per_second" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

connect_noise() {
    local client=$1 verb=$2
    for port in $(jack_lsp | grep "^$client:" | grep -i 'in' || true); do
        "$verb" "$noise_out" "$port" 2> /dev/null || true
    done
}

# One editor: started, settled, measured with the noise flowing, then idle.
measure() {
    local label=$1 uri=$2
    shift 2
    jalv.gtk3 -n editor "$@" "$uri" > "$home/editor.log" 2>&1 &
    local host=$!
    started+=("$host")
    for _ in $(seq 1 100); do
        jack_lsp | grep -q '^editor:' && break
        sleep 0.1
    done
    if ! jack_lsp | grep -q '^editor:'; then
        echo "  $label: the host did not start" >&2
        sed 's/^/    /' "$home/editor.log" >&2
        stop "$host"
        return
    fi
    connect_noise editor jack_connect
    sleep "$settle"
    local playing idle
    playing=$(share_over "$host")
    connect_noise editor jack_disconnect
    sleep 2
    idle=$(share_over "$host")
    printf "  %-44s %8s %% %8s %%\n" "$label" "$playing" "$idle"
    stop "$host"
    unset 'started[${#started[@]}-1]'
}

echo "Editors in jalv.gtk3, dummy JACK at 48 kHz / 512, pink noise, whole process tree over $seconds s:"
printf "  %-44s %10s %10s\n" "" "playing" "idle"
measure "Morkhaal, easy view" "$uri" -l "$easy_state"
measure "Morkhaal, full view (EQ 1 on the display)" "$uri" -l "$full_state"
for peer in "${peers[@]}"; do
    label=${peer%%|*}
    peer_uri=${peer#*|}
    if grep -qsF "${peer_uri%#*}" /usr/lib/lv2/*/manifest.ttl; then
        measure "$label" "$peer_uri"
    fi
done
