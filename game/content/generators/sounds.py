"""The game's sounds and music, synthesised with numpy and written as 16-bit PCM WAV files (mono,
22,050 samples a second), which the audio library decodes as they are. Noise comes from seeded
generators, so every run writes the same samples."""

import io
import math
import wave

import numpy as np

RATE = 22050


def _time(seconds):
    return np.arange(int(round(seconds * RATE))) / RATE


def _envelope(t, attack, release):
    """Linear attack, exponential release to the end."""
    rise = np.clip(t / attack, 0.0, 1.0) if attack > 0 else np.ones_like(t)
    return rise * np.exp(-t / release)


def _tone(frequency, t, shape="sine"):
    phase = 2 * np.pi * np.cumsum(np.broadcast_to(frequency, t.shape)) / RATE
    if shape == "square":
        return np.sign(np.sin(phase)) * 0.6
    if shape == "triangle":
        return 2 / np.pi * np.arcsin(np.sin(phase))
    return np.sin(phase)


def _lowpass(signal, cutoff):
    """One-pole low-pass filter."""
    alpha = 1 - math.exp(-2 * math.pi * cutoff / RATE)
    out = np.empty_like(signal)
    state = 0.0
    for i, value in enumerate(signal):
        state += alpha * (value - state)
        out[i] = state
    return out


def coin():
    """Two bright notes a fifth apart (B5, E6)."""
    parts = []
    for frequency, length in ((987.77, 0.07), (1318.5, 0.22)):
        t = _time(length)
        parts.append(_tone(frequency, t, "square") * _envelope(t, 0.003, length / 3))
    return np.concatenate(parts) * 0.5


def thrust():
    """A loopable jet hiss: band-limited noise whose level breathes twice over half a second."""
    t = _time(0.5)
    noise = np.random.default_rng(7).standard_normal(t.size)
    hiss = _lowpass(noise, 1800) - _lowpass(noise, 250)
    return hiss * (0.8 + 0.2 * np.sin(2 * np.pi * 4 * t)) * 0.9


def land():
    """A soft thump: a falling low tone and a click of noise."""
    t = _time(0.25)
    body = _tone(140 * np.exp(-t * 12) + 50, t) * _envelope(t, 0.002, 0.06)
    click = _lowpass(np.random.default_rng(3).standard_normal(t.size), 3000) * _envelope(t, 0.0005, 0.01)
    return (body * 0.8 + click * 0.4)


def footstep():
    """A soft step: a short, dull scuff of noise over a low knock."""
    t = _time(0.08)
    scuff = _lowpass(np.random.default_rng(5).standard_normal(t.size), 900) * _envelope(t, 0.002, 0.02)
    knock = _tone(90, t) * _envelope(t, 0.001, 0.025)
    return scuff + knock * 0.6


def jump():
    """The jump boots: a quick rising chirp."""
    t = _time(0.18)
    return _tone(300 + 1800 * t / 0.18, t, "triangle") * _envelope(t, 0.005, 0.08) * 0.7


def boost():
    """Catching the flying boost: a rising arpeggio (C5, E5, G5, C6)."""
    parts = []
    for frequency in (523.25, 659.25, 783.99, 1046.5):
        t = _time(0.08)
        parts.append(_tone(frequency, t, "triangle") * _envelope(t, 0.002, 0.05))
    return np.concatenate(parts) * 0.7


def death():
    """A falling, buzzing slide and a last low hit."""
    t = _time(0.9)
    slide = _tone(600 * np.exp(-t * 2.2), t, "square") * _envelope(t, 0.01, 0.35)
    hit = _tone(70, t) * np.exp(-np.maximum(t - 0.55, 0) / 0.1) * (t > 0.55)
    return slide * 0.45 + hit * 0.6


def button():
    """A short wooden click."""
    t = _time(0.06)
    return _tone(1200 * np.exp(-t * 30) + 400, t) * _envelope(t, 0.0005, 0.012) * 0.8


def _note(name):
    """Frequency of a note name such as "A4" or "C#5"."""
    semitones = {"C": -9, "C#": -8, "D": -7, "D#": -6, "E": -5, "F": -4, "F#": -3, "G": -2, "G#": -1, "A": 0,
                 "A#": 1, "B": 2}
    return 440.0 * 2 ** ((semitones[name[:-1]] + 12 * (int(name[-1]) - 4)) / 12.0)


def _song(tempo, melody, bass, bars):
    """A loop of `bars` bars of 4 beats: the melody's and the bass's notes are (name or None, beats)."""
    beat = 60.0 / tempo
    total = int(round(bars * 4 * beat * RATE))
    out = np.zeros(total)
    for voice, shape, level, release in ((melody, "square", 0.22, 0.25), (bass, "triangle", 0.45, 0.4)):
        at = 0.0
        while at < bars * 4:
            for name, beats in voice:
                if at >= bars * 4:
                    break
                if name is not None:
                    start = int(round(at * beat * RATE))
                    t = _time(beats * beat)
                    sound = _tone(_note(name), t, shape) * _envelope(t, 0.005, release) * level
                    end = min(total, start + t.size)
                    out[start:end] += sound[:end - start]
                at += beats
    # Hi-hats on every off-beat.
    hat = _lowpass(np.random.default_rng(11).standard_normal(int(0.04 * RATE)), 6000)
    hat = (np.random.default_rng(12).standard_normal(hat.size) - hat) * np.exp(-np.arange(hat.size) / (0.01 * RATE))
    for k in range(bars * 4):
        start = int(round((k + 0.5) * beat * RATE))
        end = min(total, start + hat.size)
        out[start:end] += hat[:end - start] * 0.08
    return out


def title_music():
    """A calm pentatonic loop of 4 bars at 90 beats a minute."""
    melody = [("A4", 1), ("C5", 1), ("D5", 1), ("E5", 1), ("G5", 2), ("E5", 1), ("D5", 1),
              ("C5", 1), ("A4", 1), ("G4", 2), ("A4", 3), (None, 1)]
    bass = [("A2", 2), ("A2", 2), ("F2", 2), ("F2", 2), ("C3", 2), ("C3", 2), ("G2", 2), ("G2", 2)]
    return _song(90, melody, bass, 4)


def run_music():
    """A driving loop of 4 bars at 140 beats a minute."""
    melody = [("E5", 0.5), ("G5", 0.5), ("A5", 1), ("G5", 0.5), ("E5", 0.5), ("D5", 1),
              ("E5", 0.5), ("D5", 0.5), ("C5", 0.5), ("A4", 0.5), ("C5", 1), ("D5", 1)]
    bass = [("A2", 0.5), ("A3", 0.5)] * 4 + [("F2", 0.5), ("F3", 0.5)] * 4 + \
           [("C3", 0.5), ("C4", 0.5)] * 4 + [("G2", 0.5), ("G3", 0.5)] * 4
    return _song(140, melody, bass, 4)


def encode_wav(samples):
    """16-bit mono PCM WAV bytes of samples in -1..1 (clipped)."""
    pcm = np.clip(np.rint(np.asarray(samples) * 32767.0), -32768, 32767).astype("<i2")
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(pcm.tobytes())
    return buffer.getvalue()


def _normalised(samples, peak=0.8):
    return samples * (peak / np.max(np.abs(samples)))


# Footsteps come a few times a second under everything else, so they sound well below the other effects.
QUIET = {"sound/footstep": 0.25}


def all_sounds():
    """Stored name (without ".wav") -> samples, each brought to its peak level (the same for all but the
    quiet ones)."""
    sounds = {
        "sound/coin": coin(), "sound/thrust": thrust(), "sound/land": land(), "sound/jump": jump(),
        "sound/boost": boost(), "sound/death": death(), "sound/button": button(),
        "sound/footstep": footstep(),
        "music/title": title_music(), "music/run": run_music(),
    }
    return {name: _normalised(samples, QUIET.get(name, 0.8)) for name, samples in sounds.items()}


def write_all(put):
    for name, samples in all_sounds().items():
        put(name + ".wav", encode_wav(samples))
