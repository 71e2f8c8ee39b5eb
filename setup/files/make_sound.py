#!/usr/bin/env python3
"""Writes the heartbeat sound: two low thumps ("lub-dub"), 8-bit mono WAV at 11025 Hz."""
import math
import sys
import wave

RATE = 11025


def thump(start, length, frequency, volume, samples):
    for i in range(int(length * RATE)):
        t = i / RATE
        envelope = math.exp(-t * 18) * min(1.0, t * 400)
        index = int(start * RATE) + i
        samples[index] += volume * envelope * math.sin(2 * math.pi * frequency * t)


def main(target):
    samples = [0.0] * int(0.6 * RATE)
    thump(0.0, 0.25, 55, 0.9, samples)
    thump(0.22, 0.25, 70, 0.6, samples)
    with wave.open(target, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(1)
        out.setframerate(RATE)
        out.writeframes(bytes(max(0, min(255, int(128 + 127 * s))) for s in samples))


if __name__ == "__main__":
    main(sys.argv[1])
