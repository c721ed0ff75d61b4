#!/usr/bin/env bash
# Draws the page's artwork into WebUI/img/ at the sizes the page is laid out
# for. The PNG and JPEG files are committed; run this again only to change the
# artwork. Needs Debian's imagemagick, fonts-kaushanscript and
# fonts-bebas-neue. Every random texture is seeded, so a second run gives the
# same pictures.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$here/WebUI/img}"

# Some machines put a stand-in called convert ahead of ImageMagick's on PATH.
convert_bin="${CONVERT:-}"
if [ -z "$convert_bin" ]; then
    for c in /usr/bin/convert "$(command -v convert || true)"; do
        if [ -n "$c" ] && "$c" -version 2>/dev/null | grep -q ImageMagick; then convert_bin="$c"; break; fi
    done
fi
[ -n "$convert_bin" ] || { echo "make-artwork: needs ImageMagick (apt-get install imagemagick)" >&2; exit 1; }
im() { "$convert_bin" "$@"; }

brush_font=/usr/share/fonts/opentype/kaushanscript/KaushanScript-Regular.otf
label_font=/usr/share/fonts/opentype/bebas-neue/BebasNeue-Regular.otf
for f in "$brush_font" "$label_font"; do
    [ -f "$f" ] || { echo "make-artwork: missing $f (apt-get install fonts-kaushanscript fonts-bebas-neue)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# --- Backdrop: 2480 × 1800, near-black -------------------------------------
# Averages the page's --bg-deep (#141414) so the frame the host paints before
# the page exists does not flash another colour. Mottled, faintly brushed,
# with a warm breath behind where the wordmark stands and darker corners.
backdrop() {
    local w=2480 h=1800
    im -seed 3 -size 620x450 xc:gray50 +noise Gaussian -colorspace gray -blur 0x12 -auto-level \
        -resize "${w}x${h}!" "$work/mottle.png"
    im -seed 5 -size "${w}x${h}" xc:gray50 +noise Gaussian -colorspace gray \
        -motion-blur 0x80+0 -auto-level "$work/brush.png"
    im -size "${w}x${h}" radial-gradient:white-black -level 0%,150% "$work/vignette.png"
    # A square gradient stretched to an ellipse, so it reaches black at every edge.
    im -size 1200x1200 radial-gradient:'#1d1408'-black -resize 2200x1240! \
        -gravity center -background black -extent "${w}x${h}" -roll +0-220 "$work/warm.png"
    im -size "${w}x${h}" xc:'#1a1a1a' \
        \( "$work/mottle.png" -level -200%,300% \) -compose SoftLight -composite \
        \( "$work/brush.png" -level -450%,550% \) -compose SoftLight -composite \
        \( "$work/vignette.png" -level -120%,100% \) -compose Multiply -composite \
        "$work/warm.png" -compose Screen -composite \
        -seed 9 -attenuate 0.1 +noise Gaussian \
        -quality 88 -sampling-factor 4:2:0 -strip "$out/background.jpg"
}

# --- Wordmark: 1341 × 692, orange brush lettering on transparency ----------
# Drawn at twice the size and reduced, so the dry-brush edges stay soft.
wordmark() {
    local w=2682 h=1384
    im -background none -fill white -stroke white -strokewidth 16 -font "$brush_font" -pointsize 560 \
        label:"MORKHAAL" -trim +repage -bordercolor none -border 40 \
        -resize 2500x -background none -rotate -5 -trim +repage "$work/word.png"
    im -size "${w}x${h}" xc:black \( "$work/word.png" -alpha extract \) \
        -gravity center -geometry +0-120 -composite "$work/word-a.png"

    # The underline: loaded with paint at the left, dragged out dry to the right.
    im -size "${w}x${h}" xc:black -fill white -draw "path 'M 170,1082 C 150,1010 240,968 360,958 \
        C 900,910 1700,860 2580,790 C 2625,788 2632,816 2590,826 \
        C 1800,940 1000,1060 380,1122 C 255,1134 185,1122 170,1082 Z'" "$work/swoosh.png"
    im -seed 11 -size "${w}x${h}" xc:gray +noise Random -colorspace gray \
        -motion-blur 0x90-5 -motion-blur 0x90+175 -auto-level -level 30%,70% "$work/bristles.png"
    im -size "${h}x${w}" gradient:black-white -rotate 90 -level 25%,100% "$work/dryness.png"
    im "$work/bristles.png" "$work/dryness.png" -compose Screen -composite -threshold 50% "$work/swoosh-dry.png"
    im "$work/swoosh.png" "$work/swoosh-dry.png" -compose Multiply -composite "$work/swoosh-a.png"

    # A few drops flung off the loaded end.
    im -size "${w}x${h}" xc:black -fill white \
        -draw "circle 118,1046 130,1046" -draw "circle 92,1002 98,1002" -draw "circle 150,1150 158,1150" \
        -draw "circle 60,1090 64,1090" -draw "circle 2640,770 2648,770" -draw "circle 2600,752 2604,752" \
        "$work/drops.png"

    # Fine streaks through the letters, and ragged edges everywhere.
    im "$work/bristles.png" -threshold 28% "$work/letter-streaks.png"
    im "$work/word-a.png" "$work/letter-streaks.png" -compose Multiply -composite \
        "$work/swoosh-a.png" -compose Lighten -composite \
        "$work/drops.png" -compose Lighten -composite \
        -seed 13 -spread 2 -blur 0x1.2 -level 35%,65% "$work/alpha.png"

    # Paint: warm highlight along the top of the strokes, deeper orange below.
    im -size "${w}x${h}" gradient:'#ffb43c'-'#e86e00' "$work/paint.png"
    im "$work/paint.png" "$work/alpha.png" -alpha off -compose CopyOpacity -composite \
        -resize 1341x692! -strip "PNG32:$out/logo.png"
}

# --- Credit line: 822 × 116, white lettering on transparency ---------------
credit() {
    local text="MULTI-STAGE DISTORTION  ·  TESSEL WORKS"
    im -background none -fill white -font "$label_font" -pointsize 124 -kerning 14 \
        label:"$text" -trim +repage "$work/credit-text.png"
    im -size 1644x232 xc:none \( "$work/credit-text.png" -resize 1560x \) -gravity center -composite \
        -resize 822x116! -strip "PNG32:$out/credit.png"
}

# --- Knob face: 69 × 69 -----------------------------------------------------
# Graphite with concentric machining and the two-lobed sheen of turned metal,
# lit from the top left. The pointer is drawn by the page, not here.
knob() {
    local s=552 r=274
    # Streaks along x become rings once x is wrapped round the centre.
    im -seed 17 -size "${s}x${s}" xc:gray50 +noise Gaussian -colorspace gray -motion-blur 0x60+0 -auto-level \
        -virtual-pixel edge -distort Polar "$r" "$work/rings.png"
    im -size "${s}x${s}" gradient:black-white -rotate 90 -function Sinusoid 2,110 \
        -virtual-pixel edge -distort Polar "$r" "$work/sheen.png"
    im -size "${s}x${s}" gradient:'#62625a'-'#1c1c1a' -distort SRT -35 "$work/light.png"
    im "$work/light.png" \
        \( "$work/rings.png" -level -150%,250% \) -compose SoftLight -composite \
        \( "$work/sheen.png" -level -20%,160% \) -compose SoftLight -composite "$work/face.png"
    # the bevel: lit along the top of the edge, shadowed along the bottom
    im -size "${s}x${s}" xc:black -fill none -stroke white -strokewidth 9 -draw "circle 276,276 276,9" "$work/ring.png"
    im -size "${s}x${s}" gradient:'#d0d0c8'-'#000000' "$work/ring.png" -alpha off -compose CopyOpacity -composite "$work/rim.png"
    im -size "${s}x${s}" xc:black -fill white -draw "circle 276,276 276,4" "$work/disc.png"
    im "$work/face.png" "$work/rim.png" -compose Over -composite \
        "$work/disc.png" -alpha off -compose CopyOpacity -composite \
        -resize 69x69! -strip "PNG32:$out/knob.png"
}

# --- Plate: 128 × 128, seamless --------------------------------------------
# Olive-grey sheet metal with a fine brushed grain and faint cloudiness. All
# filtering wraps around the edges, so the tile repeats without a seam.
plate() {
    local s=128
    im -seed 19 -size "${s}x${s}" xc:gray50 +noise Gaussian -colorspace gray \
        -virtual-pixel tile -motion-blur 0x24+0 -motion-blur 0x24+180 -auto-level "$work/grain.png"
    im -seed 23 -size "${s}x${s}" xc:gray50 +noise Gaussian -colorspace gray \
        -virtual-pixel tile -blur 0x10 -auto-level "$work/cloud.png"
    im -size "${s}x${s}" xc:'#6a6c57' \
        \( "$work/cloud.png" -level -500%,600% \) -compose SoftLight -composite \
        \( "$work/grain.png" -level -250%,350% \) -compose SoftLight -composite \
        -seed 29 -attenuate 0.25 +noise Gaussian \
        -alpha off -strip "PNG24:$out/plate.png"
}

# --- Screw: 64 × 64, transparent -------------------------------------------
# A countersunk slotted head seated in its hole, lit from the top left.
screw() {
    local s=256
    im -size "${s}x${s}" xc:none -fill 'rgba(0,0,0,0.6)' -draw "circle 132,138 132,28" -blur 0x7 "$work/seat.png"
    im -size 400x400 radial-gradient:'#b4b4a8'-'#24241f' -crop "${s}x${s}+40+40" +repage -roll -30-30 "$work/head-light.png"
    im -size "${s}x${s}" xc:black -fill white -draw "circle 128,128 128,32" "$work/head-disc.png"
    im "$work/head-light.png" \( "$work/rings.png" -resize "${s}x${s}!" -level -250%,350% \) -compose SoftLight -composite \
        "$work/head-disc.png" -alpha off -compose CopyOpacity -composite "$work/head.png"
    im -size "${s}x${s}" xc:black -fill none -stroke white -strokewidth 6 -draw "circle 128,128 128,35" "$work/head-ring.png"
    im -size "${s}x${s}" gradient:white-black -distort SRT -45 "$work/head-ring.png" \
        -alpha off -compose CopyOpacity -composite "$work/head-rim.png"
    # the slot: a dark channel with a lit lower lip, drawn level and then turned
    im -size "${s}x${s}" xc:none -fill '#0c0c0a' -draw "roundrectangle 60,116 196,140 5,5" \
        -fill 'rgba(255,255,255,0.22)' -draw "rectangle 66,140 190,143" -distort SRT -32 "$work/slot.png"
    im "$work/seat.png" "$work/head.png" -compose Over -composite \
        "$work/head-rim.png" -compose Over -composite \
        "$work/slot.png" -compose Over -composite \
        -resize 64x64! -strip "PNG32:$out/screw.png"
}

backdrop
wordmark
credit
knob   # leaves the ring texture the screw reuses
plate
screw
echo "make-artwork: wrote $(ls "$out" | tr '\n' ' ')"
