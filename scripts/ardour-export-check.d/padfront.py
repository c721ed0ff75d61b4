#!/usr/bin/env python3
"""padfront.py IN.wav OUT.wav N  -- write IN with N frames of digital silence in front (32-bit float)."""
import sys, struct, array
sys.path.insert(0, __import__('os').path.dirname(__file__))
from wavcmp import read_wav
def write_wav(path, rate, chans):
    n = len(chans[0]); ch = len(chans)
    a = array.array('f', [0.0]) * (n * ch)
    for c in range(ch):
        a[c::ch] = array.array('f', chans[c])
    data = a.tobytes()
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<IHHIIHH', 16, 3, ch, rate, rate * ch * 4, ch * 4, 32))
        f.write(b'data' + struct.pack('<I', len(data)) + data)
if __name__ == '__main__':
    src, dst, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    rate, ch, chans = read_wav(src)
    write_wav(dst, rate, [[0.0] * n + list(c) for c in chans])
