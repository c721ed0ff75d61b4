#!/usr/bin/env python3
"""Put real audio into a session that holds one recorded stereo take.

The session was made by mksession.lua, which records a short take from the
dummy backend so that Ardour itself writes the Sources/Regions/Playlist
entries.  This replaces the take's two mono files with the given ones (same
names), sets every region of that take to the new length, places the
playlist region at POS frames, switches the region fades off (they would
otherwise shape the first and last 64 frames) and sets the session range to
cover exactly the region.

usage: sessprep.py SESSION_DIR NAME LEFT.wav RIGHT.wav FRAMES POS
"""
import glob, os, re, shutil, sys

SC = 282240000  # Ardour 7 superclock ticks per second

def main():
    sdir, name, left, right, frames, pos = sys.argv[1:7]
    frames, pos = int(frames), int(pos)
    xml_path = os.path.join(sdir, name + '.ardour')
    xml = open(xml_path).read()
    m = re.search(r'<Session [^>]*sample-rate="(\d+)"', xml)
    rate = int(m.group(1))
    tick = SC // rate
    dirs = glob.glob(os.path.join(sdir, 'interchange', '*', 'audiofiles'))
    if len(dirs) != 1:
        raise SystemExit('expected one interchange folder in ' + sdir)
    afdir = dirs[0]
    takes = sorted(glob.glob(os.path.join(afdir, '*%L.wav'))), sorted(glob.glob(os.path.join(afdir, '*%R.wav')))
    if len(takes[0]) != 1 or len(takes[1]) != 1:
        raise SystemExit('expected exactly one recorded stereo take in ' + afdir)
    shutil.copyfile(left, takes[0][0])
    shutil.copyfile(right, takes[1][0])
    shutil.rmtree(os.path.join(sdir, 'peaks'), ignore_errors=True)
    os.makedirs(os.path.join(sdir, 'peaks'), exist_ok=True)

    def fix_region(tag, in_playlist):
        p = pos if in_playlist else 0
        tag = re.sub(r'length="a\d+@a\d+"', 'length="a%d@a%d"' % (frames * tick, p * tick), tag)
        tag = tag.replace('fade-in-active="1"', 'fade-in-active="0"').replace('fade-out-active="1"', 'fade-out-active="0"')
        return tag
    a, b = xml.index('<Playlists>'), xml.index('</Playlists>')
    fix = lambda part, pl: re.sub(r'<Region [^>]*>', lambda mo: fix_region(mo.group(0), pl), part)
    xml = fix(xml[:a], False) + fix(xml[a:b], True) + fix(xml[b:], False)
    xml, n = re.subn(r'(<Location [^>]*?)start="a\d+" end="a\d+"([^>]*flags="IsSessionRange")',
                     lambda mo: '%sstart="a%d" end="a%d"%s' % (mo.group(1), pos * tick, (pos + frames) * tick, mo.group(2)), xml)
    if n != 1:
        raise SystemExit('session range not found')
    open(xml_path, 'w').write(xml)
    # drop the saved undo history: it refers to the old take length
    for h in glob.glob(os.path.join(sdir, '*.history')):
        os.remove(h)
    print('session %s: %d frames at %d Hz, region at frame %d' % (name, frames, rate, pos))

main()
