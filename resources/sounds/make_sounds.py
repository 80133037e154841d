#!/usr/bin/env python3
"""Writes the six short feedback sounds of the program (Pop, Purr, Bottle, Glass, Tink, Funk) as
16-bit mono WAV files beside this script. The output is deterministic: run it again after changing a
recipe and commit the WAV files it writes. The sale sound is not here; the program synthesises it."""

import math
import os
import struct
import wave

RATE = 22050


def envelope(t, attack, decay):
    rise = min(t / attack, 1.0) if attack > 0 else 1.0
    return rise * math.exp(-t * decay)


def pop(t):
    # A short drop in pitch: a bubble bursting.
    f = 900.0 - 2600.0 * t
    return math.sin(2 * math.pi * f * t) * envelope(t, 0.002, 38.0)


def purr(t):
    # A low tone that flutters, settling down.
    flutter = 0.55 + 0.45 * math.sin(2 * math.pi * 28.0 * t)
    tone = math.sin(2 * math.pi * 190.0 * t) + 0.4 * math.sin(2 * math.pi * 380.0 * t)
    return tone / 1.4 * flutter * envelope(t, 0.02, 7.0)


def bottle(t):
    # A hollow blown note with a quick breath at its start.
    tone = math.sin(2 * math.pi * 560.0 * t) + 0.3 * math.sin(2 * math.pi * 1120.0 * t)
    breath = math.sin(2 * math.pi * 3300.0 * t + 7.0 * math.sin(2 * math.pi * 91.0 * t))
    return (tone / 1.3 * envelope(t, 0.015, 9.0)) + 0.15 * breath * envelope(t, 0.001, 60.0)


def glass(t):
    # A struck glass: bright, inharmonic partials ringing out.
    partials = ((1760.0, 1.0, 6.0), (4700.0, 0.45, 11.0), (8200.0, 0.2, 18.0))
    v = sum(a * math.sin(2 * math.pi * f * t) * math.exp(-t * d) for f, a, d in partials)
    return v / 1.65 * min(t / 0.002, 1.0)


def tink(t):
    # A tiny high ping.
    v = math.sin(2 * math.pi * 3150.0 * t) + 0.35 * math.sin(2 * math.pi * 6300.0 * t)
    return v / 1.35 * envelope(t, 0.001, 30.0)


def funk(t):
    # Two falling, buzzing low notes: something went wrong.
    f = 230.0 if t < 0.14 else 165.0
    local = t if t < 0.14 else t - 0.14
    buzz = sum(math.sin(2 * math.pi * f * k * t) / k for k in (1, 2, 3, 4))
    return buzz / 2.1 * envelope(local, 0.005, 9.0)


SOUNDS = {
    "Pop": (pop, 0.14),
    "Purr": (purr, 0.45),
    "Bottle": (bottle, 0.40),
    "Glass": (glass, 0.60),
    "Tink": (tink, 0.18),
    "Funk": (funk, 0.40),
}


def write(name, recipe, seconds):
    count = int(RATE * seconds)
    frames = bytearray()
    for n in range(count):
        t = n / RATE
        v = recipe(t) * 0.8
        tail = min((count - 1 - n) / (RATE * 0.01), 1.0)  # 10 ms fade so the end never clicks
        v = max(-1.0, min(1.0, v * tail))
        frames += struct.pack("<h", int(round(v * 32767)))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    for name, (recipe, seconds) in SOUNDS.items():
        write(name, recipe, seconds)
