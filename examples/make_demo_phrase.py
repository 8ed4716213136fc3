#!/usr/bin/env python3
"""Writes demo-phrase.mid: five bars of held chords with a slow top line, the phrase that
scripts/run.sh renders through several factory programs. Run it again after changing the notes."""

import struct
from pathlib import Path

TICKS_PER_QUARTER = 480
BAR = 4 * TICKS_PER_QUARTER
TEMPO_US_PER_QUARTER = 600000  # 100 beats per minute

# (start bar, length in bars, notes): bass, chord, top line.
CHORDS = [
    (0, 1, [36, 60, 64, 67, 71]),  # Cmaj7
    (1, 1, [33, 60, 64, 67, 69]),  # Am7
    (2, 1, [29, 57, 60, 64, 65]),  # Fmaj7
    (3, 1, [31, 59, 62, 65, 67]),  # G7
    (4, 1.5, [36, 55, 60, 64, 72]),  # C
]
MELODY = [(0, 1, 76), (1, 0.5, 74), (1.5, 0.5, 72), (2, 1, 69), (3, 0.5, 71), (3.5, 0.5, 74), (4, 1.5, 76)]
GAP = TICKS_PER_QUARTER // 8  # a short breath before the next chord, so every chord is heard starting


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def main():
    events = []  # (tick, order, bytes): note-offs sort before note-ons at the same tick
    for start, length, notes in CHORDS:
        for note in notes:
            on = int(start * BAR)
            events.append((on, 1, bytes([0x90, note, 90])))
            events.append((on + int(length * BAR) - GAP, 0, bytes([0x80, note, 0])))
    for start, length, note in MELODY:
        on = int(start * BAR)
        events.append((on, 1, bytes([0x90, note, 100])))
        events.append((on + int(length * BAR) - GAP, 0, bytes([0x80, note, 0])))
    events.sort(key=lambda e: (e[0], e[1]))

    track = bytearray()
    track += variable_length(0) + b"\xff\x03" + variable_length(11) + b"Demo phrase"
    track += variable_length(0) + b"\xff\x51\x03" + TEMPO_US_PER_QUARTER.to_bytes(3, "big")
    now = 0
    for tick, _, data in events:
        track += variable_length(tick - now) + data
        now = tick
    track += variable_length(0) + b"\xff\x2f\x00"

    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_QUARTER)
    body = b"MTrk" + struct.pack(">I", len(track)) + bytes(track)
    Path(__file__).with_name("demo-phrase.mid").write_bytes(header + body)


if __name__ == "__main__":
    main()
