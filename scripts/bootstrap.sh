#!/usr/bin/env bash
# Sets up a Debian 12 machine for building and testing Morkhaal.
#
# Installs the system packages the build and the tests need, then fetches the
# JUCE 8.0.6 source package from Debian 13 ("trixie") through a private apt
# configuration kept under .deps/, so the machine's own apt sources are never
# touched. Safe to run again: every step checks whether it is already done.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$here/.deps"
juce_version="8.0.6+ds-2"
juce_dir="$deps/juce-8.0.6"

die() { echo "bootstrap: $*" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    die "needs root or sudo to install system packages"
fi

packages=(
    build-essential g++ cmake make pkg-config
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev
    libfreetype-dev libfontconfig1-dev libgtk-3-dev libwebkit2gtk-4.1-dev
    libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth dpkg-dev patch fonts-dseg
    lv2-dev sordi
    chromium
)
# The editor's CPU measured in a real LV2 host (scripts/editor-cpu-host.sh,
# run by make bench) needs the host, a JACK server and a test-signal
# generator; nothing else needs them, so only --bench installs them.
if [ "${1:-}" = "--bench" ]; then
    packages+=(jalv jackd2 x42-plugins)
fi
# The page's tests run under Node and npm; a machine that already has them
# keeps its own.
if ! command -v npm >/dev/null 2>&1; then
    packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "bootstrap: installing ${missing[*]}"
    "${as_root[@]}" apt-get update -q || die "apt-get update failed: no network or no reachable package archive"
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" \
        || die "could not install the packages: ${missing[*]}"
fi

# --- JUCE -------------------------------------------------------------------
# Our own fixes to the framework live in scripts/juce-patches/ and are applied
# to every fresh unpack; a stamp of their contents tells when the unpacked tree
# is out of date.
patches=("$here"/scripts/juce-patches/*.patch)
patch_stamp=$(cat "${patches[@]}" 2>/dev/null | sha256sum | cut -d' ' -f1)
if [ -f "$juce_dir/CMakeLists.txt" ] && [ "$(cat "$juce_dir/.morkhaal-patches" 2>/dev/null)" = "$patch_stamp" ]; then
    exit 0
fi

# The archive address comes from this machine's own apt configuration, so the
# repository never names a mirror.
archive_uri() {
    local f uri
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # deb822 stanzas: take the first URIs line of a stanza whose suites are
        # the main Debian ones (not -security, not -updates).
        uri=$(awk '
            BEGIN { RS=""; FS="\n" }
            {
                u=""; s=""
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^URIs:/)   { sub(/^URIs:[ \t]*/, "", $i); split($i, a, /[ \t]+/); u=a[1] }
                    if ($i ~ /^Suites:/) { s=$i }
                }
                if (u != "" && s !~ /security/ && u !~ /security/) { print u; exit }
            }' "$f")
        if [ -n "$uri" ]; then echo "$uri"; return 0; fi
    done
    if [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" || $1 == "deb-src" {
                  for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { if ($i !~ /security/) { print $i; exit } break }
              }' /etc/apt/sources.list)
        if [ -n "$uri" ]; then echo "$uri"; return 0; fi
    fi
    return 1
}

uri=$(archive_uri) || die "found no Debian archive address in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list"

apt_root="$deps/apt"
mkdir -p "$apt_root/lists/partial" "$apt_root/cache/archives/partial" "$deps/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri trixie main" > "$apt_root/sources.list"

apt_opts=(
    -o "Dir::Etc::sourcelist=$apt_root/sources.list"
    -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$apt_root/lists"
    -o "Dir::Cache=$apt_root/cache"
    -o "APT::Sandbox::User=root"
)

if ! ls "$deps/src"/juce_*.dsc >/dev/null 2>&1; then
    echo "bootstrap: fetching JUCE $juce_version source from Debian trixie"
    apt-get "${apt_opts[@]}" update -q \
        || die "could not read the trixie source index from $uri: no network or no such archive"
    ( cd "$deps/src" && apt-get "${apt_opts[@]}" source --download-only "juce=$juce_version" ) \
        || die "could not download the source package juce=$juce_version from Debian trixie"
fi

dsc=$(ls "$deps/src"/juce_*.dsc 2>/dev/null | head -n 1)
[ -n "$dsc" ] || die "the juce source package was downloaded without its .dsc file"
rm -rf "$juce_dir.tmp"
# apt has already checked the files against the archive's signed index; the
# .dsc's own signature needs a keyring the machine may not have, so
# dpkg-source's complaint about it is kept in the log rather than shown.
dpkg-source -x "$dsc" "$juce_dir.tmp" >"$deps/dpkg-source.log" 2>&1 \
    || { cat "$deps/dpkg-source.log" >&2; die "dpkg-source could not unpack $dsc"; }
for p in "${patches[@]}"; do
    [ -f "$p" ] || continue
    patch -s -p1 -d "$juce_dir.tmp" < "$p" || die "the patch $(basename "$p") does not apply to JUCE $juce_version"
done
echo "$patch_stamp" > "$juce_dir.tmp/.morkhaal-patches"
rm -rf "$juce_dir"
mv "$juce_dir.tmp" "$juce_dir"
echo "bootstrap: JUCE unpacked and patched in $juce_dir"
