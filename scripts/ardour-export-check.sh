#!/usr/bin/env bash
# Checks that morkhaal-render's output is bit-identical to Ardour 7's export of
# the same file through the plug-in (LV2, then VST3), headless.
#
# usage: ardour-export-check.sh ARTEFACTS_DIR [WORK_DIR]
#   ARTEFACTS_DIR holds Morkhaal.lv2/, Morkhaal.vst3/ and morkhaal-render.
#   WORK_DIR (default ./ardour-export-check.out) receives sessions, renders,
#   logs, results.tsv and summary.txt; it is wiped first.
#   The helpers (Lua, Python, export format) are in ardour-export-check.d/.
# exit status: 0 when the Ardour export without plug-in equals the input and
#   every default render (--compensate-latency) equals its Ardour export bit
#   for bit; 1 otherwise; 2 on a setup error.
# env: PRESETS   presets to check (default "Init|Cathedral|Punisher|Nasal",
#                separated by "|"); the last one is the modulated one whose
#                output must not depend on the export pre-roll or start position
#      FORMATS   "LV2 VST3" (default)
#      PERIOD    Ardour's processing period in frames (default 1024)
#
# Needs Debian 12's ardour (ardour7-lua), sox, alsa-utils (for the recorded
# speech used as input) and python3.  Everything Ardour writes goes under
# WORK_DIR: HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME are pointed there.
#
# Method
#  1. Input: two real recordings from alsa-utils (left and right channel),
#     padded with one second of silence, 48 kHz, stored as 32-bit float.
#  2. Session: mksession.lua makes a session with one stereo track and records
#     a short take from the dummy backend; sessprep.py swaps the take's files
#     for the input, sets region length and position, switches region fades
#     off and sets the session range.  A second session has the region and
#     range 70 periods (about 1.5 s) later on the timeline.
#  3. For each format and preset: addplugin.lua puts the plug-in first on the
#     track, loads the factory preset, sets the track to play from disk only,
#     and saves; export.lua exports the session range (float WAV, no
#     normalisation, no dither).  A session without the plug-in is exported
#     too: it must equal the input exactly (master bus and panning add nothing).
#  4. morkhaal-render renders the input with the same preset, 32-bit float:
#       default:  --compensate-latency, default block size
#       matched:  Ardour's segmentation reproduced: --block PERIOD and
#                 PERIOD-latency frames of silence in front (Ardour's export
#                 starts on a period boundary of the master output, so the
#                 plug-in's first input frame sits latency frames before one),
#                 the first PERIOD output frames dropped.
#     wavcmp.py reports largest difference, first differing frame, best lag.
#  5. The modulated preset is also exported with export pre-roll 0 and from
#     the later session start and compared with its first export, and
#     rendered with the later start's frames (less the latency) of silence
#     in front, to compare with the later export.
#     statecheck.py compares the plug-in state Ardour saved in each session
#     with the preset's state as morkhaal-render writes it.
#  6. Render-only rows show what the comparisons depend on: block size (with
#     and without oversampling) and silence fed before the input.
# ardour7-lua sometimes crashes inside its own export or session teardown;
# an export that did not complete is retried (up to three times) and every
# crash is counted in summary.txt.
set -u -o pipefail

here=$(cd "$(dirname "$0")" && pwd)
lib=$here/ardour-export-check.d
[ $# -ge 1 ] || { sed -n '2,12p' "$0"; exit 2; }
art=$(cd "$1" && pwd) || exit 2
out=${2:-$PWD/ardour-export-check.out}
IFS='|' read -r -a presets <<< "${PRESETS:-Init|Cathedral|Punisher|Nasal}"
formats=${FORMATS:-LV2 VST3}
period=${PERIOD:-1024}
render=$art/morkhaal-render
lv2_uri=urn:tesselworks:morkhaal

for t in ardour7-lua sox python3; do
  command -v $t >/dev/null || { echo "missing $t (Debian: ardour, sox, python3)"; exit 2; }
done
alsa=/usr/share/sounds/alsa
[ -f $alsa/Front_Center.wav ] || { echo "missing $alsa (Debian: alsa-utils)"; exit 2; }
for f in "$render" "$art/Morkhaal.lv2/manifest.ttl" "$art/Morkhaal.vst3"; do
  [ -e "$f" ] || { echo "missing $f"; exit 2; }
done

rm -rf "$out"; mkdir -p "$out"/{home/.vst3,cfg/ardour7/export,cache,lv2,logs,wav}
cd "$out" || exit 2
export HOME=$out/home XDG_CONFIG_HOME=$out/cfg XDG_CACHE_HOME=$out/cache LV2_PATH=$out/lv2
ln -s "$art/Morkhaal.lv2" lv2/Morkhaal.lv2
ln -s "$art/Morkhaal.vst3" home/.vst3/Morkhaal.vst3
cp "$lib"/export/* cfg/ardour7/export/
log() { echo "$*" | tee -a summary.txt; }
lua() { # name, script, args...
  local n=$1; shift
  timeout 600 ardour7-lua "$@" > "logs/$n.log" 2>&1
  local rc=$?
  grep -E '^(TRACK|RECORDING|PLUGIN|MASTER|GAINS|EXPORT |EXPORTED)|Error|rror:|arning' "logs/$n.log" | grep -vE 'Ignored format|midi-audition|Reasonable Synth' | sed "s/^/  [$n] /" | sort -u | tee -a summary.txt
  [ $rc -eq 0 ] || log "  [$n] ardour7-lua exited with $rc"
  [ $rc -lt 128 ] || crashes=$((crashes + 1))
  # an exit crash after the work is done is reported above but not fatal
  if grep -q '^EXPORTED ' "logs/$n.log"; then return 0; fi
  if grep -q '^GAINS ' "logs/$n.log" && ! grep -q '^Error' "logs/$n.log"; then return 0; fi
  return $rc
}
export_try() { # log-name, args for export.lua; ardour7-lua sometimes crashes in or after
  # an export (inside Ardour's export graph teardown or session teardown): retry
  local n=$1 i; shift
  for i in 1 2 3; do
    if lua "$n" "$lib/export.lua" "$@" && [ -s "$3/$4.wav" ]; then return 0; fi
    cp "logs/$n.log" "logs/$n.try$i.log"
    rm -f "$3/$4.wav" "$3/export.wav"
    log "  [$n] export crashed or failed on try $i (log kept as logs/$n.try$i.log)"
  done
  return 1
}
wavcompare() { # label, a, b, extra args
  local label=$1 a=$2 b=$3; shift 3
  python3 "$lib/wavcmp.py" "$a" "$b" --label "$label" "$@" | tee -a summary.txt
}
fields() { echo "$1" | sed 's/.*maxdiff=\([^(]*\) .*identical=\(.*\)/\1\t\2/'; }
row() { printf '%s\n' "$*" >> results.tsv; }
crashes=0
printf 'preset\tformat\tcomparison\tmaxdiff\tidentical\talignment\n' > results.tsv
log "Ardour export check, $(date -u +%FT%TZ), artefacts $art, period $period"

# 1. input
n=$(( $(soxi -s $alsa/Front_Left.wav) > $(soxi -s $alsa/Front_Center.wav) ? $(soxi -s $alsa/Front_Left.wav) : $(soxi -s $alsa/Front_Center.wav) ))
n=$(( n + 48000 ))
sox $alsa/Front_Center.wav -e floating-point -b 32 wav/L.wav pad 0 $(( n - $(soxi -s $alsa/Front_Center.wav) ))s
sox $alsa/Front_Left.wav -e floating-point -b 32 wav/R.wav pad 0 $(( n - $(soxi -s $alsa/Front_Left.wav) ))s
sox -M wav/L.wav wav/R.wav -e floating-point -b 32 wav/input.wav
log "input: Front_Center (L) + Front_Left (R), $n frames at 48 kHz incl. 1 s silence"

# 2. sessions
lua mksession "$lib/mksession.lua" "$out/rec" check || exit 1
later=$(( 70 * period ))  # a whole number of periods, about 1.5 s
for v in 0 $later; do
  cp -r rec s$v
  python3 "$lib/sessprep.py" s$v check wav/L.wav wav/R.wav $n $v | tee -a summary.txt || exit 1
done
rm -rf rec
cp -r s0 null
lua add_null "$lib/addplugin.lua" "$out/null" check none - - || exit 1
export_try export_null "$out/null" check "$out/wav" ardour_null 2 $period
r=$(wavcompare "null (no plug-in)" wav/input.wav wav/ardour_null.wav --maxlag 4)
row "-	none	Ardour export without plug-in vs input	$(fields "$r")	none"

# 3. VST3 scan (writes Ardour's plug-in cache under XDG_CACHE_HOME)
if [[ " $formats " == *" VST3 "* ]]; then
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 300 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Morkhaal.vst3" > logs/vst3-scan.log 2>&1 \
    || log "VST3 scan failed: see logs/vst3-scan.log"
  vst3_uid=$(cat "$XDG_CACHE_HOME"/ardour7/vst/*.v3i 2>/dev/null | grep -o 'VST3Info uid="[0-9A-Fa-f]*"' | head -1 | cut -d'"' -f2)
  log "VST3 uid: ${vst3_uid:-not found}"
fi

lfo=${presets[${#presets[@]}-1]}
# render-only properties that explain the comparisons below
for p in "${presets[@]}"; do
  tag=$(echo "$p" | tr ' A-Z' '_a-z')
  "$render" -q wav/input.wav -o wav/ro_${tag}_b512.wav --preset "$p" --bits 32f --block 512
  "$render" -q wav/input.wav -o wav/ro_${tag}_b$period.wav --preset "$p" --bits 32f --block $period
  r=$(wavcompare "render only, $p: block 512 vs block $period" wav/ro_${tag}_b512.wav wav/ro_${tag}_b$period.wav --maxlag 0)
  row "$p	render	block 512 vs block $period (render only)	$(fields "$r")	none"
  r=$("$render" -q wav/input.wav -o wav/ro_${tag}_b512_os0.wav --preset "$p" --bits 32f --block 512 --oversampling off &&
      "$render" -q wav/input.wav -o wav/ro_${tag}_b${period}_os0.wav --preset "$p" --bits 32f --block $period --oversampling off &&
      wavcompare "render only, $p, oversampling off: block 512 vs block $period" wav/ro_${tag}_b512_os0.wav wav/ro_${tag}_b${period}_os0.wav --maxlag 0)
  row "$p	render	block 512 vs block $period, --oversampling off (render only)	$(fields "$r")	none"
  k=$(( period * (96000 / period) ))
  python3 "$lib/padfront.py" wav/input.wav wav/input_pad$k.wav $k
  "$render" -q wav/input_pad$k.wav -o wav/ro_${tag}_pad$k.wav --preset "$p" --bits 32f --block $period
  r=$(wavcompare "render only, $p: $k silent frames first vs none (block $period)" wav/ro_${tag}_pad$k.wav wav/ro_${tag}_b$period.wav --skip-a $k --maxlag 0)
  row "$p	render	$k silent frames first vs none, block $period (render only)	$(fields "$r")	first $k output frames dropped"
done
for fmt in $formats; do
  if [ "$fmt" = LV2 ]; then id=$lv2_uri; else id=${vst3_uid:-}; fi
  if [ -z "$id" ]; then log "== $fmt: plug-in not found, skipped"; row "-	$fmt	plug-in not found by Ardour	-	-	-"; continue; fi
  for p in "${presets[@]}"; do
    tag=$(echo "${fmt}_$p" | tr ' A-Z' '_a-z')
    lat=$("$render" --preset "$p" --info | sed -n 's/^latency: \([0-9]*\).*/\1/p')
    log "== $fmt / $p (render reports latency $lat)"
    variants="s0:2"
    [ "$p" = "$lfo" ] && variants="s0:2 s0:0 s$later:2"
    ref=""
    for v in $variants; do
      sess=${v%%:*} pre=${v##*:}
      d=sess_${tag}_${sess}_p$pre
      cp -r $sess "$d"
      lua "add_${tag}_${sess}_p$pre" "$lib/addplugin.lua" "$out/$d" check "$id" "$fmt" "$p" || { row "$p	$fmt	plug-in not loaded	-	-	see logs/add_${tag}_${sess}_p$pre.log"; continue; }
      [ -s "wav/state_$tag" ] || "$render" --preset "$p" --save-state "wav/state_$tag" >/dev/null
      r=$(python3 "$lib/statecheck.py" "$d" "wav/state_$tag")
      log "  [$d] $r"
      row "$p	$fmt	plug-in state saved by Ardour ($sess, pre-roll $pre s) vs preset	$(echo "$r" | sed 's/^STATE //')	$([ "${r#*, 0 differ}" != "$r" ] && echo yes || echo no)	none"
      export_try "export_${tag}_${sess}_p$pre" "$out/$d" check "$out/wav" "ardour_${tag}_${sess}_p$pre" $pre $period \
        || { row "$p	$fmt	export failed	-	-	see logs"; continue; }
      a=wav/ardour_${tag}_${sess}_p$pre.wav
      if [ -z "$ref" ]; then
        ref=$a
      else
        r=$(wavcompare "$fmt $p: export ($sess, pre-roll $pre s) vs first export" "$ref" "$a" --maxlag 8)
        row "$p	$fmt	export start ${sess#s} pre-roll ${pre}s vs start 0 pre-roll 2s	$(fields "$r")	none"
      fi
    done
    [ -n "$ref" ] || continue
    if [ "$p" = "$lfo" ] && [ -s wav/ardour_${tag}_s${later}_p2.wav ]; then
      # the render tool's timeline starts at its first input frame: put the
      # input where Ardour's export had it, less the latency
      k=$(( later - lat ))
      python3 "$lib/padfront.py" wav/input.wav wav/input_pad$k.wav $k
      "$render" -q wav/input_pad$k.wav -o wav/render_${tag}_pad$k.wav --preset "$p" --bits 32f --block $period
      r=$(wavcompare "$fmt $p: render with $k silent frames first vs export starting at $later" wav/render_${tag}_pad$k.wav wav/ardour_${tag}_s${later}_p2.wav --skip-a $later --maxlag 0)
      row "$p	$fmt	render, $k frames silence first, block $period vs export at timeline $later	$(fields "$r")	first $later output frames dropped"
      "$render" -q wav/input.wav -o wav/render_${tag}_b$period.wav --preset "$p" --bits 32f --block $period
      r=$(wavcompare "$fmt $p: render (block $period, no silence) vs export at timeline 0" wav/render_${tag}_b$period.wav "$ref" --skip-a $lat --maxlag 0)
      row "$p	$fmt	render, no silence, block $period vs export at timeline 0	$(fields "$r")	first latency output frames dropped"
    fi
    # default render
    "$render" -q wav/input.wav -o wav/render_${tag}_default.wav --preset "$p" --bits 32f --compensate-latency
    r=$(wavcompare "$fmt $p: render default (--compensate-latency) vs export" wav/render_${tag}_default.wav "$ref")
    row "$p	$fmt	render (default block, --compensate-latency) vs export	$(fields "$r")	--compensate-latency; $(echo "$r" | sed 's/.*best_lag=\([-+0-9]*\).*/best lag \1/')"
    "$render" -q wav/input.wav -o wav/render_${tag}_nocomp.wav --preset "$p" --bits 32f
    r=$(wavcompare "$fmt $p: render default (no compensation) vs export" wav/render_${tag}_nocomp.wav "$ref")
    row "$p	$fmt	render (default block, no compensation) vs export	$(fields "$r")	$(echo "$r" | sed 's/.*best_lag=\([-+0-9]*\).*/best lag \1/')"
    # matched segmentation
    pad=$(( period - lat ))
    python3 "$lib/padfront.py" wav/input.wav wav/input_pad$pad.wav $pad
    "$render" -q wav/input_pad$pad.wav -o wav/render_${tag}_matched.wav --preset "$p" --bits 32f --block $period
    r=$(wavcompare "$fmt $p: render matched (block $period, $pad silent frames first) vs export" wav/render_${tag}_matched.wav "$ref" --skip-a $period)
    row "$p	$fmt	render (block $period, $pad frames silence first) vs export	$(fields "$r")	--block $period, $pad frames silence in front, first $period output frames dropped (last $lat export frames not compared)"
  done
done

# the two formats' exports of the same session against each other
for f in wav/ardour_lv2_*.wav; do
  g=${f/ardour_lv2_/ardour_vst3_}
  [ -s "$g" ] || continue
  x=${f#wav/ardour_lv2_}; x=${x%.wav}
  r=$(wavcompare "LV2 vs VST3 export, $x" "$f" "$g" --maxlag 0)
  row "$x	LV2/VST3	LV2 export vs VST3 export	$(fields "$r")	none"
done
log "ardour7-lua runs that ended on a signal (crash): $crashes"
echo; column -t -s $'\t' results.tsv | tee -a summary.txt
echo "details: $out/summary.txt, logs in $out/logs"
bad=$(awk -F'\t' '($3 ~ /--compensate-latency\) vs export/ || $3 ~ /without plug-in vs input/) && $5 != "yes"' results.tsv | wc -l)
if [ "$bad" -eq 0 ]; then log "VERDICT: bit-identical"; exit 0; fi
log "VERDICT: $bad required comparison(s) not bit-identical"; exit 1
