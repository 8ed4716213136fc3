#!/usr/bin/env python3
"""Writes component states that a plug-in must refuse, leaving its settings as they were: documents
too deep or too large for the state's limits, a negative length, bytes that are no state at all, and
the VST3 wrapper's private-data trailer with a size beyond its state. (A length field larger than the
text that follows is not among them: the framework reads the text that is there.)
Usage: hostile_states.py VALID.vststate FOLDER (VALID: a state the plug-in saved)"""

import random
import struct
import sys
from pathlib import Path

MAGIC = 0x21324356  # the framework's binary XML wrapping
TRAILER_ID = b"JUCEPrivateData"


def wrapped(text: bytes) -> bytes:
    return struct.pack("<Ii", MAGIC, len(text)) + text + b"\0"


def nested(levels: int) -> bytes:
    inner = levels - 1
    return b'<QuorvelStrings81 program="3">' + b"<a>" * inner + b"</a>" * inner + b"</QuorvelStrings81>"


def main():
    valid = Path(sys.argv[1]).read_bytes()
    folder = Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    states = {
        "deep-33-levels": wrapped(nested(33)),
        "deep-40000-levels": wrapped(nested(40000)),
        "huge-text": wrapped(b'<QuorvelStrings81 program="3"><!--' + b"x" * (1024 * 1024) + b"--></QuorvelStrings81>"),
        "huge-file": b"\0" * (16 * 1024 * 1024),
        "negative-length-field": struct.pack("<Ii", MAGIC, -5) + b"<QuorvelStrings81/>\0",
        "random-bytes": random.Random(81).randbytes(4096),
        "truncated": valid[: len(valid) // 2],
        "wrong-root": wrapped(b'<OtherInstrument program="3"/>'),
        "unclosed": wrapped(b'<QuorvelStrings81 program="3"><PARAM id="volume" value="0.2"/>'),
        "trailer-larger-than-state": valid[: -8 - len(TRAILER_ID)] + struct.pack("<q", 1 << 40) + TRAILER_ID,
        # Its low 32 bits are a small size, read from far before the state's first byte.
        "trailer-past-4-gib": valid[: -8 - len(TRAILER_ID)] + struct.pack("<q", (1 << 32) + 1000) + TRAILER_ID,
        "trailer-alone": struct.pack("<qq", 0, 4) + TRAILER_ID,
    }
    for name, data in states.items():
        (folder / (name + ".vststate")).write_bytes(data)


if __name__ == "__main__":
    main()
