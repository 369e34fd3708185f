#!/usr/bin/env python3
"""Writes the placeholder network nnue/default.nnue, deterministically, until a trained
network replaces it.

The placeholder counts material: for each piece kind a few hidden neurons sit at half their
range and move by the difference in that kind's pieces, and with opposite output weights for
the two perspectives the squared activations cancel to a linear term (pawn 100, knight 321,
bishop 331, rook 500, queen 953 centipawns). The other neurons get small random weights from
a fixed seed, a few centipawns of noise, so that every weight of the file is exercised.

    python3 nnue/make_placeholder.py nnue/default.nnue
"""
import struct
import sys

INPUTS, HIDDEN, QA, QB, SCALE, VERSION = 768, 256, 255, 64, 400, 1
SEED = 20270102

# (neurons, output weight) per kind, pawn to queen: value = neurons * weight * 0.787 cp.
MATERIAL = [(1, 127), (4, 102), (4, 105), (5, 127), (10, 121)]
STEP = 16  # accumulator units per piece of difference; half the range is 128


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
        return z ^ (z >> 31)

    def between(self, low, high):
        return low + self.next() % (high - low + 1)


def build():
    rng = SplitMix64(SEED)
    w1 = [[rng.between(-6, 6) for _ in range(HIDDEN)] for _ in range(INPUTS)]
    b1 = [rng.between(-48, 48) for _ in range(HIDDEN)]
    w2 = [rng.between(-3, 3) for _ in range(2 * HIDDEN)]
    neuron = 0
    for kind, (count, weight) in enumerate(MATERIAL):
        for _ in range(count):
            for feature in range(INPUTS):
                w1[feature][neuron] = 0
            for square in range(64):
                w1[kind * 64 + square][neuron] = STEP  # the perspective's own pieces
                w1[384 + kind * 64 + square][neuron] = -STEP  # the opponent's
            b1[neuron] = QA // 2 + 1
            w2[neuron] = weight
            w2[HIDDEN + neuron] = -weight
            neuron += 1
    payload = bytearray()
    for row in w1:
        payload += struct.pack("<%dh" % HIDDEN, *row)
    payload += struct.pack("<%dh" % HIDDEN, *b1)
    payload += struct.pack("<%dh" % (2 * HIDDEN), *w2)
    payload += struct.pack("<i", 0)
    checksum = 2166136261
    for byte in payload:
        checksum = ((checksum ^ byte) * 16777619) & 0xFFFFFFFF
    header = b"DRNN" + struct.pack("<7I", VERSION, INPUTS, HIDDEN, QA, QB, SCALE, checksum)
    return header + payload


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_placeholder.py OUTPUT")
    with open(sys.argv[1], "wb") as out:
        out.write(build())
