#!/usr/bin/env python3
"""Plots what the game played: the loudness of a 48 kHz float stereo stream
(as SDL's disk audio driver writes it) over time, and below it every sound the
sound trace says was started, one row per sound, sized by its gain.

    loudness_plot.py GAME.pcm SOUND.TRACE PICTURE.png

Prints a short summary (length, loudness percentiles, sounds by name)."""
import array
import math
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

WINDOW_SECONDS = 0.05
SILENCE_DB = -90.0


def read_stream(path):
    samples = array.array("f")
    with open(path, "rb") as f:
        data = f.read()
    samples.frombytes(data[: len(data) // 8 * 8])
    return samples


def read_trace(path):
    rate, channels, fmt, started = 48000, 2, "f32", []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if line.startswith("# audio") and len(parts) == 5:
                rate, channels, fmt = int(parts[2]), int(parts[3]), parts[4]
            elif len(parts) == 4 and not line.startswith("#"):
                started.append((float(parts[0]) / 1000.0, parts[1], float(parts[2]), float(parts[3])))
    return rate, channels, fmt, started


def loudness(samples, rate, channels):
    window = int(rate * WINDOW_SECONDS)
    times, levels = [], []
    frames = len(samples) // channels
    for start in range(0, frames - window, window):
        chunk = samples[start * channels : (start + window) * channels]
        power = sum(x * x for x in chunk) / len(chunk)
        times.append(start / rate)
        levels.append(10 * math.log10(power) if power > 0 else SILENCE_DB)
    return times, levels


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    rate, channels, fmt, started = read_trace(sys.argv[2])
    if fmt != "f32" or rate <= 0:
        print("the stream must be float samples from an opened device", file=sys.stderr)
        sys.exit(1)
    samples = read_stream(sys.argv[1])
    times, levels = loudness(samples, rate, channels)
    names = sorted({name for _, name, _, _ in started})
    figure, (top, bottom) = plt.subplots(
        2, 1, figsize=(13, 7.5), sharex=True, gridspec_kw={"height_ratios": [2, 1.6]}
    )
    top.plot(times, levels, linewidth=0.7, color="#1f4e79")
    top.set_ylabel("loudness, dB of full scale (50 ms RMS)")
    top.set_ylim(max(SILENCE_DB, min(levels + [0]) - 3) if levels else SILENCE_DB, 0)
    top.grid(True, alpha=0.3)
    for t, name, _, _ in started:
        if name in ("goal_horn", "whistle"):
            top.axvline(t, color="#c00000" if name == "goal_horn" else "#e69500", alpha=0.6, linewidth=1)
    top.set_title("Play vs Computer through SDL's disk driver: loudness (red lines goals, orange whistles)")
    for row, name in enumerate(names):
        ts = [t for t, n, _, _ in started if n == name]
        gains = [g for _, n, g, _ in started if n == name]
        bottom.scatter(ts, [row] * len(ts), s=[4 + 40 * g for g in gains], alpha=0.6)
    bottom.set_yticks(range(len(names)))
    bottom.set_yticklabels(names, fontsize=8)
    bottom.set_xlabel("seconds since the device opened (top: the stream's own time; bottom: the frame clock)")
    bottom.set_title("sounds started (size: gain from strength and distance)", fontsize=10)
    bottom.grid(True, alpha=0.3)
    figure.tight_layout()
    figure.savefig(sys.argv[3], dpi=90)

    seconds = len(samples) / channels / rate
    print(f"{seconds:.1f} s of sound, {len(started)} sounds started")
    if levels:
        ordered = sorted(levels)
        for p in (10, 50, 90, 99):
            print(f"  loudness p{p}: {ordered[min(len(ordered) - 1, len(ordered) * p // 100)]:.1f} dBFS")
        peak = max(abs(x) for x in samples) if samples else 0
        print(f"  peak sample {peak:.3f}")
    for name in names:
        gains = [g for _, n, g, _ in started if n == name]
        print(f"  {name:12s} {len(gains):5d}  mean gain {sum(gains) / len(gains):.2f}")


main()
