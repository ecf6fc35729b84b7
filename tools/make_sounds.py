#!/usr/bin/python3
"""Synthesize the clock's sounds into media/: ring.wav and beep.wav.

Both are 16-bit PCM, 44100 Hz stereo, peak at -4 dBFS, and start and end on
an exact zero sample.  The ring is a twin-bell alarm: a clapper strikes two
steel bells in turn, 18 times a second, in three bursts; each bell is a sum
of decaying inharmonic partials.  The beep is two short soft-square pips.
Random strike strengths come from a fixed seed, so the bytes never change.
"""
import sys
import wave

import numpy as np

RATE = 44100
PEAK_DBFS = -4.0


def bell_response(f0, seconds, rng):
    t = np.arange(int(seconds * RATE)) / RATE
    # partial ratio, amplitude, decay time (s) of a small steel bell dome
    partials = [(1.00, 1.00, 0.20), (2.32, 0.55, 0.13), (2.98, 0.30, 0.10),
                (4.25, 0.28, 0.07), (5.61, 0.16, 0.05), (6.63, 0.10, 0.04)]
    out = np.zeros_like(t)
    for ratio, amp, tau in partials:
        phase = rng.uniform(0, 2 * np.pi)
        out += amp * np.exp(-t / tau) * np.sin(2 * np.pi * f0 * ratio * t + phase)
    # very short metallic click of the clapper
    n = int(0.004 * RATE)
    out[:n] += 0.12 * rng.normal(0, 1, n) * np.linspace(1, 0, n)
    return out


def ring():
    rng = np.random.default_rng(1965)
    total = 2.8
    n = int(total * RATE)
    bells = [bell_response(1870.0, 0.7, rng), bell_response(2035.0, 0.7, rng)]
    trains = [np.zeros(n), np.zeros(n)]
    strikes_per_s = 18.0
    for start in (0.02, 0.95, 1.88):
        k = 0
        t = start
        while t < start + 0.62:
            idx = int(t * RATE)
            trains[k % 2][idx] += 0.8 + 0.2 * rng.uniform()
            k += 1
            t += 1.0 / strikes_per_s
    left = np.zeros(n)
    right = np.zeros(n)
    for train, bell, (gl, gr) in zip(trains, bells, ((1.0, 0.7), (0.7, 1.0))):
        size = n + len(bell)
        f = np.fft.rfft(train, size) * np.fft.rfft(bell, size)
        sig = np.fft.irfft(f, size)[:n]
        left += gl * sig
        right += gr * sig
    return np.stack([left, right], axis=1)


def beep():
    total = 0.36
    n = int(total * RATE)
    t = np.arange(n) / RATE
    f = 2093.0                               # C7, a clear clock beep
    tone = np.sin(2 * np.pi * f * t) + 0.22 * np.sin(2 * np.pi * 3 * f * t) \
        + 0.08 * np.sin(2 * np.pi * 5 * f * t)
    env = np.zeros(n)
    for start in (0.02, 0.20):
        a, b = int(start * RATE), int((start + 0.12) * RATE)
        edge = int(0.006 * RATE)
        seg = np.ones(b - a)
        ramp = 0.5 - 0.5 * np.cos(np.linspace(0, np.pi, edge))
        seg[:edge] = ramp
        seg[-edge:] = ramp[::-1]
        env[a:b] = seg
    mono = tone * env
    return np.stack([mono, mono], axis=1)


def finish(sig, fade_in=0.002, fade_out=0.06):
    sig = sig - sig.mean(axis=0)
    n = len(sig)
    fi, fo = int(fade_in * RATE), int(fade_out * RATE)
    env = np.ones(n)
    env[:fi] = np.linspace(0, 1, fi) ** 2
    env[n - fo:] = np.linspace(1, 0, fo) ** 2
    sig = sig * env[:, None]
    sig[0] = 0
    sig[-1] = 0
    peak = np.max(np.abs(sig))
    target = 10 ** (PEAK_DBFS / 20) * 32767
    return np.round(sig / peak * target).astype("<i2")


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(samples.shape[1])
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())


def main(outdir="media"):
    write(outdir + "/ring.wav", finish(ring()))
    write(outdir + "/beep.wav", finish(beep(), fade_out=0.01))


if __name__ == "__main__":
    main(*sys.argv[1:])
