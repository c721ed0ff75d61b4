#!/usr/bin/env python3
"""Compare two 32-bit float (or 16/24-bit PCM) WAV files sample for sample.

Prints: frames, channels, largest absolute difference (and dBFS), first
differing frame, and the lag (in frames, searched in -L..+L) that makes the
files agree best.  Exit status 0 when bit-identical over the compared range.

usage: wavcmp.py A.wav B.wav [--skip-a N] [--skip-b N] [--len N] [--maxlag L]
"""
import math, struct, sys, array, argparse

def read_wav(path):
    try:
        with open(path, 'rb') as f:
            data = f.read()
    except OSError as e:
        raise SystemExit('cannot read %s: %s' % (path, e.strerror))
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise SystemExit('%s: not a RIFF/WAVE file' % path)
    pos, fmt, pcm = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos+4], struct.unpack('<I', data[pos+4:pos+8])[0]
        body = data[pos+8:pos+8+size]
        if cid == b'fmt ':
            tag, ch, rate, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack('<H', body[24:26])[0]
            fmt = (tag, ch, rate, bits)
        elif cid == b'data':
            pcm = body
        pos += 8 + size + (size & 1)
    tag, ch, rate, bits = fmt
    if tag == 3 and bits == 32:
        a = array.array('f'); a.frombytes(pcm[:len(pcm)//4*4])
        vals = list(a)
    elif tag == 1 and bits == 16:
        a = array.array('h'); a.frombytes(pcm[:len(pcm)//2*2])
        vals = [v / 32768.0 for v in a]
    elif tag == 1 and bits == 24:
        vals = [int.from_bytes(pcm[i:i+3], 'little', signed=True) / 8388608.0
                for i in range(0, len(pcm) - 2, 3)]
    else:
        raise SystemExit('%s: unsupported format tag %d bits %d' % (path, tag, bits))
    n = len(vals) // ch
    return rate, ch, [vals[c::ch][:n] for c in range(ch)]

def db(x):
    return 'exact 0' if x == 0 else '%.1f dBFS' % (20 * math.log10(x))

def compare(a, b, sa, sb, length):
    worst, first = 0.0, None
    for c in range(len(a)):
        xa, xb = a[c], b[c]
        for i in range(length):
            d = abs(xa[sa + i] - xb[sb + i])
            if d > 0:
                if first is None or i < first[0]:
                    first = (i, c) if first is None or i < first[0] else first
                if d > worst:
                    worst = d
    return worst, first

def main():
    p = argparse.ArgumentParser()
    p.add_argument('a'); p.add_argument('b')
    p.add_argument('--skip-a', type=int, default=0)
    p.add_argument('--skip-b', type=int, default=0)
    p.add_argument('--len', type=int, default=0)
    p.add_argument('--maxlag', type=int, default=64)
    p.add_argument('--label', default='')
    o = p.parse_args()
    ra, ca, A = read_wav(o.a)
    rb, cb, B = read_wav(o.b)
    if (ra, ca) != (rb, cb):
        print('format mismatch: %s %d Hz %d ch, %s %d Hz %d ch' % (o.a, ra, ca, o.b, rb, cb))
        return 2
    na, nb = len(A[0]) - o.skip_a, len(B[0]) - o.skip_b
    length = min(na, nb) if o.len == 0 else min(o.len, na, nb)
    # best lag, judged on a 1 s window of the loudest part (cheap in pure Python)
    best = None
    win = min(length - 2 * o.maxlag, ra)
    if win > 0:
        start = max(range(0, length - win - 2 * o.maxlag, max(1, win // 4)) or [0],
                    key=lambda s: sum(abs(v) for v in A[0][o.skip_a + s + o.maxlag:o.skip_a + s + o.maxlag + win:16]))
        for lag in range(-o.maxlag, o.maxlag + 1):
            e = 0.0
            for c in range(ca):
                xa, xb = A[c], B[c]
                base_a = o.skip_a + start + o.maxlag
                base_b = o.skip_b + start + o.maxlag + lag
                for i in range(0, win, 4):
                    d = xa[base_a + i] - xb[base_b + i]
                    e += d * d
            if best is None or e < best[1]:
                best = (lag, e)
    worst, first = compare(A, B, o.skip_a, o.skip_b, length)
    ident = worst == 0.0
    print('%sframes=%d ch=%d maxdiff=%s (%g) first_diff=%s best_lag=%s identical=%s' % (
        (o.label + ': ') if o.label else '', length, ca, db(worst), worst,
        'none' if first is None else 'frame %d ch %d' % first,
        'n/a' if best is None else '%+d (B later by that many frames)' % best[0],
        'yes' if ident else 'no'))
    return 0 if ident else 1

if __name__ == '__main__':
    sys.exit(main())
