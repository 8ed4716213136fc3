#!/usr/bin/env python3
"""Writes the hand-made seeds of fuzz/corpus: session byte strings, small MIDI files, an odd saved
state and the outsized state shapes that once broke the XML reader. The states named defaults.state and program-44.state were saved by the instrument
itself (quorvel-strings state make). Run it again after changing the session byte format in
fuzz/SessionDriver.h."""

import struct
from pathlib import Path

CORPUS = Path(__file__).with_name("corpus")

# Session steps, as fuzz/SessionDriver.h reads them.
PREPARE, PARAMETER, BLOCK, PROGRAM, STATE = range(5)
INSIDE, BEFORE, BEYOND, ANY = range(4)
COMMON_RATES = [8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000]
PARAMETERS = ["tune", "cutoff", "resonance", "bassVolume", "crescendo", "sustain", "volume", "contrabass",
              "cello", "viola", "violin", "trumpet", "horn", "ensemble", "phaser", "phaserColor", "phaserRate"]
NAN, INF, NEG_INF = 0, 1, 2


def rate(hz):
    return bytes([COMMON_RATES.index(hz)])


def prepare(hz, size):
    return bytes([PREPARE]) + rate(hz) + struct.pack("<H", size)


def special(name, index):
    return bytes([PARAMETER, PARAMETERS.index(name), 0, index])


def normalised(name, value):
    return bytes([PARAMETER, PARAMETERS.index(name), 2]) + struct.pack("<H", round(value * 65535))


def event(kind, position, data):
    packed = struct.pack("<i", position) if kind == ANY else struct.pack("<H", position)
    padded = (bytes(data) + b"\0\0\0")[:3]
    return bytes([kind]) + packed + bytes([len(data) - 1]) + padded


def block(size, events=()):
    return bytes([BLOCK]) + struct.pack("<HB", size, len(events)) + b"".join(events)


def program(index):
    return bytes([PROGRAM, index + 8])


def session(mono, hz, prepared, *steps):
    return bytes([1 if mono else 0]) + rate(hz) + struct.pack("<H", prepared) + b"".join(steps)


SESSIONS = {
    "chord": session(False, 48000, 512,
                     block(512, [event(INSIDE, 0, [0x90, 60, 100]), event(INSIDE, 10, [0x90, 64, 90]),
                                 event(INSIDE, 20, [0x90, 67, 80])]),
                     block(512), normalised("phaser", 1.0), block(512),
                     block(512, [event(INSIDE, 100, [0x80, 60, 0]), event(INSIDE, 200, [0x90, 64, 0])]),
                     block(512)),
    "non-finite": session(False, 44100, 256,
                          block(256, [event(INSIDE, 0, [0x90, 48, 1]), event(INSIDE, 0, [0x91, 72, 127])]),
                          special("cutoff", NAN), block(256), special("volume", INF), block(256),
                          special("resonance", NEG_INF), special("phaserRate", NAN), block(256), STATE.to_bytes(1, "little"),
                          block(256)),
    "odd-blocks": session(True, 8000, 16,
                          block(0, [event(INSIDE, 0, [0x90, 0, 64])]), block(1),
                          block(3000, [event(BEFORE, 5, [0x90, 127, 64]), event(BEYOND, 9, [0x80, 127, 0]),
                                       event(ANY, -2**31, [0x90]), event(ANY, 2**31 - 1, [0xB0, 123, 0])]),
                          prepare(384000, 4096), block(4096, [event(INSIDE, 7, [0x90, 69, 100])]),
                          program(-1), program(49), program(50), block(5000)),
    "malformed-midi": session(False, 96000, 128,
                              block(128, [event(INSIDE, 1, [0x90]), event(INSIDE, 2, [0x90, 200, 1]),
                                          event(INSIDE, 3, [0xF0, 0x7E, 0xF7]), event(INSIDE, 4, [0xFF, 0x2F]),
                                          event(INSIDE, 5, [0xB0, 120]), event(INSIDE, 6, [0x90, 60, 255]),
                                          event(INSIDE, 7, [0xE0, 0, 64])]),
                              block(128)),
}


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def midi_file(division, tracks, file_format=1):
    header = b"MThd" + struct.pack(">IHHH", 6, file_format, len(tracks), division)
    return header + b"".join(b"MTrk" + struct.pack(">I", len(t)) + t for t in tracks)


def track(*events):
    return b"".join(variable_length(delta) + data for delta, data in events) + b"\x00\xff\x2f\x00"


MIDI_FILES = {
    # Two tracks, a tempo change, running status, a system-exclusive message and a controller.
    "two-tracks.mid": midi_file(96, [
        track((0, b"\xff\x51\x03\x07\xa1\x20"), (96, b"\xff\x51\x03\x03\xd0\x90")),
        track((0, b"\x90\x3c\x64"), (0, b"\x40\x64"), (48, b"\x3c\x00"), (0, b"\xf0\x03\x7e\x09\xf7"),
              (24, b"\xb0\x7b\x00"), (24, b"\x80\x40\x00")),
    ]),
    # Time in SMPTE frames: 25 frames per second, 40 ticks per frame.
    "smpte.mid": midi_file(0x10000 - (25 << 8) + 40, [track((0, b"\x90\x45\x50"), (1000, b"\x80\x45\x00"))], 0),
}

# A state from before the filter, with a value that is no number and a child of no parameter.
OLD_STATE_XML = (b'<?xml version="1.0" encoding="UTF-8"?>\r\n<quorvelstrings81 program="7">'
                 b'<PARAM id="volume" value="nan"/><PARAM id="tune" value="-inf"/>'
                 b'<PARAM id="sustain" value="1e40"/><PARAM id="cello"/><PARAM id="unknown" value="3"/>'
                 b'</quorvelstrings81>')


# Shapes beyond the limits of a state: nesting that overflowed the XML reader's stack, and attributes
# that it compared pair by pair. Kept small (past the limits, not at the sizes that broke the reader)
# so that the fuzzer's inputs stay small too.
DEEP_NESTING_XML = (b'<?xml version="1.0"?><QuorvelStrings81 program="3">' + b"<a>" * 1000 + b"</a>" * 1000
                    + b"</QuorvelStrings81>")
MANY_ATTRIBUTES_XML = (b'<QuorvelStrings81 program="3"' + b"".join(b' a%d="1"' % i for i in range(1000))
                       + b'><PARAM id="volume" value="0.5"/></QuorvelStrings81>')


def wrap_state(xml):
    return struct.pack("<II", 0x21324356, len(xml)) + xml + b"\0"


def main():
    for name, data in SESSIONS.items():
        (CORPUS / "fuzz_session" / name).write_bytes(data)
    for name, data in MIDI_FILES.items():
        (CORPUS / "fuzz_midifile" / name).write_bytes(data)
    (CORPUS / "fuzz_state" / "old-odd.state").write_bytes(wrap_state(OLD_STATE_XML))
    (CORPUS / "fuzz_state" / "regression-deep-nesting").write_bytes(wrap_state(DEEP_NESTING_XML))
    (CORPUS / "fuzz_state" / "regression-many-attributes").write_bytes(wrap_state(MANY_ATTRIBUTES_XML))


if __name__ == "__main__":
    main()
