#!/usr/bin/env python3
"""Compares two renders of the same phrase made by different hosts.

The instrument's oscillators run freely from the moment a host creates it, so two hosts that ran
it for different times before the phrase produce the same notes with different waveforms. What
must agree is the sound: the energy in third-octave bands, frame by frame, in decibels. The renders
are lined up at their first sound and the correlation of those band energies is printed per
channel.

correlate.py A.wav B.wav --at-least 0.97   fails unless every channel correlates at least that much
correlate.py A.wav B.wav --below 0.9       fails unless some channel correlates less (they differ)
"""
import argparse
import cmath
import math
import struct
import sys

FRAME = 4096
HOP = 2048
LOWEST_BAND = 40.0  # hertz
HIGHEST_BAND = 16000.0
BAND_STEP = 2 ** (4 / 12)  # a third of an octave
FLOOR_DB = -80.0  # below the loudest band of either render


def read_wav(path):
    """The channels of a PCM or float WAV file as lists of floats, and its sample rate."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    fmt = None
    samples = None
    pos = 12
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(path + " has no format or no data")
    tag, channels, rate, bits = fmt
    count = len(samples) // (bits // 8)
    if tag == 3 and bits == 32:
        values = struct.unpack("<%df" % count, samples[:count * 4])
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % count, samples[:count * 2])]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(samples[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, count * 3, 3)]
    elif tag == 1 and bits == 32:
        values = [v / 2147483648.0 for v in struct.unpack("<%di" % count, samples[:count * 4])]
    else:
        raise ValueError("%s: unsupported sample format %d with %d bits" % (path, tag, bits))
    return [list(values[c::channels]) for c in range(channels)], rate


def fft(values):
    """Iterative radix-2 transform; the length is a power of two."""
    n = len(values)
    a = list(values)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    size = 2
    while size <= n:
        half = size // 2
        twiddles = [cmath.exp(-2j * math.pi * k / size) for k in range(half)]
        for start in range(0, n, size):
            for k in range(half):
                u = a[start + k]
                v = a[start + k + half] * twiddles[k]
                a[start + k] = u + v
                a[start + k + half] = u - v
        size *= 2
    return a


def first_sound(channels):
    peak = max(abs(v) for channel in channels for v in channel)
    if peak == 0.0:
        return None
    return min(next(i for i, v in enumerate(channel) if abs(v) > 0.01 * peak)
               for channel in channels if any(channel))


def band_energies(channel, start, rate):
    """Energy per third-octave band for every frame from start on."""
    edges = []
    f = LOWEST_BAND
    while f < HIGHEST_BAND:
        edges.append(int(f * FRAME / rate))
        f *= BAND_STEP
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / FRAME) for i in range(FRAME)]
    frames = []
    for s in range(start, len(channel) - FRAME + 1, HOP):
        spectrum = fft([channel[s + i] * window[i] for i in range(FRAME)])
        power = [abs(x) ** 2 for x in spectrum[:FRAME // 2]]
        frames.append([sum(power[edges[b]:max(edges[b] + 1, edges[b + 1])]) for b in range(len(edges) - 1)])
    return frames


def pearson(xs, ys):
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxy = sum((x - mx) * (y - my) for x, y in zip(xs, ys))
    sxx = sum((x - mx) ** 2 for x in xs)
    syy = sum((y - my) ** 2 for y in ys)
    return sxy / math.sqrt(sxx * syy) if sxx > 0.0 and syy > 0.0 else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--at-least", type=float)
    parser.add_argument("--below", type=float)
    args = parser.parse_args()

    (a, rate_a), (b, rate_b) = read_wav(args.first), read_wav(args.second)
    if len(a) != len(b) or rate_a != rate_b:
        print("the files differ in channels or rate: %d/%d, %d/%d" % (len(a), len(b), rate_a, rate_b))
        return 1
    onset_a, onset_b = first_sound(a), first_sound(b)
    if onset_a is None or onset_b is None:
        print("silent: %s" % (args.first if onset_a is None else args.second))
        return 1

    # Both start a little before their first sound, so the attack falls into the same frames.
    lead = min(onset_a, onset_b, HOP)
    values = []
    for ca, cb in zip(a, b):
        ea = band_energies(ca, onset_a - lead, rate_a)
        eb = band_energies(cb, onset_b - lead, rate_b)
        frames = min(len(ea), len(eb))
        peak = max(max(frame) for frame in ea[:frames] + eb[:frames])
        floor = peak * 10 ** (FLOOR_DB / 10)
        decibels = lambda e: [10 * math.log10(max(v, floor)) for frame in e[:frames] for v in frame]
        values.append(pearson(decibels(ea), decibels(eb)))
    print("first sound at %d and %d, band energy correlation %s"
          % (onset_a, onset_b, " ".join("%.4f" % v for v in values)))

    if args.at_least is not None and min(values) < args.at_least:
        return 1
    if args.below is not None and min(values) >= args.below:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
