#!/usr/bin/env python3
"""Writes the demo's audio bundle: a two-second music loop and a short click, as small mono WAVs.

Run from the checkout: tools/make-demo-audio.py (writes content/demo/bundles/audio/). The files are
committed; this script is how they were made.
"""
import math
import os
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(__file__), "..", "content", "demo", "bundles", "audio")


def write(name, samples):
    with wave.open(os.path.join(OUT, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def music():
    # Four notes of half a second (A minor arpeggio), each faded in and out so the loop has no click.
    notes = [220.00, 261.63, 329.63, 261.63]
    out = []
    per = RATE // 2
    for hz in notes:
        for i in range(per):
            t = i / RATE
            env = min(1.0, i / 400) * min(1.0, (per - i) / 800)
            tone = math.sin(2 * math.pi * hz * t) + 0.3 * math.sin(2 * math.pi * 2 * hz * t)
            out.append(0.3 * env * tone)
    return out


def click():
    n = int(RATE * 0.04)
    return [0.8 * math.exp(-i / 120) * math.sin(2 * math.pi * 1800 * i / RATE) for i in range(n)]


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write("bgm.wav", music())
    write("tap.wav", click())
