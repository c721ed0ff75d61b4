#!/usr/bin/env python3
"""Compare the plug-in state Ardour saved in a session with a reference state.

usage: statecheck.py SESSION_DIR REFERENCE_STATE
REFERENCE_STATE is written by morkhaal-render --preset NAME --save-state FILE.
The session keeps the VST3 state as a base64 chunk in the .ardour file and the
LV2 state in plugins/*/state*/state.ttl (the plug-in's own base64 variant).
Prints the number of parameters and those that differ; exit 1 if any differ.
"""
import base64, glob, os, re, sys

ENC = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'

def dot_base64(text):
    size, body = text.split('.', 1)
    out, bits, n = bytearray(), 0, 0
    for ch in body:
        bits |= ENC.index(ch) << n
        n += 6
        while n >= 8:
            out.append(bits & 255); bits >>= 8; n -= 8
    return bytes(out[:int(size)])

def params(blob):
    t = blob.decode('latin1')
    head = re.search(r'<MORKHAAL[^>]*>', t)
    return dict(re.findall(r'<PARAM id="([^"]*)" value="([^"]*)"', t)), head.group(0) if head else ''

def session_state(sdir):
    for ttl in sorted(glob.glob(os.path.join(sdir, 'plugins', '*', 'state*', 'state.ttl')), reverse=True):
        m = re.search(r'StateString> "([0-9]+\.[^"]+)"', open(ttl).read())
        if m:
            return dot_base64(m.group(1))
    x = ''.join(open(p).read() for p in glob.glob(os.path.join(sdir, '*.ardour')))
    for b in sorted(re.findall(r'>([A-Za-z0-9+/=\s]{200,})<', x), key=len, reverse=True):
        d = base64.b64decode(''.join(b.split()))
        if b'<MORKHAAL' in d:
            return d
    raise SystemExit('no plug-in state found in ' + sdir)

def main():
    got, ghead = params(session_state(sys.argv[1]))
    ref, rhead = params(open(sys.argv[2], 'rb').read())
    diff = []
    for k, v in ref.items():
        g = got.get(k)
        if g is None or abs(float(g) - float(v)) > 1e-6 * max(1.0, abs(float(v))):
            diff.append('%s=%s (preset %s)' % (k, g, v))
    hd = [a for a in ('chain', 'presetName') if re.search(a + '="([^"]*)"', ghead) and
          re.search(a + '="([^"]*)"', ghead).group(1) != (re.search(a + '="([^"]*)"', rhead) or [None, None])[1]]
    print('STATE %d parameters, %d differ from the preset%s%s' % (len(ref), len(diff),
          (': ' + ', '.join(diff[:8]) + (' ...' if len(diff) > 8 else '')) if diff else '',
          ('; header differs: ' + ', '.join(hd)) if hd else ''))
    return 1 if diff or hd else 0

sys.exit(main())
