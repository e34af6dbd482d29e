#!/usr/bin/env python3
"""Synthesises the two event sounds: Pop.wav (a short falling blip, a contact came
online) and Glass.wav (a bright two-tone chime, a new message or request). 16-bit mono
PCM at 22050 Hz; plain Python. Run it again after changing a sound and commit the result."""
import math
import struct
import wave

RATE = 22050


def write(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 30000)) for s in samples))


def pop():
    length = int(RATE * 0.09)
    for n in range(length):
        t = n / RATE
        frequency = 900 - 500 * (n / length)
        yield 0.8 * math.sin(2 * math.pi * frequency * t) * math.exp(-t * 40)


def glass():
    length = int(RATE * 0.6)
    for n in range(length):
        t = n / RATE
        tone = math.sin(2 * math.pi * 1318.5 * t) + 0.6 * math.sin(2 * math.pi * 1975.5 * t)
        yield 0.45 * tone * math.exp(-t * 7) * min(1.0, t * 400)


if __name__ == "__main__":
    write("Pop.wav", list(pop()))
    write("Glass.wav", list(glass()))
