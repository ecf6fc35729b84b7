"""The frame probe's records (tests/bench/frame_probe.c, preloaded into the clock), for the tests
and benchmarks that read them: each is the time in ns, SDL's ticks, a kind and an argument (the
push's frames, the key, the hand's angle in millidegrees)."""

import struct

RECORD = struct.Struct("<QIII")
PUSH, KEY_DOWN, TURN = 1, 2, 3


def read_records(path):
    """The whole records written so far, as (ns, ticks, kind, argument); none before the probe
    has written its file."""
    try:
        with open(path, "rb") as source:
            data = source.read()
    except FileNotFoundError:
        return []
    whole = len(data) - len(data) % RECORD.size
    return [RECORD.unpack_from(data, at) for at in range(0, whole, RECORD.size)]
